// Turning option records into request bodies, and the typed operators into the service's query syntax.
import { dateToFileTime } from '@/service/apiClient'
import type { ContentSearchRequest, QuickLauncherRequest, SearchRequest, WildcardParam } from '@/service/types'
import type { ContentSearchOptions } from './contentSearchOptions'
import { EXT_CATEGORY_LISTS } from './extCategories'
import { parseCustomExts } from './extCategories'
import type { LauncherSearchOptions } from './launcherSearchOptions'
import { WILDCARD_OPTIONS, type FileSearchOptions } from './fileSearchOptions'
import { clampDate, clampMegabytes } from './valueRanges'

export const BYTES_PER_MEGABYTE = 1024 * 1024

/**
 * White space and "&" become "<and>", "|" "<or>", "!" "<not>", "(" "<left>", ")" "<right>".
 * Leading and trailing white space is cut first; an empty text stays empty.
 */
export function rewriteExpression(text: string): string {
  if (text === '') return text
  return text
    .trim()
    .replace(/\s+|&/g, '<and>')
    .replace(/\|/g, '<or>')
    .replace(/!/g, '<not>')
    .replace(/\(/g, '<left>')
    .replace(/\)/g, '<right>')
}

export interface ExpressionSettings {
  /** Send the texts exactly as typed, in the service's own syntax. */
  advancedExpression?: boolean
}

function expression(text: string, settings: ExpressionSettings): string {
  return settings.advancedExpression ? text : rewriteExpression(text)
}

function extensionsOf(options: FileSearchOptions): string[] {
  if (options.extCategory === 'custom') return parseCustomExts(options.customExts)
  if (options.extCategory === '') return []
  return [...EXT_CATEGORY_LISTS[options.extCategory]]
}

/** The body of a file-name search for the inclusive range [start, end] of result positions. */
export function buildSearchRequest(
  options: FileSearchOptions,
  start: number,
  end: number,
  settings: ExpressionSettings = {},
): SearchRequest {
  const request: SearchRequest = {
    search_content: expression(options.search_content, settings),
    mode: options.mode,
    case_sensitive: options.case_sensitive,
    search_by: options.search_by,
    sort_by: options.sort_by,
    sort_asc: options.sort_asc,
    content_plugin: [...options.content_plugin],
    kind: options.kind,
    start,
    end,
  }
  if (options.path !== '') {
    request.path = expression(options.path, settings)
    request.path_mode = options.path_mode
  }
  if (options.mode === 'wildcard' && options.wildcard_options.length > 0) {
    const param = {} as WildcardParam
    for (const option of WILDCARD_OPTIONS) param[option] = options.wildcard_options.includes(option)
    request.wildcard_param = param
  }
  if (options.kind === 2) request.ext = extensionsOf(options)
  // Clamped once more here, so that no way of setting an option can make every search fail.
  for (const key of ['modified_left', 'modified_right'] as const) {
    const date = clampDate(options[key])
    if (date) request[key] = dateToFileTime(date)
  }
  for (const key of ['size_left', 'size_right'] as const) {
    const megabytes = clampMegabytes(options[key])
    if (megabytes !== null) request[key] = megabytes * BYTES_PER_MEGABYTE
  }
  return request
}

/** The body of a content search for the inclusive range [start, end]. */
export function buildContentSearchRequest(
  options: ContentSearchOptions,
  start: number,
  end: number,
  settings: ExpressionSettings = {},
): ContentSearchRequest {
  const request: ContentSearchRequest = {
    linear: options.linear,
    search_content: expression(options.search_content, settings),
    mode: options.mode,
    fuzzy_distance: options.fuzzy_distance,
    score_top_k: options.score_top_k,
    sort_by: options.sort_by,
    sort_asc: options.sort_asc,
    snippet: options.snippet,
    snippet_radius: options.snippet_radius,
    start,
    end,
  }
  if (options.sort_by === 'file' && options.file_search_condition) {
    request.file_search_condition = options.file_search_condition
  }
  return request
}

/** The body of a quick-launcher search: its text is always rewritten, the match settings are fixed. */
export function buildLauncherRequest(options: LauncherSearchOptions, start: number, end: number): QuickLauncherRequest {
  return {
    search_content: rewriteExpression(options.search_content),
    mode: 'wildcard',
    case_sensitive: false,
    search_by: 'full_path',
    sort_by: 'modified',
    sort_asc: false,
    content_plugin: [...options.content_plugin],
    kind: options.kind,
    start,
    end,
  }
}
