// A result view over its endpoint: its window runs and its export send the same request, built by the view for a
// window. Which endpoint each view asks, where it keeps its display settings and what its export file is called
// is one table.
import type { Notify } from '@/frame/notify'
import type { ApiClient } from '@/service/apiClient'
import type { PreferenceStore } from '@/service/preferenceStore'
import type { ContentSearchRequest, QuickLauncherRequest, SearchRequest } from '@/service/types'
import type { OfferDownload } from '@/files/offerDownload'
import { ContentViewKeys, type ContentSearchOptions } from '../options/contentSearchOptions'
import { FileSearchViewKeys, type FileSearchOptions } from '../options/fileSearchOptions'
import { LauncherViewKeys, type LauncherSearchOptions } from '../options/launcherSearchOptions'
import { EXPORT_HEADER_KEYS, exportFileName, exportPagesOf } from '../export/exportResults'
import { useResultExport, type UseResultExportReturn } from '../export/useResultExport'
import { entryParams, HISTORY_VIEWS, type HistoryRecorder, type HistoryView } from '../history/useSearchHistory'
import type { PageType } from '../presets/presetStore'
import { normalizePage, type ResultRow } from './rows'
import { useResultView, type HeaderSort, type ResultViewKeys, type UseResultViewReturn } from './useResultView'

interface Endpoint<Body> {
  keys: ResultViewKeys
  send: (api: ApiClient, body: Body, signal: AbortSignal) => ReturnType<ApiClient['search']>
  /** The export's file name before its time stamp. */
  exportName: string
}

const ENDPOINTS: {
  search: Endpoint<SearchRequest>
  contentSearch: Endpoint<ContentSearchRequest>
  quickLauncher: Endpoint<QuickLauncherRequest>
} = {
  search: {
    keys: FileSearchViewKeys,
    send: (api, body, signal) => api.search(body, { signal }),
    exportName: 'search_results',
  },
  contentSearch: {
    keys: ContentViewKeys,
    send: (api, body, signal) => api.contentSearch(body, { signal }),
    exportName: 'content_search_results',
  },
  quickLauncher: {
    keys: LauncherViewKeys,
    send: (api, body, signal) => api.quickLauncher(body, { signal }),
    exportName: 'quick_launcher_results',
  },
}

type RequestWindow = { start: number; end: number }
type BodyOf<P extends PageType> =
  (typeof ENDPOINTS)[P] extends Endpoint<infer Body extends RequestWindow> ? Body : never

/** The option record of each result view. */
export interface ResultViewOptions {
  search: FileSearchOptions
  contentSearch: ContentSearchOptions
  quickLauncher: LauncherSearchOptions
}

/** What a result view's state is made over. */
export interface ResultViewDeps {
  store: PreferenceStore
  api: ApiClient
  /** The catalogue lookup (the quick launcher's own table). */
  t: (key: string) => string
  notify: Notify
  /** Absent inside another view. */
  history?: HistoryRecorder
  logError?: (...args: unknown[]) => void
  /** Where an export's file goes (the web view's download by default). */
  offerDownload?: OfferDownload
}

export interface UseRequestResultsOptions<P extends PageType> extends Omit<ResultViewDeps, 't'> {
  /** The view's request for the inclusive window from `start` to `end`. */
  request: (start: number, end: number) => BodyOf<P>
  failedText: () => string
  onRowsShown?: () => void
  initialSort?: HeaderSort | null
  /** The export's messages ("exportSuccess", "exportFailed") and six headers, by key. */
  exportText: (key: string) => string
  exportHeaderKeys?: readonly string[]
}

export interface UseRequestResultsReturn {
  view: UseResultViewReturn<ResultRow>
  /** The export of the whole result set of the search on screen. */
  exporter: UseResultExportReturn
}

/** The runs, the history record and the export of the view `pageType` over its option record. */
export function useRequestResults<P extends PageType>(
  pageType: P,
  record: ResultViewOptions[P],
  o: UseRequestResultsOptions<P>,
): UseRequestResultsReturn {
  // A first window that found something is recorded with the history parameters of the view's option table.
  const history = HISTORY_VIEWS[pageType] as unknown as HistoryView<ResultViewOptions[P]>
  const endpoint = ENDPOINTS[pageType] as unknown as Endpoint<BodyOf<P>>
  const send = (body: BodyOf<P>, signal: AbortSignal) => endpoint.send(o.api, body, signal)
  const view = useResultView<ResultRow>({
    store: o.store,
    api: o.api,
    keys: endpoint.keys,
    searchText: () => record.search_content,
    fetchPage: async (window, signal) =>
      normalizePage(await send(o.request(window.start, window.end), signal), window.start),
    loadIcons: () => record.load_icons,
    failedText: o.failedText,
    notify: o.notify,
    onFirstWindow: (total) => o.history?.record(entryParams(history, record), total),
    onRowsShown: o.onRowsShown,
    initialSort: o.initialSort,
    logError: o.logError,
  })
  const exporter = useResultExport({
    pages: () => exportPagesOf(o.request(0, 0), send),
    total: () => view.run.total.value,
    headers: () => (o.exportHeaderKeys ?? EXPORT_HEADER_KEYS).map((key) => o.exportText(key)),
    filename: (startedAt) => exportFileName(endpoint.exportName, startedAt),
    text: o.exportText,
    notify: o.notify,
    offer: o.offerDownload,
    logError: o.logError,
  })
  return { view, exporter }
}
