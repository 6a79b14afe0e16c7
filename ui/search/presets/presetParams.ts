// What each view stores in a preset and what it takes back when one is applied. Parameters come from the
// store or from a file, so every field is checked against its domain; a field that is missing or out of its
// domain takes its default, and the search text is taken only when the preset holds one.
import { EXT_CATEGORIES } from '../options/extCategories'
import {
  CONTENT_PLUGINS,
  KINDS,
  MATCH_MODES,
  PATH_MODES,
  SEARCH_BY_VALUES,
  SORT_KEYS,
  WILDCARD_OPTIONS,
  defaultFileSearchOptions,
  type FileSearchOptions,
} from '../options/fileSearchOptions'
import {
  ALL_CONTENT_MODES,
  CONTENT_SORT_KEYS,
  defaultContentSearchOptions,
  type ContentSearchOptions,
} from '../options/contentSearchOptions'
import { defaultLauncherSearchOptions, type LauncherSearchOptions } from '../options/launcherSearchOptions'
import type { SearchRequest } from '@/service/types'
import { copyJson, isPlainRecord, isWholeNumber, type JsonRecord } from '../history/records'

const oneOf = <T>(domain: readonly T[], value: unknown, fallback: T): T =>
  (domain as readonly unknown[]).includes(value) ? (value as T) : fallback

const flag = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback)

const wholeIn = (value: unknown, low: number, high: number, fallback: number) =>
  isWholeNumber(value) && value >= low && value <= high ? value : fallback

/** Distinct members of the domain, in the preset's order; the default when the preset holds no list. */
const listOf = <T>(domain: readonly T[], value: unknown, fallback: readonly T[]): T[] =>
  Array.isArray(value) ? [...new Set(value.filter((v) => (domain as readonly unknown[]).includes(v)))] : [...fallback]

const megabytes = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null)

function dateOf(value: unknown): Date | null {
  if (typeof value !== 'string') return null
  const date = new Date(value)
  return Number.isNaN(date.getTime()) ? null : date
}

const searchText = (params: JsonRecord) =>
  typeof params.search_content === 'string' && params.search_content !== '' ? { search_content: params.search_content } : {}

export function fileSearchPresetParams(o: FileSearchOptions): JsonRecord {
  return {
    search_content: o.search_content,
    mode: o.mode,
    kind: o.kind,
    extCategory: o.extCategory,
    customExts: o.customExts,
    case_sensitive: o.case_sensitive,
    search_by: o.search_by,
    sort_by: o.sort_by,
    sort_asc: o.sort_asc,
    content_plugin: [...o.content_plugin],
    modified_left: o.modified_left ? o.modified_left.toISOString() : null,
    modified_right: o.modified_right ? o.modified_right.toISOString() : null,
    size_left: o.size_left,
    size_right: o.size_right,
    path: o.path,
    path_mode: o.path_mode,
    wildcard_options: [...o.wildcard_options],
  }
}

export function fileSearchPresetFields(p: JsonRecord): Partial<FileSearchOptions> {
  const d = defaultFileSearchOptions()
  return {
    ...searchText(p),
    mode: oneOf(MATCH_MODES, p.mode, d.mode),
    kind: oneOf(KINDS, p.kind, d.kind),
    extCategory: oneOf(EXT_CATEGORIES, p.extCategory, d.extCategory),
    customExts: typeof p.customExts === 'string' ? p.customExts : d.customExts,
    case_sensitive: flag(p.case_sensitive, d.case_sensitive),
    search_by: oneOf(SEARCH_BY_VALUES, p.search_by, d.search_by),
    sort_by: oneOf(SORT_KEYS, p.sort_by, d.sort_by),
    sort_asc: flag(p.sort_asc, d.sort_asc),
    content_plugin: listOf(CONTENT_PLUGINS, p.content_plugin, d.content_plugin),
    modified_left: dateOf(p.modified_left),
    modified_right: dateOf(p.modified_right),
    size_left: megabytes(p.size_left),
    size_right: megabytes(p.size_right),
    path: typeof p.path === 'string' ? p.path : '',
    path_mode: oneOf(PATH_MODES, p.path_mode, d.path_mode),
    wildcard_options: listOf(WILDCARD_OPTIONS, p.wildcard_options, []),
  }
}

export function contentSearchPresetParams(o: ContentSearchOptions): JsonRecord {
  return {
    search_content: o.search_content,
    linear: o.linear,
    mode: o.mode,
    fuzzy_distance: o.fuzzy_distance,
    score_top_k: o.score_top_k,
    sort_by: o.sort_by,
    sort_asc: o.sort_asc,
    snippet: o.snippet,
    snippet_radius: o.snippet_radius,
    file_search_condition: o.file_search_condition ? (copyJson(o.file_search_condition) as JsonRecord) : null,
  }
}

export function contentSearchPresetFields(p: JsonRecord): Partial<ContentSearchOptions> {
  const d = defaultContentSearchOptions()
  const condition = copyJson(p.file_search_condition)
  return {
    ...searchText(p),
    linear: flag(p.linear, d.linear),
    mode: oneOf(ALL_CONTENT_MODES, p.mode, d.mode),
    fuzzy_distance: wholeIn(p.fuzzy_distance, 1, 10, d.fuzzy_distance),
    score_top_k: wholeIn(p.score_top_k, 1, Number.MAX_SAFE_INTEGER, d.score_top_k),
    sort_by: oneOf(CONTENT_SORT_KEYS, p.sort_by, d.sort_by),
    sort_asc: flag(p.sort_asc, d.sort_asc),
    snippet: flag(p.snippet, d.snippet),
    snippet_radius: wholeIn(p.snippet_radius, 1, Number.MAX_SAFE_INTEGER, d.snippet_radius),
    file_search_condition: isPlainRecord(condition) ? (condition as unknown as SearchRequest) : null,
  }
}

export function launcherPresetParams(o: LauncherSearchOptions): JsonRecord {
  return { search_content: o.search_content, content_plugin: [...o.content_plugin], kind: o.kind }
}

export function launcherPresetFields(p: JsonRecord): Partial<LauncherSearchOptions> {
  const d = defaultLauncherSearchOptions()
  return {
    ...searchText(p),
    content_plugin: listOf(CONTENT_PLUGINS, p.content_plugin, d.content_plugin),
    kind: oneOf(KINDS, p.kind, d.kind),
  }
}
