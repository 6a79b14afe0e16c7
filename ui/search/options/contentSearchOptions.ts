// The option record of the content search view.
import type { MessageKey } from '@/frame/i18n'
import type { PreferenceStore } from '@/service/preferenceStore'
import type { SearchRequest } from '@/service/types'
import { readChoice, readFlag, readFlagDefaultOn, readJson, readWholeNumber, reportUnreadable, writeFlag } from './storedValues'

export type ContentMode = 'regex' | 'regular' | 'prefix' | 'fuzzy' | 'wildcard'
export type ContentSortKey = 'none' | 'file' | 'score'

/** The modes offered with linear search off and on. */
export const CONTENT_MODES: readonly ContentMode[] = ['regex', 'regular', 'prefix', 'fuzzy']
export const LINEAR_CONTENT_MODES: readonly ContentMode[] = ['regex', 'wildcard']
export const ALL_CONTENT_MODES: readonly ContentMode[] = ['regex', 'regular', 'prefix', 'fuzzy', 'wildcard']
export const CONTENT_SORT_KEYS: readonly ContentSortKey[] = ['none', 'file', 'score']

export const CONTENT_MODE_LABELS: Record<ContentMode, MessageKey> = {
  regex: 'contentSearch.regex',
  regular: 'contentSearch.regular',
  prefix: 'contentSearch.prefix',
  fuzzy: 'contentSearch.fuzzy',
  wildcard: 'contentSearch.wildcard',
}
export const CONTENT_SORT_LABELS: Record<ContentSortKey, MessageKey> = {
  none: 'contentSearch.noneSort',
  file: 'contentSearch.fileSort',
  score: 'contentSearch.scoreSort',
}

export interface ContentSearchOptions {
  search_content: string
  linear: boolean
  mode: ContentMode
  fuzzy_distance: number
  score_top_k: number
  sort_by: ContentSortKey
  sort_asc: boolean
  snippet: boolean
  snippet_radius: number
  file_search_condition: SearchRequest | null
  load_icons: boolean
}

export const ContentPrefKeys = {
  linear: 'contentLinearPref',
  mode: 'contentModePref',
  fuzzy_distance: 'contentFuzzyDistancePref',
  score_top_k: 'contentScoreTopKPref',
  sort_by: 'contentSortByPref',
  sort_asc: 'contentSortAscPref',
  snippet: 'contentSnippetPref',
  snippet_radius: 'contentSnippetRadiusPref',
  file_search_condition: 'contentFileSearchCondition',
  load_icons: 'contentLoadIcons',
} as const satisfies Partial<Record<keyof ContentSearchOptions, string>>

export const ContentViewKeys = {
  advancedExpression: 'contentAdvancedExpression',
  pageSelection: 'contentPageSelection',
  pageSize: 'contentPageSizePref',
  fontSize: 'contentFontSizePref',
  rowHeight: 'contentRowHeightPref',
  advancedCollapse: 'contentAdvancedCollapse',
} as const

export function defaultContentSearchOptions(): ContentSearchOptions {
  return {
    search_content: '',
    linear: false,
    mode: 'regular',
    fuzzy_distance: 2,
    score_top_k: 100,
    sort_by: 'score',
    sort_asc: false,
    snippet: false,
    snippet_radius: 100,
    file_search_condition: null,
    load_icons: true,
  }
}

function readAtLeast(store: PreferenceStore, key: string, low: number, high: number, fallback: number): number {
  const value = readWholeNumber(store, key, fallback)
  if (value >= low && value <= high) return value
  reportUnreadable(key)
  return fallback
}

type FieldCheck = (value: unknown) => boolean
const isText: FieldCheck = (v) => typeof v === 'string'
const isFlag: FieldCheck = (v) => typeof v === 'boolean'
const isNumber: FieldCheck = (v) => typeof v === 'number' && Number.isFinite(v)
const isTextList: FieldCheck = (v) => Array.isArray(v) && v.every((item) => typeof item === 'string')
const isFlagRecord: FieldCheck = (v) =>
  typeof v === 'object' && v !== null && !Array.isArray(v) && Object.values(v).every((item) => typeof item === 'boolean')

/** The members a stored file condition may carry, each with the type a request gives it. */
const CONDITION_FIELDS: Record<keyof SearchRequest, FieldCheck> = {
  search_content: isText,
  mode: isText,
  case_sensitive: isFlag,
  search_by: isText,
  sort_by: isText,
  sort_asc: isFlag,
  content_plugin: isTextList,
  kind: isNumber,
  start: isNumber,
  end: isNumber,
  path: isText,
  path_mode: isText,
  wildcard_param: isFlagRecord,
  ext: isTextList,
  modified_left: isNumber,
  modified_right: isNumber,
  size_left: isNumber,
  size_right: isNumber,
}

/**
 * A stored file condition copied member by member into a fresh record: only the members a request has, each
 * of its type (a list or record copied too), so nothing stored can add a member, a prototype or a wrong type
 * to the request it is sent in. Null when no member is left.
 */
export function readableCondition(value: unknown): SearchRequest | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null
  const source = value as Record<string, unknown>
  const condition: Record<string, unknown> = {}
  for (const [key, check] of Object.entries(CONDITION_FIELDS)) {
    if (!Object.prototype.hasOwnProperty.call(source, key) || !check(source[key])) continue
    const member = source[key]
    condition[key] = Array.isArray(member) ? [...member] : typeof member === 'object' ? copyFlags(member as Record<string, boolean>) : member
  }
  return Object.keys(condition).length > 0 ? (condition as unknown as SearchRequest) : null
}

function copyFlags(record: Record<string, boolean>): Record<string, boolean> {
  const copy: Record<string, boolean> = {}
  for (const [key, flag] of Object.entries(record)) if (key !== '__proto__') copy[key] = flag
  return copy
}

export function loadContentSearchOptions(store: PreferenceStore): ContentSearchOptions {
  const d = defaultContentSearchOptions()
  const k = ContentPrefKeys
  const stored = readJson(store, k.file_search_condition)
  const condition = readableCondition(stored)
  if (stored !== undefined && condition === null) reportUnreadable(k.file_search_condition)
  return {
    ...d,
    linear: readFlag(store, k.linear),
    mode: readChoice(store, k.mode, ALL_CONTENT_MODES, d.mode),
    fuzzy_distance: readAtLeast(store, k.fuzzy_distance, 1, 10, d.fuzzy_distance),
    score_top_k: readAtLeast(store, k.score_top_k, 1, Number.MAX_SAFE_INTEGER, d.score_top_k),
    sort_by: readChoice(store, k.sort_by, CONTENT_SORT_KEYS, d.sort_by),
    sort_asc: readFlag(store, k.sort_asc),
    snippet: readFlag(store, k.snippet),
    snippet_radius: readAtLeast(store, k.snippet_radius, 1, Number.MAX_SAFE_INTEGER, d.snippet_radius),
    file_search_condition: condition,
    load_icons: readFlagDefaultOn(store, k.load_icons),
  }
}

/** Writes the stored form of one field as its control changed it. */
export function saveContentSearchOption(
  store: PreferenceStore,
  options: ContentSearchOptions,
  field: keyof typeof ContentPrefKeys,
): void {
  const key = ContentPrefKeys[field]
  switch (field) {
    case 'linear':
    case 'sort_asc':
    case 'snippet':
    case 'load_icons':
      writeFlag(store, key, options[field])
      return
    case 'file_search_condition':
      if (options.file_search_condition) store.set(key, JSON.stringify(options.file_search_condition))
      else store.remove(key)
      return
    default:
      store.set(key, String(options[field]))
  }
}

/** Switching linear on forces a mode it offers ("regex") and saves it; switching it off keeps the mode. */
export function setLinear(store: PreferenceStore, options: ContentSearchOptions, linear: boolean): void {
  options.linear = linear
  saveContentSearchOption(store, options, 'linear')
  if (linear && !LINEAR_CONTENT_MODES.includes(options.mode)) {
    options.mode = 'regex'
    saveContentSearchOption(store, options, 'mode')
  }
}
