// What every result view shares (each page of `RESULT_PAGES`): the run state over the
// single-flight scheduler, the result window, the display settings, the header sort indicator, the selection
// and the rows' icons. A view brings its option record and the request it sends (`fetchPage`).
import { getCurrentScope, onScopeDispose, shallowRef, type ShallowRef } from 'vue'
import type { Notify } from '@/frame/notify'
import { failureText, type ApiClient } from '@/service/apiClient'
import type { PreferenceStore } from '@/service/preferenceStore'
import { useFileIcons } from '@/files/icons/useFileIcons'
import { FONT_SIZE, loadSetting, PAGE_SIZE, ROW_HEIGHT, saveSetting } from '../options/displaySettings'
import { readFlag, writeFlag } from '../options/storedValues'
import { useResultWindow, type UseResultWindowReturn } from '../resultWindow/useResultWindow'
import type { SearchWindow } from '../scheduler/searchScheduler'
import { useSearchRun, type SearchRunPage, type UseSearchRunReturn } from '../scheduler/useSearchRun'
import type { ResultRow } from './rows'

/** Where a view keeps its display settings in the preference store. */
export interface ResultViewKeys {
  pageSelection: string
  pageSize: string
  fontSize: string
  rowHeight: string
}

/** The column and direction the table's header shows as sorted; null shows none. */
export interface HeaderSort {
  key: string
  asc: boolean
}

export interface UseResultViewOptions<Row extends ResultRow> {
  store: PreferenceStore
  api: ApiClient
  keys: ResultViewKeys
  /** The search text as it is now; an empty text shows no rows. */
  searchText: () => string
  /** Sends the view's request for the inclusive window and gives its rows (already made safe) and total. */
  fetchPage: (window: SearchWindow, signal: AbortSignal) => Promise<SearchRunPage<Row>>
  /** Work on a page's rows before they are shown, after the icons. */
  prepareRows?: (rows: Row[], signal: AbortSignal) => Promise<void>
  /** The view's Load Icons switch. */
  loadIcons: () => boolean
  /** The view's catalogue text for a failed search. */
  failedText: () => string
  notify: Notify
  /** Told when a first window found something (search history). */
  onFirstWindow?: (total: number) => void
  /** Told after a reply's rows were shown. */
  onRowsShown?: () => void
  /** The header indicator the view opens with. */
  initialSort?: HeaderSort | null
  logError?: (...args: unknown[]) => void
}

/** The display settings of a view, as its footer shows and changes them. */
export interface ResultDisplay {
  pageSelection: ShallowRef<boolean>
  pageSize: ShallowRef<number>
  fontSize: ShallowRef<number>
  rowHeight: ShallowRef<number>
  setPageSelection: (on: boolean) => void
  setPageSize: (typed: unknown) => void
  setFontSize: (typed: unknown) => void
  setRowHeight: (typed: unknown) => void
}

/** The total and the page, as the pager shows and changes them. */
export interface ResultPager {
  total: Readonly<ShallowRef<number>>
  page: Readonly<ShallowRef<number>>
  goToPage: (page: number) => void
}

export interface UseResultViewReturn<Row extends ResultRow> extends ResultDisplay {
  run: UseSearchRunReturn<Row>
  win: UseResultWindowReturn
  pager: ResultPager
  headerSort: ShallowRef<HeaderSort | null>
  /** The selected row, if it is on screen. */
  selectedRow: () => Row | null
  /** The options changed: search from page 1 with no selection, or show nothing for an empty text. */
  startSearch: () => void
  /** No rows, a total of 0, page 1 (a reset). */
  clearResults: () => void
  /**
   * The Load Icons switch changed (the view has saved it): search again, and fetch or drop the icons of the
   * rows on screen meanwhile.
   */
  reloadIcons: (on: boolean) => Promise<void>
  /** The Load Icons switch changed without a new search: fetch or drop the shown rows' icons. */
  refreshRowIcons: (on: boolean) => Promise<void>
  /** Stops timers, cancels the scheduler and releases icons; also runs when the caller's scope ends. */
  close: () => void
}

export function useResultView<Row extends ResultRow>(options: UseResultViewOptions<Row>): UseResultViewReturn<Row> {
  const { store, keys } = options
  const pageSelection = shallowRef(readFlag(store, keys.pageSelection))
  const pageSize = shallowRef(loadSetting(store, keys.pageSize, PAGE_SIZE))
  const fontSize = shallowRef(loadSetting(store, keys.fontSize, FONT_SIZE))
  const rowHeight = shallowRef(loadSetting(store, keys.rowHeight, ROW_HEIGHT))
  const headerSort = shallowRef<HeaderSort | null>(options.initialSort ?? null)

  const icons = useFileIcons({ api: options.api, enabled: options.loadIcons })

  // The window needs the run's rows and total, the run needs the window's page: tie them late.
  // eslint-disable-next-line prefer-const -- assigned once the window exists, below
  let win!: UseResultWindowReturn
  const run = useSearchRun<Row>({
    searchText: options.searchText,
    windowFor: (given) => {
      const start = given?.start ?? (win.page.value - 1) * pageSize.value
      return { start, end: given?.end ?? start + pageSize.value - 1 }
    },
    fetchPage: options.fetchPage,
    prepareRows: async (rows, signal) => {
      await icons.loadPageIcons(rows)
      await options.prepareRows?.(rows, signal)
    },
    onFirstWindow: options.onFirstWindow,
    onShown: () => {
      win.restoreSelection()
      options.onRowsShown?.()
    },
    showError: (text) => options.notify('error', text),
    errorText: (error) => failureText(error, options.failedText()),
    logError: options.logError,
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

  function startSearch(): void {
    win.resetPosition()
    if (options.searchText() !== '') run.trigger()
    else run.clear()
  }

  function clearResults(): void {
    win.resetPosition()
    run.clear()
  }

  function setPageSelection(on: boolean): void {
    pageSelection.value = on
    writeFlag(store, keys.pageSelection, on)
  }

  function setPageSize(typed: unknown): void {
    pageSize.value = saveSetting(store, keys.pageSize, PAGE_SIZE, typed)
    if (options.searchText() !== '') win.goToPage(1)
    else win.resetPosition()
  }

  function setFontSize(typed: unknown): void {
    fontSize.value = saveSetting(store, keys.fontSize, FONT_SIZE, typed)
  }

  function setRowHeight(typed: unknown): void {
    rowHeight.value = saveSetting(store, keys.rowHeight, ROW_HEIGHT, typed)
  }

  async function refreshIcons(shown: Row[], on: boolean): Promise<void> {
    if (shown.length === 0) return
    await icons.loadRowIcons(shown, on)
    if (run.rows.value === shown) run.rows.value = [...shown]
  }

  async function reloadIcons(on: boolean): Promise<void> {
    const shown = run.rows.value
    startSearch()
    await refreshIcons(shown, on)
  }

  function refreshRowIcons(on: boolean): Promise<void> {
    return refreshIcons(run.rows.value, on)
  }

  function selectedRow(): Row | null {
    const index = win.rowIndex.value
    return index >= 0 ? (run.rows.value[index] ?? null) : null
  }

  let closed = false
  function close(): void {
    if (closed) return
    closed = true
    win.stop()
    run.cancel()
    icons.releaseIcons()
  }
  if (getCurrentScope()) onScopeDispose(close)

  return {
    run,
    win,
    pager: { total: run.total, page: win.page, goToPage: win.goToPage },
    pageSelection,
    pageSize,
    fontSize,
    rowHeight,
    headerSort,
    selectedRow,
    startSearch,
    clearResults,
    setPageSelection,
    setPageSize,
    setFontSize,
    setRowHeight,
    reloadIcons,
    refreshRowIcons,
    close,
  }
}
