import { shallowRef, type Ref, type ShallowRef } from 'vue'
import { wasAborted } from '@/service/apiClient'
import { SearchScheduler, type SearchWindow } from './searchScheduler'

export interface SearchRunPage<Row> {
  rows: Row[]
  total: number
}

export interface UseSearchRunOptions<Row> {
  /** The search text as it is when the run starts. */
  searchText: () => string
  /** The window of a run: the given one, or the current page. */
  windowFor: (window?: SearchWindow) => SearchWindow
  /** Builds the request from the current options and sends it; rejects with the text to show. */
  fetchPage: (window: SearchWindow, signal: AbortSignal) => Promise<SearchRunPage<Row>>
  /** Work on the rows before they are shown (icons); runs inside the run. */
  prepareRows?: (rows: Row[], signal: AbortSignal) => Promise<void>
  /** Called when the first window of a search found something. */
  onFirstWindow?: (total: number) => void
  /** Called after rows and total were replaced (restoring the selection). */
  onShown?: () => void
  /** Shows a transient error message. */
  showError: (text: string) => void
  /** The text shown for a failed run. */
  errorText: (error: unknown) => string | null
  logError?: (...args: unknown[]) => void
}

export interface UseSearchRunReturn<Row> {
  rows: ShallowRef<Row[]>
  total: ShallowRef<number>
  loading: ShallowRef<boolean>
  pendingSearch: Ref<boolean>
  scheduler: SearchScheduler
  /** Searches the current page, or the given window. */
  trigger: (window?: SearchWindow) => void
  /** The search text became empty: no rows, a total of 0, and any reply under way is dropped. */
  clear: () => void
  /** Aborts the run under way and drops the waiting one; nothing is reported. */
  cancel: () => void
}

/** The run protocol shared by every result view, on top of its own single-flight scheduler. */
export function useSearchRun<Row>(options: UseSearchRunOptions<Row>): UseSearchRunReturn<Row> {
  const rows = shallowRef<Row[]>([])
  const total = shallowRef(0)
  const loading = shallowRef(false)
  const pendingSearch = shallowRef(false)
  let runCounter = 0

  async function run(signal: AbortSignal, given?: SearchWindow): Promise<void> {
    const runNumber = ++runCounter
    const isCurrent = () => runNumber === runCounter && !signal.aborted
    if (options.searchText() === '') {
      rows.value = []
      total.value = 0
      loading.value = false
      return
    }
    loading.value = true
    try {
      const window = options.windowFor(given)
      const page = await options.fetchPage(window, signal)
      if (!isCurrent() || pendingSearch.value) return
      if ((given === undefined || given.start === 0) && page.total > 0 && options.searchText() !== '') {
        options.onFirstWindow?.(page.total)
      }
      if (options.prepareRows) {
        await options.prepareRows(page.rows, signal)
        if (!isCurrent() || pendingSearch.value) return
      }
      rows.value = page.rows
      total.value = page.total
      options.onShown?.()
    } catch (error) {
      if (wasAborted(error, signal)) return
      const text = isCurrent() ? options.errorText(error) : null
      if (text !== null) options.showError(text)
      throw error
    } finally {
      if (runNumber === runCounter && !pendingSearch.value) loading.value = false
    }
  }

  const scheduler = new SearchScheduler(run, { pendingSearchRef: pendingSearch, logError: options.logError })

  return {
    rows,
    total,
    loading,
    pendingSearch,
    scheduler,
    trigger: (window) => scheduler.triggerSearch(window),
    clear() {
      runCounter++
      rows.value = []
      total.value = 0
      loading.value = false
    },
    cancel() {
      runCounter++
      scheduler.cancelSearch()
      loading.value = false
    },
  }
}
