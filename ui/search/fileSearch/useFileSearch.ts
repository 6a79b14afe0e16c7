// The file-name search view's state and behaviour; SearchView.vue only draws it.
import { reactive, shallowRef, type ShallowRef } from 'vue'
import type { ApiClient } from '@/service/apiClient'
import { failureText } from '@/service/apiClient'
import type { PreferenceStore } from '@/service/preferenceStore'
import { useFileIcons } from '@/files/icons/useFileIcons'
import { FONT_SIZE, loadSetting, PAGE_SIZE, ROW_HEIGHT, saveSetting } from '../options/displaySettings'
import type { ExtCategory } from '../options/extCategories'
import { buildSearchRequest } from '../options/requestBuilders'
import { removeViewKeys } from '../options/resetKeys'
import { readFlag, writeFlag } from '../options/storedValues'
import {
  chooseExtCategory,
  loadSearchOptions,
  mergePluginSelection,
  nextKind,
  saveSearchOption,
  SearchViewKeys,
  togglePlugin,
  WILDCARD_OPTIONS,
  type ContentPlugin,
  type SearchOptions,
  type SortKey,
  type StoredSearchField,
  type WildcardOption,
} from '../options/searchOptions'
import { useResultWindow, type UseResultWindowReturn } from '../resultWindow/useResultWindow'
import { useSearchRun, type UseSearchRunReturn } from '../scheduler/useSearchRun'
import { parentPath } from './parentPath'
import { readOpeningParams } from './openingParams'
import { normalizePage, type ResultRow } from './rows'

export type Notify = (kind: 'success' | 'warning' | 'info' | 'error', text: string) => void

/** History parameters of a file-name search (the history button records them with the total). */
export type FileSearchHistoryParams = Pick<
  SearchOptions,
  'mode' | 'search_by' | 'case_sensitive' | 'sort_by' | 'sort_asc' | 'content_plugin' | 'kind' | 'path' | 'path_mode' | 'wildcard_options'
> & { search_content: string }

/** Where search history plugs in: told when a first window found something. */
export interface FileSearchHistory {
  record(params: FileSearchHistoryParams, total: number): void
}

export interface UseFileSearchOptions {
  store: PreferenceStore
  api: ApiClient
  t: (key: string) => string
  notify: Notify
  history?: FileSearchHistory
  logError?: (...args: unknown[]) => void
}

export interface HeaderSort {
  key: SortKey
  asc: boolean
}

export interface UseFileSearchReturn {
  options: SearchOptions
  advancedExpression: ShallowRef<boolean>
  pageSelection: ShallowRef<boolean>
  pageSize: ShallowRef<number>
  fontSize: ShallowRef<number>
  rowHeight: ShallowRef<number>
  headerSort: ShallowRef<HeaderSort>
  run: UseSearchRunReturn<ResultRow>
  win: UseResultWindowReturn
  /** The selected row, if it is on screen. */
  selectedRow: () => ResultRow | null
  /** Any field of the record changed: save `kindPref`, then search from page 1 or show nothing. */
  searchChanged: () => void
  /** A control changed a stored field: save it, then search. */
  changeOption: (field: StoredSearchField) => void
  /** Saves a field again without searching (a size field losing the focus). */
  saveOption: (field: StoredSearchField) => void
  setExtCategory: (category: ExtCategory) => void
  setCustomExts: (text: string) => void
  setPlugins: (chosen: ContentPlugin[]) => void
  togglePluginValue: (plugin: ContentPlugin) => void
  cycleKind: () => void
  setWildcardOptions: (chosen: WildcardOption[]) => void
  setAllWildcardOptions: (all: boolean) => void
  setSize: (field: 'size_left' | 'size_right', value: number | null | undefined) => void
  setLoadIcons: (on: boolean) => Promise<void>
  setAdvancedExpression: (on: boolean) => void
  setPageSelection: (on: boolean) => void
  setPageSize: (typed: unknown) => void
  setFontSize: (typed: unknown) => void
  setRowHeight: (typed: unknown) => void
  /** A header click: the column, and its direction (none when the click cleared it, which counts as ascending). */
  sortByHeader: (key: SortKey, direction: 'ascending' | 'descending' | null) => void
  goUp: () => void
  setPath: (path: string) => void
  /** Removes the view's keys and rebuilds the record from the defaults (the view adds focus and message). */
  reset: () => void
  applyOpeningParams: (query: string) => void
  /**
   * Sets fields from outside the view (a history entry, a preset): the stored keys stay as they are,
   * except `wildcardOptions` when the list is given; then searches.
   */
  setFields: (fields: Partial<SearchOptions>) => void
  /** The view closes: stop timers, cancel the scheduler, release icons. */
  close: () => void
}

export function useFileSearch(deps: UseFileSearchOptions): UseFileSearchReturn {
  const { store, api, t } = deps
  const options = reactive(loadSearchOptions(store)) as SearchOptions
  const advancedExpression = shallowRef(readFlag(store, SearchViewKeys.advancedExpression))
  const pageSelection = shallowRef(readFlag(store, SearchViewKeys.pageSelection))
  const pageSize = shallowRef(loadSetting(store, SearchViewKeys.pageSize, PAGE_SIZE))
  const fontSize = shallowRef(loadSetting(store, SearchViewKeys.fontSize, FONT_SIZE))
  const rowHeight = shallowRef(loadSetting(store, SearchViewKeys.rowHeight, ROW_HEIGHT))
  const headerSort = shallowRef<HeaderSort>({ key: options.sort_by, asc: options.sort_asc })

  const icons = useFileIcons({ api, enabled: () => options.load_icons })

  // The window needs the run's rows and total, the run needs the window's page: tie them late.
  // eslint-disable-next-line prefer-const -- assigned once the window exists, below
  let win!: UseResultWindowReturn
  const run = useSearchRun<ResultRow>({
    searchText: () => options.search_content,
    windowFor: (given) => {
      const start = given?.start ?? (win.page.value - 1) * pageSize.value
      return { start, end: given?.end ?? start + pageSize.value - 1 }
    },
    async fetchPage(window, signal) {
      const body = buildSearchRequest(options, window.start, window.end, { advancedExpression: advancedExpression.value })
      try {
        return normalizePage(await api.search(body, { signal }), window.start)
      } catch (error) {
        const text = failureText(error, t('search.searchFailed'))
        throw text === null ? error : Object.assign(new Error(text), { cause: error })
      }
    },
    prepareRows: async (rows) => {
      await icons.loadPageIcons(rows)
    },
    onFirstWindow: (total) => deps.history?.record(historyParams(), total),
    onShown: () => win.restoreSelection(),
    showError: (text) => deps.notify('error', text),
    failedText: () => t('search.searchFailed'),
    logError: deps.logError,
  })
  win = useResultWindow({
    total: run.total,
    rowCount: () => run.rows.value.length,
    pageSize,
    pageSelection,
    fetch: (window) => run.trigger(window),
    wheelMode: 'immediate',
    windowEnd: 'pageSize',
  })

  function historyParams(): FileSearchHistoryParams {
    return {
      search_content: options.search_content,
      mode: options.mode,
      search_by: options.search_by,
      case_sensitive: options.case_sensitive,
      sort_by: options.sort_by,
      sort_asc: options.sort_asc,
      content_plugin: [...options.content_plugin],
      kind: options.kind,
      path: options.path,
      path_mode: options.path_mode,
      wildcard_options: [...options.wildcard_options],
    }
  }

  function searchChanged(): void {
    saveSearchOption(store, options, 'kind')
    win.resetPosition()
    if (options.search_content !== '') run.trigger()
    else run.clear()
  }

  function changeOption(field: StoredSearchField): void {
    saveSearchOption(store, options, field)
    searchChanged()
  }

  function saveOption(field: StoredSearchField): void {
    saveSearchOption(store, options, field)
  }

  function setExtCategory(category: ExtCategory): void {
    chooseExtCategory(store, options, category)
    searchChanged()
  }

  function setCustomExts(text: string): void {
    options.customExts = text
    if (options.extCategory === 'custom') saveSearchOption(store, options, 'customExts')
    searchChanged()
  }

  function setPlugins(chosen: ContentPlugin[]): void {
    options.content_plugin = mergePluginSelection(options.content_plugin, chosen)
    changeOption('content_plugin')
  }

  function togglePluginValue(plugin: ContentPlugin): void {
    options.content_plugin = togglePlugin(options.content_plugin, plugin)
    changeOption('content_plugin')
  }

  function cycleKind(): void {
    options.kind = nextKind(options.kind)
    changeOption('kind')
  }

  function setWildcardOptions(chosen: WildcardOption[]): void {
    options.wildcard_options = [...new Set(chosen.filter((o) => WILDCARD_OPTIONS.includes(o)))]
    changeOption('wildcard_options')
  }

  function setAllWildcardOptions(all: boolean): void {
    setWildcardOptions(all ? [...WILDCARD_OPTIONS] : [])
  }

  function setSize(field: 'size_left' | 'size_right', value: number | null | undefined): void {
    options[field] = value === undefined || value === null || !Number.isFinite(value) ? null : Math.max(0, value)
    changeOption(field)
  }

  async function setLoadIcons(on: boolean): Promise<void> {
    options.load_icons = on
    saveSearchOption(store, options, 'load_icons')
    const shown = run.rows.value
    searchChanged()
    if (shown.length > 0) {
      await icons.loadRowIcons(shown, on)
      if (run.rows.value === shown) run.rows.value = [...shown]
    }
  }

  function setAdvancedExpression(on: boolean): void {
    advancedExpression.value = on
    writeFlag(store, SearchViewKeys.advancedExpression, on)
  }

  function setPageSelection(on: boolean): void {
    pageSelection.value = on
    writeFlag(store, SearchViewKeys.pageSelection, on)
  }

  function setPageSize(typed: unknown): void {
    pageSize.value = saveSetting(store, SearchViewKeys.pageSize, PAGE_SIZE, typed)
    if (options.search_content !== '') win.goToPage(1)
    else win.resetPosition()
  }

  function setFontSize(typed: unknown): void {
    fontSize.value = saveSetting(store, SearchViewKeys.fontSize, FONT_SIZE, typed)
  }

  function setRowHeight(typed: unknown): void {
    rowHeight.value = saveSetting(store, SearchViewKeys.rowHeight, ROW_HEIGHT, typed)
  }

  function sortByHeader(key: SortKey, direction: 'ascending' | 'descending' | null): void {
    const asc = direction !== 'descending'
    headerSort.value = { key, asc }
    options.sort_by = key
    options.sort_asc = asc
    saveSearchOption(store, options, 'sort_by')
    saveSearchOption(store, options, 'sort_asc')
    searchChanged()
  }

  function setPath(path: string): void {
    options.path = path
    searchChanged()
  }

  function goUp(): void {
    if (options.path === '') return
    setPath(parentPath(options.path))
  }

  function reset(): void {
    removeViewKeys(store, 'search')
    Object.assign(options, loadSearchOptions(store))
    advancedExpression.value = false
    pageSelection.value = false
    headerSort.value = { key: options.sort_by, asc: options.sort_asc }
    searchChanged()
  }

  function applyOpeningParams(query: string): void {
    const fields = readOpeningParams(query)
    if (Object.keys(fields).length === 0) return
    Object.assign(options, fields)
    searchChanged()
  }

  function setFields(fields: Partial<SearchOptions>): void {
    Object.assign(options, fields)
    if (fields.wildcard_options) saveSearchOption(store, options, 'wildcard_options')
    searchChanged()
  }

  function selectedRow(): ResultRow | null {
    const index = win.rowIndex.value
    return index >= 0 ? (run.rows.value[index] ?? null) : null
  }

  function close(): void {
    win.stop()
    run.cancel()
    icons.releaseIcons()
  }

  return {
    options,
    advancedExpression,
    pageSelection,
    pageSize,
    fontSize,
    rowHeight,
    headerSort,
    run,
    win,
    selectedRow,
    searchChanged,
    changeOption,
    saveOption,
    setExtCategory,
    setCustomExts,
    setPlugins,
    togglePluginValue,
    cycleKind,
    setWildcardOptions,
    setAllWildcardOptions,
    setSize,
    setLoadIcons,
    setAdvancedExpression,
    setPageSelection,
    setPageSize,
    setFontSize,
    setRowHeight,
    sortByHeader,
    goUp,
    setPath,
    reset,
    applyOpeningParams,
    setFields,
    close,
  }
}
