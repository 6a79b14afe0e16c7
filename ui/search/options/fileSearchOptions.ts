// The option record of the file-name search view and its table of fields: domains, defaults, stored keys and
// saving rules, labels, request members, and what history, presets, the address and the file condition keep.
import { dateToFileTime, fileTimeToDate } from '@/service/fileTime'
import type { PreferenceStore } from '@/service/preferenceStore'
import type { SearchRequest, WildcardParam } from '@/service/types'
import { BYTES_PER_MEGABYTE, expression } from './expression'
import {
  categoryOfExtensions,
  EXT_CATEGORIES,
  EXT_CATEGORY_CHOICES,
  EXT_CATEGORY_LISTS,
  parseCustomExts,
  type ExtCategory,
} from './extCategories'
import {
  defaultsOf,
  distinctListOf,
  flag,
  keptWhenHeld,
  choicesOf,
  loadRecord,
  oneOf,
  member,
  prefKeysOf,
  presetFieldsOf,
  presetParamsOf,
  saveField,
  text,
  type OptionField,
  type OptionTable,
  type PresetForm,
} from './optionFields'
import {
  choiceForm,
  dateForm,
  flagForm,
  flagOnForm,
  listForm,
  megabytesForm,
  storedAs,
  wholeNumberForm,
} from './storedValues'
import { clampDate, clampMegabytes, readableDate, readableMegabytes } from './valueRanges'

export type MatchMode = 'regex' | 'wildcard'
export type SearchBy = 'name' | 'full_path'
export type SortKey = 'name' | 'full_path' | 'size' | 'modified' | 'ext'
export type ContentPlugin = '' | 'pinyin' | 'pinyin_first_letter'
export type Kind = 0 | 1 | 2
export type WildcardOption =
  'match_prefix' | 'match_suffix' | 'match_whole_word' | 'match_diacritics' | 'ignore_punctuation' | 'ignore_whitespace'

export const MATCH_MODES: readonly MatchMode[] = ['regex', 'wildcard']
export const PATH_MODES: readonly MatchMode[] = ['wildcard', 'regex']
export const SEARCH_BY_VALUES: readonly SearchBy[] = ['name', 'full_path']
export const SORT_KEYS: readonly SortKey[] = ['name', 'full_path', 'size', 'modified', 'ext']
export const CONTENT_PLUGINS: readonly ContentPlugin[] = ['', 'pinyin', 'pinyin_first_letter']
export const KIND_ALL: Kind = 0
export const KIND_FOLDER: Kind = 1
export const KIND_FILE: Kind = 2
export const KINDS: readonly Kind[] = [KIND_ALL, KIND_FOLDER, KIND_FILE]
export const WILDCARD_OPTIONS: readonly WildcardOption[] = [
  'match_prefix',
  'match_suffix',
  'match_whole_word',
  'match_diacritics',
  'ignore_punctuation',
  'ignore_whitespace',
]

export interface FileSearchOptions {
  search_content: string
  mode: MatchMode
  search_by: SearchBy
  case_sensitive: boolean
  sort_by: SortKey
  sort_asc: boolean
  content_plugin: ContentPlugin[]
  kind: Kind
  extCategory: ExtCategory
  customExts: string
  modified_left: Date | null
  modified_right: Date | null
  size_left: number | null
  size_right: number | null
  load_icons: boolean
  path: string
  path_mode: MatchMode
  wildcard_options: WildcardOption[]
}

const isKind = (value: number): value is Kind => (KINDS as readonly number[]).includes(value)

/** A date from outside: a valid one within the date fields' range, or none. */
const dateValue = (value: unknown): Date | null | undefined =>
  value === null ? null : value instanceof Date ? (readableDate(value) ?? undefined) : undefined

/** A megabyte count from outside: a number within the size fields' range, or none. */
const megabytesValue = (value: unknown): number | null | undefined =>
  value === null ? null : (readableMegabytes(value as number) ?? undefined)

/** A wire timestamp (a number or decimal text) as a date within the date fields' range, or null outside it. */
function dateOfFileTime(value: unknown): Date | null | undefined {
  const isFileTime =
    (typeof value === 'number' && Number.isFinite(value)) ||
    (typeof value === 'string' && /^\s*[+-]?\d+\s*$/.test(value))
  return isFileTime ? readableDate(fileTimeToDate(value as number | string)) : undefined
}

/** A byte count as megabytes within the size fields' range, or null outside it. */
function megabytesOfBytes(value: unknown): number | null | undefined {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0
    ? readableMegabytes(value / BYTES_PER_MEGABYTE)
    : undefined
}

/** Presets keep dates as ISO-8601 text. */
const isoDate: PresetForm<Date | null> = {
  write: (date) => (date ? date.toISOString() : null),
  read: (value) => (typeof value === 'string' ? readableDate(new Date(value)) : null),
}

/** The address carries times as file times and sizes as byte counts; zero or empty means none. */
const isZeroOrEmpty = (value: unknown) =>
  value === 0 || value === null || (typeof value === 'string' && /^\s*0*\s*$/.test(value))
const openingDate = (value: unknown) => (isZeroOrEmpty(value) ? null : dateOfFileTime(value))
const openingSize = (value: unknown) => (value === '' || value === null ? null : megabytesOfBytes(value))

type Condition = Record<string, unknown>
type FileField<T> = OptionField<FileSearchOptions, T, SearchRequest>

/** A condition's non-empty `ext`: the category with exactly that list, or else "custom" with the list as its text. */
function extensionsOfCondition(c: Condition): { category: ExtCategory; custom: string } | undefined {
  const exts = Array.isArray(c.ext) ? c.ext.filter((e): e is string => typeof e === 'string' && e !== '') : []
  if (exts.length === 0) return undefined
  const category = categoryOfExtensions(exts)
  return { category, custom: category === 'custom' ? exts.join(',') : '' }
}

function extensionsOf(options: FileSearchOptions): string[] {
  if (options.extCategory === 'custom') return parseCustomExts(options.customExts)
  if (options.extCategory === '') return []
  return [...EXT_CATEGORY_LISTS[options.extCategory]]
}

const dateField = (key: 'modifiedFromPref' | 'modifiedToPref', field: 'modified_left' | 'modified_right') =>
  ({
    domain: dateValue,
    fallback: null,
    stored: storedAs(key, dateForm),
    label: field === 'modified_left' ? 'search.modifiedFrom' : 'search.modifiedTo',
    // Clamped once more here, so that no way of setting an option can make every search fail.
    wire: {
      when: (o) => clampDate(o[field]) !== null,
      members: (o) => ({ [field]: dateToFileTime(clampDate(o[field])!) }),
    },
    preset: isoDate,
    opening: openingDate,
    condition: { read: member(field, dateOfFileTime) },
  }) satisfies FileField<Date | null>

const sizeField = (key: 'sizeFromPref' | 'sizeToPref', field: 'size_left' | 'size_right') =>
  ({
    domain: megabytesValue,
    fallback: null,
    stored: storedAs(key, megabytesForm),
    label: field === 'size_left' ? 'search.sizeFrom' : 'search.sizeTo',
    wire: {
      when: (o) => clampMegabytes(o[field]) !== null,
      members: (o) => ({ [field]: clampMegabytes(o[field])! * BYTES_PER_MEGABYTE }),
    },
    preset: true,
    opening: openingSize,
    condition: { read: member(field, megabytesOfBytes) },
  }) satisfies FileField<number | null>

// When the fields that apply to one mode or kind only are shown, and sent.
const inWildcardMode = (o: FileSearchOptions) => o.mode === 'wildcard'
const forFiles = (o: FileSearchOptions) => o.kind === KIND_FILE

/**
 * The file-name search record, one row per field, in the order of the request's members. The request sends
 * the rows whose `wire` has no `when` first, then `start` and `end`, then those whose `when` holds.
 */
export const FILE_SEARCH_FIELDS = {
  search_content: {
    domain: text,
    fallback: '',
    label: 'search.searchContent',
    placeholder: 'search.searchContentPlaceholder',
    wire: { members: (o, settings) => ({ search_content: expression(o.search_content, settings) }) },
    preset: keptWhenHeld,
    condition: true,
  },
  mode: {
    domain: oneOf(MATCH_MODES),
    fallback: 'wildcard',
    stored: storedAs('modePref', choiceForm(MATCH_MODES)),
    label: 'search.mode',
    placeholder: 'search.modePlaceholder',
    choices: choicesOf({ regex: 'search.regex', wildcard: 'search.wildcard' }, MATCH_MODES),
    wire: true,
    history: true,
    preset: true,
    condition: true,
  },
  case_sensitive: {
    domain: flag,
    fallback: false,
    stored: storedAs('caseSensitivePref', flagForm),
    label: 'search.caseSensitive',
    switchTexts: ['search.yes', 'search.no'],
    wire: true,
    history: true,
    preset: true,
    condition: true,
  },
  search_by: {
    domain: oneOf(SEARCH_BY_VALUES),
    fallback: 'name',
    stored: storedAs('searchByPref', choiceForm(SEARCH_BY_VALUES)),
    label: 'search.searchBy',
    placeholder: 'search.searchByPlaceholder',
    choices: choicesOf({ name: 'search.nameOption', full_path: 'search.fullPathOption' }, SEARCH_BY_VALUES),
    wire: true,
    history: true,
    preset: true,
    condition: true,
  },
  sort_by: {
    domain: oneOf(SORT_KEYS),
    fallback: 'modified',
    stored: storedAs('sortByPref', choiceForm(SORT_KEYS)),
    label: 'search.sortBy',
    placeholder: 'search.sortByPlaceholder',
    choices: choicesOf(
      {
        name: 'search.nameSort',
        full_path: 'search.fullPathSort',
        size: 'search.sizeSort',
        modified: 'search.modifiedSort',
        ext: 'search.extSort',
      },
      SORT_KEYS,
    ),
    wire: true,
    history: true,
    preset: true,
    condition: true,
  },
  sort_asc: {
    domain: flag,
    fallback: false,
    stored: storedAs('sortAscPref', flagForm),
    label: 'search.sortAscending',
    switchTexts: ['search.ascending', 'search.descending'],
    wire: true,
    history: true,
    preset: true,
    // A condition sorts ascending unless it says otherwise.
    condition: { fallback: true },
  },
  content_plugin: {
    domain: distinctListOf(CONTENT_PLUGINS),
    fallback: [''],
    stored: storedAs('contentPlugins', listForm(CONTENT_PLUGINS)),
    label: 'search.contentPlugin',
    choices: choicesOf(
      { '': 'search.base', pinyin: 'search.pinyin', pinyin_first_letter: 'search.pinyinFirstLetter' },
      CONTENT_PLUGINS,
    ),
    wire: true,
    history: true,
    preset: true,
    condition: true,
  },
  kind: {
    domain: oneOf(KINDS),
    fallback: 0,
    stored: storedAs('kindPref', wholeNumberForm(isKind)),
    label: 'search.kind',
    placeholder: 'search.kindPlaceholder',
    choices: choicesOf({ 0: 'search.folderAndFile', 1: 'search.folder', 2: 'search.file' }, KINDS),
    wire: true,
    history: true,
    preset: true,
    condition: true,
  },
  path: {
    domain: text,
    fallback: '',
    label: 'search.path',
    placeholder: 'search.pathPlaceholder',
    wire: { when: (o) => o.path !== '', members: (o, settings) => ({ path: expression(o.path, settings) }) },
    history: true,
    preset: true,
    condition: true,
  },
  path_mode: {
    domain: oneOf(PATH_MODES),
    fallback: 'wildcard',
    stored: storedAs('pathModePref', choiceForm(PATH_MODES)),
    label: 'search.pathMode',
    placeholder: 'search.pathModePlaceholder',
    choices: choicesOf({ regex: 'search.regex', wildcard: 'search.wildcard' }, PATH_MODES),
    wire: { when: (o) => o.path !== '', members: (o) => ({ path_mode: o.path_mode }) },
    history: true,
    preset: true,
    condition: true,
  },
  wildcard_options: {
    domain: distinctListOf(WILDCARD_OPTIONS),
    fallback: [],
    stored: storedAs('wildcardOptions', listForm(WILDCARD_OPTIONS)),
    label: 'search.wildcardOption',
    placeholder: 'search.wildcardOptionsPlaceholder',
    choices: choicesOf(
      {
        match_prefix: 'search.matchPrefix',
        match_suffix: 'search.matchSuffix',
        match_whole_word: 'search.matchWholeWord',
        match_diacritics: 'search.matchDiacritics',
        ignore_punctuation: 'search.ignorePunctuation',
        ignore_whitespace: 'search.ignoreWhitespace',
      },
      WILDCARD_OPTIONS,
    ),
    shown: inWildcardMode,
    // Sent as `wildcard_param`, all six flags, only in wildcard mode with something chosen.
    wire: {
      when: (o) => inWildcardMode(o) && o.wildcard_options.length > 0,
      members: (o) => {
        const param = {} as WildcardParam
        for (const option of WILDCARD_OPTIONS) param[option] = o.wildcard_options.includes(option)
        return { wildcard_param: param }
      },
    },
    history: true,
    preset: true,
    // Read back from `wildcard_param` when the condition has one.
    condition: {
      read: (c) =>
        c.wildcard_param && typeof c.wildcard_param === 'object'
          ? WILDCARD_OPTIONS.filter((option) => (c.wildcard_param as Condition)[option] === true)
          : undefined,
    },
  },
  extCategory: {
    domain: oneOf(EXT_CATEGORIES),
    fallback: '',
    stored: storedAs('extCategory', choiceForm(EXT_CATEGORIES)),
    label: 'search.extensions',
    placeholder: 'search.extCategoryPlaceholder',
    choices: [...EXT_CATEGORY_CHOICES, { value: 'custom', label: 'search.custom' }],
    shown: forFiles,
    // Sent as the `ext` list of the category (or of the custom text), only for files.
    wire: { when: forFiles, members: (o) => ({ ext: extensionsOf(o) }) },
    preset: true,
    // A non-empty `ext` is the category with exactly that list, or else "custom".
    condition: { read: (c) => extensionsOfCondition(c)?.category },
  },
  customExts: {
    domain: text,
    fallback: '',
    // Kept only while the category is "custom" (see `chooseExtCategory`).
    stored: storedAs<'customExts', string, FileSearchOptions>('customExts', {
      read: (store, key, fallback, loaded) =>
        loaded.extCategory === 'custom' ? (store.get(key) ?? fallback) : fallback,
      write: (store, key, value) => store.set(key, value),
    }),
    label: 'search.custom',
    placeholder: 'search.customExtsPlaceholder',
    shown: (o) => forFiles(o) && o.extCategory === 'custom',
    preset: true,
    condition: { read: (c) => extensionsOfCondition(c)?.custom },
  },
  modified_left: dateField('modifiedFromPref', 'modified_left'),
  modified_right: dateField('modifiedToPref', 'modified_right'),
  size_left: sizeField('sizeFromPref', 'size_left'),
  size_right: sizeField('sizeToPref', 'size_right'),
  load_icons: {
    domain: flag,
    fallback: true,
    stored: storedAs('loadIcons', flagOnForm),
    label: 'search.loadIcons',
    switchTexts: ['search.yes', 'search.no'],
  },
} satisfies OptionTable<FileSearchOptions, SearchRequest>

export const FileSearchPrefKeys = prefKeysOf(FILE_SEARCH_FIELDS)

/** View settings of the file-name view kept beside the record. */
export const FileSearchViewKeys = {
  advancedExpression: 'advancedExpression',
  pageSelection: 'pageSelection',
  pageSize: 'pageSizePref',
  fontSize: 'fontSizePref',
  rowHeight: 'rowHeightPref',
} as const

export function defaultFileSearchOptions(): FileSearchOptions {
  return defaultsOf(FILE_SEARCH_FIELDS)
}

/** The record as the preference store gives it, with an empty search text and an empty path. */
export function loadFileSearchOptions(store: PreferenceStore): FileSearchOptions {
  return loadRecord(FILE_SEARCH_FIELDS, store)
}

export type StoredFileSearchField = keyof typeof FileSearchPrefKeys

/** Writes the stored form of one field as its control changed it (removing the key of a cleared value). */
export function saveFileSearchOption(
  store: PreferenceStore,
  options: FileSearchOptions,
  field: StoredFileSearchField,
): void {
  saveField(FILE_SEARCH_FIELDS, store, options, field)
}

/**
 * Choosing an extension category: "custom" reloads the custom text from its key; any other category
 * empties it and removes the key. The category itself is saved.
 */
export function chooseExtCategory(store: PreferenceStore, options: FileSearchOptions, category: ExtCategory): void {
  options.extCategory = category
  saveFileSearchOption(store, options, 'extCategory')
  if (category === 'custom') {
    options.customExts = store.get(FileSearchPrefKeys.customExts) ?? ''
  } else {
    options.customExts = ''
    store.remove(FileSearchPrefKeys.customExts)
  }
}

/** Switches one plugin value: off when chosen, else on at the end. */
export function togglePlugin(plugins: readonly ContentPlugin[], plugin: ContentPlugin): ContentPlugin[] {
  return plugins.includes(plugin) ? plugins.filter((p) => p !== plugin) : [...plugins, plugin]
}

/** Keeps the plugins in the order in which they were switched on, as a check-box group reports them. */
export function mergePluginSelection(
  previous: readonly ContentPlugin[],
  chosen: readonly ContentPlugin[],
): ContentPlugin[] {
  const kept = previous.filter((p) => chosen.includes(p))
  for (const p of chosen) if (!kept.includes(p)) kept.push(p)
  return kept
}

export function nextKind(kind: Kind): Kind {
  return ((kind + 1) % 3) as Kind
}

/** What a preset of the record stores. */
export function fileSearchPresetParams(o: FileSearchOptions): Record<string, unknown> {
  return presetParamsOf(FILE_SEARCH_FIELDS, o)
}

/** What a preset's parameters set in the record. */
export function fileSearchPresetFields(p: Record<string, unknown>): Partial<FileSearchOptions> {
  return presetFieldsOf(FILE_SEARCH_FIELDS, p)
}
