// The content view's file condition: a file-name search whose order ranks the content hits. It is kept as the
// request body of that search and edited in a complete file-name view.
import type { SearchRequest } from '@/service/types'
import { FILE_SEARCH_FIELDS, type FileSearchOptions, type SortKey } from '../options/fileSearchOptions'
import { conditionFieldsOf } from '../options/optionFields'
import { buildSearchRequest } from '../options/requestBuilders'

/** The condition a header click creates when none is set: every name, ordered by the clicked column. */
export function defaultFileCondition(sortBy: SortKey, asc: boolean): SearchRequest {
  return {
    search_content: '*',
    mode: 'wildcard',
    case_sensitive: false,
    search_by: 'name',
    sort_by: sortBy,
    sort_asc: asc,
    content_plugin: [''],
    kind: 0,
    start: 0,
    end: 1,
  }
}

/** The condition the embedded file-name view's record stands for (its first result only). */
export function conditionFromFileOptions(options: FileSearchOptions, advancedExpression: boolean): SearchRequest {
  return buildSearchRequest(options, 0, 1, { advancedExpression })
}

export { categoryOfExtensions } from '../options/extCategories'

/**
 * The fields a stored condition sets in the embedded file-name view. Fields the condition lacks take their
 * defaults; dates and sizes the condition lacks are left as the view has them.
 */
export function fileOptionsFromCondition(condition: Partial<SearchRequest>): Partial<FileSearchOptions> {
  return conditionFieldsOf(FILE_SEARCH_FIELDS, condition as Record<string, unknown>)
}
