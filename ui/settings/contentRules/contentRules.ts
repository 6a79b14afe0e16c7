// Content rules as plain data: a rule is the body of a file-name search (its first ten results), edited in an
// embedded file-name view.
import type { EmbeddedRecordRules } from '@/search/fileSearch/embeddedSearch'
import { FILE_SEARCH_FIELDS, KIND_FILE, type FileSearchOptions } from '@/search/options/fileSearchOptions'
import { conditionRecordOf } from '@/search/options/optionFields'
import { buildSearchRequest } from '@/search/options/requestBuilders'
import type { ExtensionHandler, SearchRequest } from '@/service/types'

export const RULE_START = 0
export const RULE_END = 9

/** The rule "Add Rule" appends: every file by name. */
export function newRule(): SearchRequest {
  return {
    search_content: '*',
    mode: 'wildcard',
    case_sensitive: false,
    search_by: 'name',
    sort_by: 'modified',
    sort_asc: true,
    content_plugin: [''],
    kind: KIND_FILE,
    path: '',
    path_mode: 'wildcard',
    start: RULE_START,
    end: RULE_END,
  }
}

export function newExtensionHandler(): ExtensionHandler {
  return { ext: '', handler: '' }
}

/**
 * The fields a rule sets in the embedded view. The optional conditions the rule lacks (dates, sizes, extension
 * category, wildcard options) take their defaults, so that saving a rule never takes them over from the view's
 * own stored preferences or from the rule opened before. Zero dates and sizes count as missing.
 */
export function embeddedFieldsOfRule(rule: Partial<SearchRequest>): Partial<FileSearchOptions> {
  const present: Record<string, unknown> = { ...rule }
  for (const key of ['modified_left', 'modified_right', 'size_left', 'size_right'] as const) {
    if (present[key] === 0 || present[key] === '0') delete present[key]
  }
  return conditionRecordOf(FILE_SEARCH_FIELDS, present)
}

/** The rule the embedded view's options stand for. */
export function ruleFromEmbeddedView(options: FileSearchOptions, advancedExpression: boolean): SearchRequest {
  return buildSearchRequest(options, RULE_START, RULE_END, { advancedExpression })
}

/** How the rule dialog loads a rule into its file-name view and builds one from it. */
export const RULE_IN_VIEW: EmbeddedRecordRules = { fieldsOf: embeddedFieldsOfRule, recordOf: ruleFromEmbeddedView }
