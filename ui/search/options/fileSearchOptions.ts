// The option record of the file-name search view: domains, defaults, stored keys and saving rules.
import type { MessageKey } from '@/frame/i18n'
import type { PreferenceStore } from '@/service/preferenceStore'
import { EXT_CATEGORIES, type ExtCategory } from './extCategories'
import {
  readChoice,
  readDate,
  readDistinctList,
  readFlag,
  readFlagDefaultOn,
  readMegabytes,
  readWholeNumber,
  reportUnreadable,
  writeDate,
  writeFlag,
  writeMegabytes,
} from './storedValues'

export type MatchMode = 'regex' | 'wildcard'
export type SearchBy = 'name' | 'full_path'
export type SortKey = 'name' | 'full_path' | 'size' | 'modified' | 'ext'
export type ContentPlugin = '' | 'pinyin' | 'pinyin_first_letter'
export type Kind = 0 | 1 | 2
export type WildcardOption =
  | 'match_prefix'
  | 'match_suffix'
  | 'match_whole_word'
  | 'match_diacritics'
  | 'ignore_punctuation'
  | 'ignore_whitespace'

export const MATCH_MODES: readonly MatchMode[] = ['regex', 'wildcard']
export const PATH_MODES: readonly MatchMode[] = ['wildcard', 'regex']
export const SEARCH_BY_VALUES: readonly SearchBy[] = ['name', 'full_path']
export const SORT_KEYS: readonly SortKey[] = ['name', 'full_path', 'size', 'modified', 'ext']
export const CONTENT_PLUGINS: readonly ContentPlugin[] = ['', 'pinyin', 'pinyin_first_letter']
export const KINDS: readonly Kind[] = [0, 1, 2]
export const WILDCARD_OPTIONS: readonly WildcardOption[] = [
  'match_prefix',
  'match_suffix',
  'match_whole_word',
  'match_diacritics',
  'ignore_punctuation',
  'ignore_whitespace',
]

/** Catalogue keys of the choice labels. */
export const MODE_LABELS: Record<MatchMode, MessageKey> = { regex: 'search.regex', wildcard: 'search.wildcard' }
export const SEARCH_BY_LABELS: Record<SearchBy, MessageKey> = { name: 'search.nameOption', full_path: 'search.fullPathOption' }
export const SORT_LABELS: Record<SortKey, MessageKey> = {
  name: 'search.nameSort',
  full_path: 'search.fullPathSort',
  size: 'search.sizeSort',
  modified: 'search.modifiedSort',
  ext: 'search.extSort',
}
export const PLUGIN_LABELS: Record<ContentPlugin, MessageKey> = {
  '': 'search.base',
  pinyin: 'search.pinyin',
  pinyin_first_letter: 'search.pinyinFirstLetter',
}
export const KIND_LABELS: Record<Kind, MessageKey> = { 0: 'search.folderAndFile', 1: 'search.folder', 2: 'search.file' }
export const WILDCARD_LABELS: Record<WildcardOption, MessageKey> = {
  match_prefix: 'search.matchPrefix',
  match_suffix: 'search.matchSuffix',
  match_whole_word: 'search.matchWholeWord',
  match_diacritics: 'search.matchDiacritics',
  ignore_punctuation: 'search.ignorePunctuation',
  ignore_whitespace: 'search.ignoreWhitespace',
}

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

export const FileSearchPrefKeys = {
  mode: 'modePref',
  search_by: 'searchByPref',
  case_sensitive: 'caseSensitivePref',
  sort_by: 'sortByPref',
  sort_asc: 'sortAscPref',
  content_plugin: 'contentPlugins',
  kind: 'kindPref',
  extCategory: 'extCategory',
  customExts: 'customExts',
  modified_left: 'modifiedFromPref',
  modified_right: 'modifiedToPref',
  size_left: 'sizeFromPref',
  size_right: 'sizeToPref',
  load_icons: 'loadIcons',
  path_mode: 'pathModePref',
  wildcard_options: 'wildcardOptions',
} as const satisfies Partial<Record<keyof FileSearchOptions, string>>

/** View settings of the file-name view kept beside the record. */
export const FileSearchViewKeys = {
  advancedExpression: 'advancedExpression',
  pageSelection: 'pageSelection',
  pageSize: 'pageSizePref',
  fontSize: 'fontSizePref',
  rowHeight: 'rowHeightPref',
} as const

export function defaultFileSearchOptions(): FileSearchOptions {
  return {
    search_content: '',
    mode: 'wildcard',
    search_by: 'name',
    case_sensitive: false,
    sort_by: 'modified',
    sort_asc: false,
    content_plugin: [''],
    kind: 0,
    extCategory: '',
    customExts: '',
    modified_left: null,
    modified_right: null,
    size_left: null,
    size_right: null,
    load_icons: true,
    path: '',
    path_mode: 'wildcard',
    wildcard_options: [],
  }
}

export function readKind(store: PreferenceStore, key: string): Kind {
  const kind = readWholeNumber(store, key, 0)
  if (kind === 0 || kind === 1 || kind === 2) return kind
  reportUnreadable(key)
  return 0
}

/** The record as the preference store gives it, with an empty search text and an empty path. */
export function loadFileSearchOptions(store: PreferenceStore): FileSearchOptions {
  const d = defaultFileSearchOptions()
  const k = FileSearchPrefKeys
  const extCategory = readChoice(store, k.extCategory, EXT_CATEGORIES, d.extCategory)
  return {
    ...d,
    mode: readChoice(store, k.mode, MATCH_MODES, d.mode),
    search_by: readChoice(store, k.search_by, SEARCH_BY_VALUES, d.search_by),
    case_sensitive: readFlag(store, k.case_sensitive),
    sort_by: readChoice(store, k.sort_by, SORT_KEYS, d.sort_by),
    sort_asc: readFlag(store, k.sort_asc),
    content_plugin: readDistinctList(store, k.content_plugin, CONTENT_PLUGINS, d.content_plugin),
    kind: readKind(store, k.kind),
    extCategory,
    customExts: extCategory === 'custom' ? (store.get(k.customExts) ?? '') : '',
    modified_left: readDate(store, k.modified_left),
    modified_right: readDate(store, k.modified_right),
    size_left: readMegabytes(store, k.size_left),
    size_right: readMegabytes(store, k.size_right),
    load_icons: readFlagDefaultOn(store, k.load_icons),
    path_mode: readChoice(store, k.path_mode, PATH_MODES, d.path_mode),
    wildcard_options: readDistinctList(store, k.wildcard_options, WILDCARD_OPTIONS, d.wildcard_options),
  }
}

export type StoredFileSearchField = keyof typeof FileSearchPrefKeys

/** Writes the stored form of one field as its control changed it (removing the key of a cleared value). */
export function saveFileSearchOption(store: PreferenceStore, options: FileSearchOptions, field: StoredFileSearchField): void {
  const key = FileSearchPrefKeys[field]
  switch (field) {
    case 'case_sensitive':
    case 'sort_asc':
    case 'load_icons':
      writeFlag(store, key, options[field])
      return
    case 'content_plugin':
    case 'wildcard_options':
      store.set(key, JSON.stringify(options[field]))
      return
    case 'kind':
      store.set(key, String(options.kind))
      return
    case 'modified_left':
    case 'modified_right':
      writeDate(store, key, options[field])
      return
    case 'size_left':
    case 'size_right':
      writeMegabytes(store, key, options[field])
      return
    default:
      store.set(key, String(options[field]))
  }
}

/**
 * Choosing an extension category: "custom" reloads the custom text from its key; any other category
 * empties it and removes the key. The category itself is saved.
 */
export function chooseExtCategory(store: PreferenceStore, options: FileSearchOptions, category: ExtCategory): void {
  options.extCategory = category
  store.set(FileSearchPrefKeys.extCategory, category)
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
export function mergePluginSelection(previous: readonly ContentPlugin[], chosen: readonly ContentPlugin[]): ContentPlugin[] {
  const kept = previous.filter((p) => chosen.includes(p))
  for (const p of chosen) if (!kept.includes(p)) kept.push(p)
  return kept
}

export function nextKind(kind: Kind): Kind {
  return ((kind + 1) % 3) as Kind
}
