// The content view's file condition: a file-name search whose order ranks the content hits. It is kept as the
// request body of that search and edited in a complete file-name view.
import { fileTimeToDate } from '@/service/apiClient'
import type { SearchRequest } from '@/service/types'
import { EXT_CATEGORY_LISTS, type ExtCategory, type ListedExtCategory } from '../options/extCategories'
import {
  CONTENT_PLUGINS,
  KINDS,
  MATCH_MODES,
  PATH_MODES,
  SEARCH_BY_VALUES,
  SORT_KEYS,
  WILDCARD_OPTIONS,
  type FileSearchOptions,
  type SortKey,
  type WildcardOption,
} from '../options/fileSearchOptions'
import { BYTES_PER_MEGABYTE, buildSearchRequest } from '../options/requestBuilders'
import { readableDate, readableMegabytes } from '../options/valueRanges'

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

const oneOf = <T>(domain: readonly T[], value: unknown, fallback: T): T =>
  (domain as readonly unknown[]).includes(value) ? (value as T) : fallback

/** A wire timestamp as a date, or null when it is not one. */
function dateOf(value: unknown): Date | null {
  if (typeof value !== 'number' && typeof value !== 'string') return null
  try {
    const date = fileTimeToDate(value)
    return Number.isNaN(date.getTime()) ? null : date
  } catch {
    return null
  }
}

/** The category whose list is exactly these extensions (in any order), or "custom". */
export function categoryOfExtensions(exts: readonly string[]): ExtCategory {
  const wanted = new Set(exts.map((e) => e.toLowerCase()))
  for (const [category, list] of Object.entries(EXT_CATEGORY_LISTS) as [ListedExtCategory, readonly string[]][]) {
    if (list.length === exts.length && list.every((ext) => wanted.has(ext.toLowerCase()))) return category
  }
  return 'custom'
}

/**
 * The fields a stored condition sets in the embedded file-name view. Fields the condition lacks take their
 * defaults; dates and sizes the condition lacks are left as the view has them.
 */
export function fileOptionsFromCondition(condition: Partial<SearchRequest>): Partial<FileSearchOptions> {
  const c = condition as Record<string, unknown>
  const fields: Partial<FileSearchOptions> = {
    search_content: typeof c.search_content === 'string' ? c.search_content : '',
    mode: oneOf(MATCH_MODES, c.mode, 'wildcard'),
    case_sensitive: c.case_sensitive === true,
    search_by: oneOf(SEARCH_BY_VALUES, c.search_by, 'name'),
    sort_by: oneOf(SORT_KEYS, c.sort_by, 'modified'),
    sort_asc: c.sort_asc !== false,
    content_plugin: Array.isArray(c.content_plugin)
      ? [...new Set(c.content_plugin.filter((p) => (CONTENT_PLUGINS as readonly unknown[]).includes(p)))]
      : [''],
    kind: oneOf(KINDS, c.kind, 0),
    path: typeof c.path === 'string' ? c.path : '',
    path_mode: oneOf(PATH_MODES, c.path_mode, 'wildcard'),
  }
  if (c.wildcard_param && typeof c.wildcard_param === 'object') {
    const param = c.wildcard_param as Record<string, unknown>
    fields.wildcard_options = WILDCARD_OPTIONS.filter((option: WildcardOption) => param[option] === true)
  }
  if (Array.isArray(c.ext)) {
    const exts = c.ext.filter((e): e is string => typeof e === 'string' && e !== '')
    if (exts.length > 0) {
      fields.extCategory = categoryOfExtensions(exts)
      fields.customExts = fields.extCategory === 'custom' ? exts.join(',') : ''
    }
  }
  for (const key of ['modified_left', 'modified_right'] as const) {
    const date = readableDate(dateOf(c[key]))
    if (date) fields[key] = date
  }
  for (const key of ['size_left', 'size_right'] as const) {
    const bytes = c[key]
    const megabytes = typeof bytes === 'number' ? readableMegabytes(bytes / BYTES_PER_MEGABYTE) : null
    if (megabytes !== null) fields[key] = megabytes
  }
  return fields
}
