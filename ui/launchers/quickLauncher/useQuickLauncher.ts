// The quick launcher's state and behaviour over the shared result-view machinery; QuickLauncherView.vue only
// draws it.
import { reactive } from 'vue'
import type { MessageKey } from '@/frame/i18n'
import type { Notify } from '@/frame/notify'
import type { ApiClient } from '@/service/apiClient'
import type { PreferenceStore } from '@/service/preferenceStore'
import { mergePluginSelection, nextKind, togglePlugin, type ContentPlugin, type Kind } from '@/search/options/fileSearchOptions'
import {
  LauncherViewKeys,
  loadLauncherSearchOptions,
  saveLauncherSearchOption,
  type LauncherSearchOptions,
} from '@/search/options/launcherSearchOptions'
import { buildLauncherRequest } from '@/search/options/requestBuilders'
import { removeViewKeys } from '@/search/options/resetKeys'
import { readOpeningText } from '@/search/fileSearch/openingParams'
import { entryParams, HISTORY_VIEWS } from '@/search/history/useSearchHistory'
import { normalizePage, type ResultRow } from '@/search/resultView/rows'
import { useResultView, type UseResultViewReturn } from '@/search/resultView/useResultView'
import type { OfferDownload } from '@/files/offerDownload'
import { exportFileName, exportPagesOf } from '@/search/export/exportResults'
import { useResultExport, type UseResultExportReturn } from '@/search/export/useResultExport'

/** History parameters of a launcher search (the history button records them with the text and the total). */
export interface LauncherHistoryParams {
  search_content: string
  kind: Kind
  content_plugin: ContentPlugin[]
}

export interface LauncherHistory {
  record(params: LauncherHistoryParams, total: number): void
}

export interface UseQuickLauncherOptions {
  store: PreferenceStore
  api: ApiClient
  t: (key: MessageKey) => string
  notify: Notify
  history?: LauncherHistory
  logError?: (...args: unknown[]) => void
  /** Where an export's file goes (the web view's download by default). */
  offerDownload?: OfferDownload
}

/** The launcher's own texts of the export's six headers, in column order. */
export const LAUNCHER_EXPORT_HEADER_KEYS: readonly MessageKey[] = [
  'launcher.quick.name',
  'launcher.quick.server',
  'launcher.quick.extension',
  'launcher.quick.fullPath',
  'launcher.quick.size',
  'launcher.quick.modified',
]

export interface UseQuickLauncherReturn extends UseResultViewReturn<ResultRow> {
  options: LauncherSearchOptions
  /** The export of the whole result set of the search on screen. */
  exporter: UseResultExportReturn
  setSearchText: (text: string) => void
  setKind: (kind: Kind) => void
  setPlugins: (chosen: ContentPlugin[]) => void
  togglePluginValue: (plugin: ContentPlugin) => void
  cycleKind: () => void
  setLoadIcons: (on: boolean) => Promise<void>
  /** Removes the view's keys, rebuilds the record from the defaults and shows nothing (the view adds focus and message). */
  reset: () => void
  /** Sets fields from a history entry or a preset, then searches. */
  setFields: (fields: Partial<LauncherHistoryParams>) => void
  /** Types and searches the text an opening parameter of the address carries (the desktop's "launch search"). */
  applyOpeningParams: (query: string) => void
}

export function useQuickLauncher(deps: UseQuickLauncherOptions): UseQuickLauncherReturn {
  const { store, api, t } = deps
  const options = reactive(loadLauncherSearchOptions(store)) as LauncherSearchOptions

  const view = useResultView<ResultRow>({
    store,
    api,
    keys: LauncherViewKeys,
    searchText: () => options.search_content,
    async fetchPage(window, signal) {
      const body = buildLauncherRequest(options, window.start, window.end)
      return normalizePage(await api.quickLauncher(body, { signal }), window.start)
    },
    loadIcons: () => options.load_icons,
    failedText: () => t('launcher.quick.searchFailed'),
    notify: deps.notify,
    onFirstWindow: (total) =>
      deps.history?.record(entryParams(HISTORY_VIEWS.quickLauncher, options) as LauncherHistoryParams, total),
    initialSort: null,
    logError: deps.logError,
  })

  const exporter = useResultExport({
    pages: () => exportPagesOf(buildLauncherRequest(options, 0, 0), (body, signal) => api.quickLauncher(body, { signal })),
    total: () => view.run.total.value,
    headers: () => LAUNCHER_EXPORT_HEADER_KEYS.map((key) => t(key)),
    filename: (startedAt) => exportFileName('quick_launcher_results', startedAt),
    text: (key) => t(`launcher.quick.${key}`),
    notify: deps.notify,
    offer: deps.offerDownload,
    logError: deps.logError,
  })

  /** Text, plugins or kind changed: save the kind, then search from page 1 or show nothing. */
  function searchChanged(): void {
    saveLauncherSearchOption(store, options, 'kind')
    view.startSearch()
  }

  function setSearchText(text: string): void {
    options.search_content = text
    searchChanged()
  }

  function setKind(kind: Kind): void {
    options.kind = kind
    searchChanged()
  }

  function setPlugins(chosen: ContentPlugin[]): void {
    options.content_plugin = mergePluginSelection(options.content_plugin, chosen)
    saveLauncherSearchOption(store, options, 'content_plugin')
    searchChanged()
  }

  function togglePluginValue(plugin: ContentPlugin): void {
    options.content_plugin = togglePlugin(options.content_plugin, plugin)
    saveLauncherSearchOption(store, options, 'content_plugin')
    searchChanged()
  }

  function cycleKind(): void {
    setKind(nextKind(options.kind))
  }

  // Icons only: no new search; the rows on screen get or lose their icons.
  async function setLoadIcons(on: boolean): Promise<void> {
    options.load_icons = on
    saveLauncherSearchOption(store, options, 'load_icons')
    await view.refreshRowIcons(on)
  }

  function reset(): void {
    removeViewKeys(store, 'quickLauncher')
    Object.assign(options, loadLauncherSearchOptions(store))
    view.clearResults()
  }

  function setFields(fields: Partial<LauncherHistoryParams>): void {
    Object.assign(options, fields)
    searchChanged()
  }

  function applyOpeningParams(query: string): void {
    const text = readOpeningText(query)
    if (text) setSearchText(text)
  }

  return {
    ...view,
    options,
    exporter,
    applyOpeningParams,
    setSearchText,
    setKind,
    setPlugins,
    togglePluginValue,
    cycleKind,
    setLoadIcons,
    reset,
    setFields,
  }
}
