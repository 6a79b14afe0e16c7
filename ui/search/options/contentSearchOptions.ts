// The option record of the content search view and its table of fields.
import type { PreferenceStore } from '@/service/preferenceStore'
import type { ContentSearchRequest, SearchRequest } from '@/service/types'
import { copyJson } from '../history/records'
import { expression } from './expression'
import {
  defaultsOf,
  flag,
  keptWhenHeld,
  loadRecord,
  oneOf,
  prefKeysOf,
  presetFieldsOf,
  presetParamsOf,
  saveField,
  text,
  wholeNumberIn,
  isWithin,
  AT_LEAST_ONE,
  type NumberRange,
  type OptionTable,
} from './optionFields'
import { choiceForm, flagForm, flagOnForm, readJson, reportUnreadable, storedAs, wholeNumberForm } from './storedValues'

export type ContentMode = 'regex' | 'regular' | 'prefix' | 'fuzzy' | 'wildcard'
export type ContentSortKey = 'none' | 'file' | 'score'

/** The modes offered with linear search off and on. */
export const CONTENT_MODES: readonly ContentMode[] = ['regex', 'regular', 'prefix', 'fuzzy']
export const LINEAR_CONTENT_MODES: readonly ContentMode[] = ['regex', 'wildcard']
export const ALL_CONTENT_MODES: readonly ContentMode[] = ['regex', 'regular', 'prefix', 'fuzzy', 'wildcard']
export const CONTENT_SORT_KEYS: readonly ContentSortKey[] = ['none', 'file', 'score']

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

const FUZZY_DISTANCE: NumberRange = { min: 1, max: 10 }

/** A whole-number field within `range`, kept under `key`. */
function wholeNumberField<K extends string>(key: K, range: NumberRange) {
  return { range, domain: wholeNumberIn(range), stored: storedAs(key, wholeNumberForm(isWithin(range))) }
}

/** The stored condition: a JSON object read member by member; the key is removed when there is none. */
const conditionForm = {
  read: (store: PreferenceStore, key: string) => {
    const stored = readJson(store, key)
    const condition = readableCondition(stored)
    if (stored !== undefined && condition === null) reportUnreadable(key)
    return condition
  },
  write: (store: PreferenceStore, key: string, value: SearchRequest | null) => {
    if (value) store.set(key, JSON.stringify(value))
    else store.remove(key)
  },
}

const conditionValue = (value: unknown): SearchRequest | null | undefined =>
  value === null ? null : (readableCondition(value) ?? undefined)

/** The content search record, one row per field, in the order of the request's members. */
export const CONTENT_SEARCH_FIELDS = {
  linear: {
    domain: flag,
    fallback: false,
    stored: storedAs('contentLinearPref', flagForm),
    label: 'contentSearch.linearSearch',
    switchTexts: ['contentSearch.yes', 'contentSearch.no'],
    wire: true,
    history: true,
    preset: true,
  },
  search_content: {
    domain: text,
    fallback: '',
    label: 'contentSearch.searchContent',
    placeholder: 'contentSearch.searchContentPlaceholder',
    wire: { members: (o, settings) => ({ search_content: expression(o.search_content, settings) }) },
    preset: keptWhenHeld,
  },
  mode: {
    domain: oneOf(ALL_CONTENT_MODES),
    fallback: 'regular',
    stored: storedAs('contentModePref', choiceForm(ALL_CONTENT_MODES)),
    label: 'contentSearch.mode',
    placeholder: 'contentSearch.modePlaceholder',
    // With linear search off the first four are offered, with it on "regex" and "wildcard".
    choices: [
      { value: 'regex', label: 'contentSearch.regex' },
      { value: 'regular', label: 'contentSearch.regular' },
      { value: 'prefix', label: 'contentSearch.prefix' },
      { value: 'fuzzy', label: 'contentSearch.fuzzy' },
      { value: 'wildcard', label: 'contentSearch.wildcard' },
    ],
    wire: true,
    history: true,
    preset: true,
  },
  fuzzy_distance: {
    ...wholeNumberField('contentFuzzyDistancePref', FUZZY_DISTANCE),
    fallback: 2,
    label: 'contentSearch.fuzzyDistance',
    shown: (o) => o.mode === 'fuzzy',
    wire: true,
    history: true,
    preset: true,
  },
  score_top_k: {
    ...wholeNumberField('contentScoreTopKPref', AT_LEAST_ONE),
    fallback: 100,
    label: 'contentSearch.scoreTopK',
    shown: (o) => o.sort_by === 'score',
    wire: true,
    preset: true,
  },
  sort_by: {
    domain: oneOf(CONTENT_SORT_KEYS),
    fallback: 'score',
    stored: storedAs('contentSortByPref', choiceForm(CONTENT_SORT_KEYS)),
    label: 'contentSearch.sortBy',
    placeholder: 'contentSearch.sortByPlaceholder',
    choices: [
      { value: 'none', label: 'contentSearch.noneSort' },
      { value: 'file', label: 'contentSearch.fileSort' },
      { value: 'score', label: 'contentSearch.scoreSort' },
    ],
    wire: true,
    history: true,
    preset: true,
  },
  sort_asc: {
    domain: flag,
    fallback: false,
    stored: storedAs('contentSortAscPref', flagForm),
    label: 'contentSearch.sortAscending',
    switchTexts: ['contentSearch.ascending', 'contentSearch.descending'],
    wire: true,
    history: true,
    preset: true,
  },
  snippet: {
    domain: flag,
    fallback: false,
    stored: storedAs('contentSnippetPref', flagForm),
    label: 'contentSearch.snippet',
    switchTexts: ['contentSearch.yes', 'contentSearch.no'],
    wire: true,
    history: true,
    preset: true,
  },
  snippet_radius: {
    ...wholeNumberField('contentSnippetRadiusPref', AT_LEAST_ONE),
    fallback: 100,
    label: 'contentSearch.snippetRadius',
    shown: (o) => o.snippet,
    wire: true,
    history: true,
    preset: true,
  },
  // Sent unchanged, only while sorting by file.
  file_search_condition: {
    domain: conditionValue,
    fallback: null,
    stored: storedAs('contentFileSearchCondition', conditionForm),
    label: 'contentSearch.fileSearchCondition',
    shown: (o) => o.sort_by === 'file',
    wire: {
      when: (o) => o.sort_by === 'file' && o.file_search_condition !== null,
      members: (o) => ({ file_search_condition: o.file_search_condition! }),
    },
    preset: {
      write: (condition) => (condition ? copyJson(condition) : null),
      read: (value) => readableCondition(value),
    },
  },
  load_icons: {
    domain: flag,
    fallback: true,
    stored: storedAs('contentLoadIcons', flagOnForm),
    label: 'search.loadIcons',
    switchTexts: ['search.yes', 'search.no'],
  },
} satisfies OptionTable<ContentSearchOptions, ContentSearchRequest>

export const ContentPrefKeys = prefKeysOf(CONTENT_SEARCH_FIELDS)

export const ContentViewKeys = {
  advancedExpression: 'contentAdvancedExpression',
  pageSelection: 'contentPageSelection',
  pageSize: 'contentPageSizePref',
  fontSize: 'contentFontSizePref',
  rowHeight: 'contentRowHeightPref',
  advancedCollapse: 'contentAdvancedCollapse',
} as const

export function defaultContentSearchOptions(): ContentSearchOptions {
  return defaultsOf(CONTENT_SEARCH_FIELDS)
}

type FieldCheck = (value: unknown) => boolean
const isText: FieldCheck = (v) => typeof v === 'string'
const isFlag: FieldCheck = (v) => typeof v === 'boolean'
const isNumber: FieldCheck = (v) => typeof v === 'number' && Number.isFinite(v)
const isTextList: FieldCheck = (v) => Array.isArray(v) && v.every((item) => typeof item === 'string')
const isFlagRecord: FieldCheck = (v) =>
  typeof v === 'object' &&
  v !== null &&
  !Array.isArray(v) &&
  Object.values(v).every((item) => typeof item === 'boolean')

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
    condition[key] = Array.isArray(member)
      ? [...member]
      : typeof member === 'object'
        ? copyFlags(member as Record<string, boolean>)
        : member
  }
  return Object.keys(condition).length > 0 ? (condition as unknown as SearchRequest) : null
}

function copyFlags(record: Record<string, boolean>): Record<string, boolean> {
  const copy: Record<string, boolean> = {}
  for (const [key, flag] of Object.entries(record)) if (key !== '__proto__') copy[key] = flag
  return copy
}

export function loadContentSearchOptions(store: PreferenceStore): ContentSearchOptions {
  return loadRecord(CONTENT_SEARCH_FIELDS, store)
}

/** Writes the stored form of one field as its control changed it. */
export function saveContentSearchOption(
  store: PreferenceStore,
  options: ContentSearchOptions,
  field: keyof typeof ContentPrefKeys,
): void {
  saveField(CONTENT_SEARCH_FIELDS, store, options, field)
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

/** What a preset of the record stores. */
export function contentSearchPresetParams(o: ContentSearchOptions): Record<string, unknown> {
  return presetParamsOf(CONTENT_SEARCH_FIELDS, o)
}

/** What a preset's parameters set in the record. */
export function contentSearchPresetFields(p: Record<string, unknown>): Partial<ContentSearchOptions> {
  return presetFieldsOf(CONTENT_SEARCH_FIELDS, p)
}
