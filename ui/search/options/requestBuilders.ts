// Turning option records into request bodies, each from its record's table of fields.
import type { ContentSearchRequest, QuickLauncherRequest, SearchRequest } from '@/service/types'
import { CONTENT_SEARCH_FIELDS, type ContentSearchOptions } from './contentSearchOptions'
import type { ExpressionSettings } from './expression'
import { FILE_SEARCH_FIELDS, type FileSearchOptions } from './fileSearchOptions'
import { LAUNCHER_SEARCH_FIELDS, type LauncherSearchOptions } from './launcherSearchOptions'
import { requestOf } from './optionFields'

export { BYTES_PER_MEGABYTE, rewriteExpression, type ExpressionSettings } from './expression'

/** The body of a file-name search for the inclusive range [start, end] of result positions. */
export function buildSearchRequest(
  options: FileSearchOptions,
  start: number,
  end: number,
  settings: ExpressionSettings = {},
): SearchRequest {
  return requestOf(FILE_SEARCH_FIELDS, options, start, end, settings)
}

/** The body of a content search for the inclusive range [start, end]. */
export function buildContentSearchRequest(
  options: ContentSearchOptions,
  start: number,
  end: number,
  settings: ExpressionSettings = {},
): ContentSearchRequest {
  return requestOf(CONTENT_SEARCH_FIELDS, options, start, end, settings)
}

/** The body of a quick-launcher search: its text is always rewritten, the match settings are fixed. */
export function buildLauncherRequest(options: LauncherSearchOptions, start: number, end: number): QuickLauncherRequest {
  return requestOf(LAUNCHER_SEARCH_FIELDS, options, start, end, {})
}
