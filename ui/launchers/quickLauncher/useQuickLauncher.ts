// The quick launcher's state and behaviour over the shared result-view machinery; QuickLauncherView.vue only
// draws it.
import { reactive } from 'vue'
import {
  mergePluginSelection,
  nextKind,
  togglePlugin,
  type ContentPlugin,
  type Kind,
} from '@/search/options/fileSearchOptions'
import {
  loadLauncherSearchOptions,
  saveLauncherSearchOption,
  type LauncherSearchOptions,
} from '@/search/options/launcherSearchOptions'
import { buildLauncherRequest } from '@/search/options/requestBuilders'
import { removeViewKeys } from '@/search/options/resetKeys'
import { readOpeningText } from '@/search/fileSearch/openingParams'
import { useRequestResults, type ResultViewDeps } from '@/search/resultView/useRequestResults'
import type { ShellView } from '@/search/resultView/useResultShell'

export type UseQuickLauncherOptions = ResultViewDeps

export interface UseQuickLauncherReturn extends ShellView<LauncherSearchOptions> {
  setKind: (kind: Kind) => void
  setPlugins: (chosen: ContentPlugin[]) => void
  togglePluginValue: (plugin: ContentPlugin) => void
  cycleKind: () => void
  setLoadIcons: (on: boolean) => Promise<void>
  /** Removes the view's keys, rebuilds the record from the defaults and shows nothing (the view adds focus and message). */
  reset: () => void
  /** Sets fields from a history entry, then searches. */
  setFields: (fields: Partial<LauncherSearchOptions>) => void
  /** Types and searches the text an opening parameter of the address carries (the desktop's "launch search"). */
  applyOpeningParams: (query: string) => void
}

export function useQuickLauncher(deps: UseQuickLauncherOptions): UseQuickLauncherReturn {
  const { store } = deps
  const options = reactive(loadLauncherSearchOptions(store)) as LauncherSearchOptions

  const { view, exporter } = useRequestResults('quickLauncher', options, {
    ...deps,
    request: (start, end) => buildLauncherRequest(options, start, end),
    initialSort: null,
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

  function setFields(fields: Partial<LauncherSearchOptions>): void {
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
