// The scaffolding around every result view's own state (each page of `RESULT_PAGES`): the store and client it is
// made over, its history and preset buttons, its key order and plugin keys, its texts, focusing the search field
// and the reset. ResultViewLayout.vue draws it; the view brings its options, columns and request.
import { nextTick, shallowRef, type ShallowRef } from 'vue'
import { useFrameStore } from '@/frame/frameContext'
import type { Notify } from '@/frame/notify'
import { useApiClient } from '@/service/apiBase'
import type { ApiClient } from '@/service/apiClient'
import type { PreferenceStore } from '@/service/preferenceStore'
import type { Translate } from '@/frame/i18n'
import type { ContentPlugin } from '../options/fileSearchOptions'
import type { UseResultExportReturn } from '../export/useResultExport'
import type { HistoryEntry } from '../history/historyStore'
import type { JsonRecord } from '../history/records'
import {
  HISTORY_VIEWS,
  historyFields,
  useSearchHistory,
  type HistoryRecorder,
  type UseSearchHistoryReturn,
} from '../history/useSearchHistory'
import { presetFields, presetParams } from '../presets/presetParams'
import type { PresetRecord } from '../presets/presetStore'
import { resultPage, type PageOptions, type PageText, type PageType } from '../resultPages'
import type { ResultKeyHandler } from './resultKeys'
import type { ResultRow } from './rows'
import type { UseResultViewReturn } from './useResultView'

/** What the shell needs of a view's own state. */
export interface ShellView<T> extends UseResultViewReturn<ResultRow> {
  options: T
  exporter: UseResultExportReturn
  setSearchText: (text: string) => void
  /** Sets fields from a history entry or a preset, then searches. */
  setFields: (fields: Partial<T>) => void
  /** Removes the view's keys and rebuilds its record (the shell adds the message and the focus). */
  reset: () => void
  /** Takes what the view's address carries (its query, from "?"), when the view opens. */
  applyOpeningParams?: (query: string) => void
  /** A view with plugins and kinds has keys for them. */
  togglePluginValue?: (plugin: ContentPlugin) => void
  cycleKind?: () => void
}

/** A view whose record its own controls change and save, with an advanced-expression switch (file-name, content). */
export interface OptionSearchView<T, Field, SortColumn> extends ShellView<T> {
  advancedExpression: ShallowRef<boolean>
  /** Any field of the record changed: search from page 1 or show nothing. */
  searchChanged: () => void
  /** A control changed a stored field: save it, then search. */
  changeOption: (field: Field) => void
  setAdvancedExpression: (on: boolean) => void
  setLoadIcons: (on: boolean) => Promise<void>
  /** A header click: the column and its new direction (null when the click cleared it). */
  sortByHeader: (key: SortColumn, direction: 'ascending' | 'descending' | null) => void
}

/** What the shell makes a view over. */
export interface ShellDeps {
  store: PreferenceStore
  api: ApiClient
  notify: Notify
  /** Absent inside another view: nothing is recorded. */
  history?: HistoryRecorder
}

/** The history and preset buttons of a view, as HistoryPresetTools takes them. */
export interface ShellTools {
  history: UseSearchHistoryReturn
  pageType: PageType
  params: () => JsonRecord
  applyHistory: (entry: HistoryEntry) => void
  applyPreset: (preset: PresetRecord) => void
}

/** The search field as the shell focuses it. */
export interface SearchFieldHandle {
  focusAndSelect: () => void
}

export interface UseResultShellOptions<P extends PageType, V extends ShellView<PageOptions<P>>> {
  pageType: P
  /** Makes the view's own state. */
  create: (deps: ShellDeps) => V
  /** The catalogue lookup, of the page's texts (`RESULT_PAGES`) among others. */
  t: Translate
  /** Inside another view: no history is shown or recorded and no opening parameters are read. */
  embedded?: boolean
  /** The page's messages (`showNotice`). */
  notify: Notify
  /** The frame's store and the page's client by default. */
  store?: PreferenceStore
  api?: ApiClient
}

export interface UseResultShellReturn<V> {
  view: V
  /** Which view: its row menu, actions and shortcut group. */
  pageType: PageType
  store: PreferenceStore
  fieldId: string
  /** The page's text of a name (the search field, the Reset message, the standard columns, footer and export). */
  text: (name: PageText) => string
  /** The history and preset buttons; null inside another view. */
  tools: ShellTools | null
  keyOrder: readonly string[]
  ownKeys: Readonly<Record<string, ResultKeyHandler>>
  /** The layout puts its search field here. */
  searchField: ShallowRef<SearchFieldHandle | null>
  focusSearch: () => void
  /** The Reset button, and Escape with nothing open: the view's reset, the message, the focus. */
  resetView: () => void
  /** The view is on screen: its opening parameters are read, then the search field takes the focus. */
  opened: (query: string) => void
}

type PluginView = Pick<ShellView<unknown>, 'togglePluginValue' | 'cycleKind'>

/** The plugin and kind keys of a view that has plugins and kinds. */
function pluginKeys(view: PluginView): Record<string, ResultKeyHandler> {
  const { togglePluginValue: toggle, cycleKind } = view
  if (!toggle || !cycleKind) return {}
  return {
    togglePlugin1: () => (toggle(''), true),
    togglePlugin2: () => (toggle('pinyin'), true),
    togglePlugin3: () => (toggle('pinyin_first_letter'), true),
    cycleKind: () => (cycleKind(), true),
  }
}

export function useResultShell<P extends PageType, V extends ShellView<PageOptions<P>>>(
  options: UseResultShellOptions<P, V>,
): UseResultShellReturn<V> {
  const { pageType, t, embedded = false } = options
  const page = resultPage(pageType)
  const text = (name: PageText) => {
    const key = page.texts[name]
    return key ? t(key) : ''
  }
  const store = options.store ?? useFrameStore()
  const { notify } = options
  const history = embedded ? null : useSearchHistory({ store, pageType })
  const view = options.create({ store, api: options.api ?? useApiClient(), notify, history: history?.recorder })

  const tools: ShellTools | null = history && {
    history,
    pageType,
    params: () => presetParams(pageType, view.options),
    applyHistory: (entry) =>
      view.setFields(historyFields(HISTORY_VIEWS[pageType] as never, entry) as Partial<PageOptions<P>>),
    applyPreset: (preset) => view.setFields(presetFields(pageType, preset.params)),
  }

  const searchField = shallowRef<SearchFieldHandle | null>(null)
  function focusSearch(): void {
    searchField.value?.focusAndSelect()
  }

  function resetView(): void {
    view.reset()
    notify('success', text('reset'))
    focusSearch()
  }

  function opened(query: string): void {
    if (!embedded) view.applyOpeningParams?.(query)
    void nextTick(focusSearch)
  }

  return {
    view,
    pageType,
    store,
    fieldId: page.fieldId,
    text,
    tools,
    keyOrder: page.keyOrder,
    ownKeys: pluginKeys(view),
    searchField,
    focusSearch,
    resetView,
    opened,
  }
}
