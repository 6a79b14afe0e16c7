// A result view over its endpoint: its window runs and its export send the same request, built by the view for a
// window. Which endpoint each view asks, where it keeps its display settings, what its export file is called and
// which texts the export shows is its row of `RESULT_PAGES`.
import type { Notify } from '@/frame/notify'
import type { ApiClient } from '@/service/apiClient'
import type { PreferenceStore } from '@/service/preferenceStore'
import type { OfferDownload } from '@/files/offerDownload'
import { exportFileName, exportPagesOf } from '../export/exportResults'
import { useResultExport, type UseResultExportReturn } from '../export/useResultExport'
import { entryParams, HISTORY_VIEWS, type HistoryRecorder, type HistoryView } from '../history/useSearchHistory'
import { resultPage, type PageOptions, type PageRequest, type PageType } from '../resultPages'
import { normalizePage, type ResultRow } from './rows'
import { useResultView, type HeaderSort, type UseResultViewReturn } from './useResultView'

/** The option record of each result view. */
export type ResultViewOptions = { [P in PageType]: PageOptions<P> }

/** What the runs read of every page's record. */
type SearchedRecord = { search_content: string; load_icons: boolean }
type WindowRequest<P extends PageType> = PageRequest<P> & { start: number; end: number }

/** What a result view's state is made over. */
export interface ResultViewDeps {
  store: PreferenceStore
  api: ApiClient
  /** The catalogue lookup. */
  t: (key: string) => string
  notify: Notify
  /** Absent inside another view. */
  history?: HistoryRecorder
  logError?: (...args: unknown[]) => void
  /** Where an export's file goes (the web view's download by default). */
  offerDownload?: OfferDownload
}

export interface UseRequestResultsOptions<P extends PageType> extends ResultViewDeps {
  /** The view's request for the inclusive window from `start` to `end`. */
  request: (start: number, end: number) => WindowRequest<P>
  onRowsShown?: () => void
  initialSort?: HeaderSort | null
}

export interface UseRequestResultsReturn {
  view: UseResultViewReturn<ResultRow>
  /** The export of the whole result set of the search on screen. */
  exporter: UseResultExportReturn
}

/** The runs, the history record and the export of the view `pageType` over its option record. */
export function useRequestResults<P extends PageType>(
  pageType: P,
  options: PageOptions<P>,
  o: UseRequestResultsOptions<P>,
): UseRequestResultsReturn {
  const page = resultPage(pageType)
  const record = options as SearchedRecord
  // A first window that found something is recorded with the history parameters of the view's option table.
  const history = HISTORY_VIEWS[pageType] as unknown as HistoryView<SearchedRecord>
  const send = (body: WindowRequest<P>, signal: AbortSignal) => page.send(o.api, body, { signal })
  const view = useResultView<ResultRow>({
    store: o.store,
    api: o.api,
    keys: page.viewKeys,
    searchText: () => record.search_content,
    fetchPage: async (window, signal) =>
      normalizePage(await send(o.request(window.start, window.end), signal), window.start),
    loadIcons: () => record.load_icons,
    failedText: () => o.t(page.texts.searchFailed),
    notify: o.notify,
    onFirstWindow: (total) => o.history?.record(entryParams(history, record), total),
    onRowsShown: o.onRowsShown,
    initialSort: o.initialSort,
    logError: o.logError,
  })
  const exporter = useResultExport({
    pages: () => exportPagesOf(o.request(0, 0), send),
    total: () => view.run.total.value,
    headers: () => page.texts.exportHeaders.map((key) => o.t(key)),
    filename: (startedAt) => exportFileName(page.exportName, startedAt),
    text: (name) => o.t(page.texts[name]),
    notify: o.notify,
    offer: o.offerDownload,
    logError: o.logError,
  })
  return { view, exporter }
}
