// The file-name search view's state and behaviour over the shared result-view machinery; FileSearchView.vue
// only draws it.
import { reactive, shallowRef } from 'vue'
import { parentPath } from '@/files/paths'
import type { ExtCategory } from '../options/extCategories'
import { buildSearchRequest } from '../options/requestBuilders'
import { removeViewKeys } from '../options/resetKeys'
import { readFlag, writeFlag } from '../options/storedValues'
import { clampDate, clampMegabytes } from '../options/valueRanges'
import {
  chooseExtCategory,
  loadFileSearchOptions,
  mergePluginSelection,
  nextKind,
  saveFileSearchOption,
  FileSearchViewKeys,
  togglePlugin,
  WILDCARD_OPTIONS,
  type ContentPlugin,
  type FileSearchOptions,
  type SortKey,
  type StoredFileSearchField,
  type WildcardOption,
} from '../options/fileSearchOptions'
import { useRequestResults, type ResultViewDeps } from '../resultView/useRequestResults'
import type { OptionSearchView } from '../resultView/useResultShell'
import { readOpeningParams } from './openingParams'

export type UseFileSearchOptions = ResultViewDeps

export interface UseFileSearchReturn extends OptionSearchView<FileSearchOptions, StoredFileSearchField, SortKey> {
  /** Saves a field again without searching (a size field losing the focus). */
  saveOption: (field: StoredFileSearchField) => void
  setExtCategory: (category: ExtCategory) => void
  setCustomExts: (text: string) => void
  setPlugins: (chosen: ContentPlugin[]) => void
  togglePluginValue: (plugin: ContentPlugin) => void
  cycleKind: () => void
  setWildcardOptions: (chosen: WildcardOption[]) => void
  setAllWildcardOptions: (all: boolean) => void
  setSize: (field: 'size_left' | 'size_right', value: number | null | undefined) => void
  /** A picked or typed date, moved into the range the service takes. */
  setDate: (field: 'modified_left' | 'modified_right', value: unknown) => void
  goUp: () => void
  setPath: (path: string) => void
  /** Removes the view's keys and rebuilds the record from the defaults (the view adds focus and message). */
  reset: () => void
  applyOpeningParams: (query: string) => void
  /**
   * Sets fields from outside the view (a history entry, a preset): the stored keys stay as they are,
   * except `wildcardOptions` when the list is given; then searches.
   */
  setFields: (fields: Partial<FileSearchOptions>) => void
}

/** What the Advanced Options section reads and changes. */
export type FileSearchControls = Pick<
  UseFileSearchReturn,
  | 'options'
  | 'advancedExpression'
  | 'changeOption'
  | 'saveOption'
  | 'setExtCategory'
  | 'setCustomExts'
  | 'setPlugins'
  | 'setWildcardOptions'
  | 'setAllWildcardOptions'
  | 'setSize'
  | 'setDate'
  | 'setLoadIcons'
  | 'setAdvancedExpression'
>

export function useFileSearch(deps: UseFileSearchOptions): UseFileSearchReturn {
  const { store } = deps
  const options = reactive(loadFileSearchOptions(store)) as FileSearchOptions
  const advancedExpression = shallowRef(readFlag(store, FileSearchViewKeys.advancedExpression))

  const { view, exporter } = useRequestResults('search', options, {
    ...deps,
    request: (start, end) => buildSearchRequest(options, start, end, { advancedExpression: advancedExpression.value }),
    initialSort: { key: options.sort_by, asc: options.sort_asc },
  })

  // Any change of the record saves `kindPref` first.
  function searchChanged(): void {
    saveFileSearchOption(store, options, 'kind')
    view.startSearch()
  }

  function setSearchText(text: string): void {
    options.search_content = text
    searchChanged()
  }

  function changeOption(field: StoredFileSearchField): void {
    saveFileSearchOption(store, options, field)
    searchChanged()
  }

  function saveOption(field: StoredFileSearchField): void {
    saveFileSearchOption(store, options, field)
  }

  function setExtCategory(category: ExtCategory): void {
    chooseExtCategory(store, options, category)
    searchChanged()
  }

  function setCustomExts(text: string): void {
    options.customExts = text
    if (options.extCategory === 'custom') saveFileSearchOption(store, options, 'customExts')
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
    options[field] = clampMegabytes(value)
    changeOption(field)
  }

  function setDate(field: 'modified_left' | 'modified_right', value: unknown): void {
    options[field] = clampDate(value instanceof Date ? value : null)
    changeOption(field)
  }

  async function setLoadIcons(on: boolean): Promise<void> {
    options.load_icons = on
    saveFileSearchOption(store, options, 'load_icons')
    saveFileSearchOption(store, options, 'kind')
    await view.reloadIcons(on)
  }

  function setAdvancedExpression(on: boolean): void {
    advancedExpression.value = on
    writeFlag(store, FileSearchViewKeys.advancedExpression, on)
  }

  function sortByHeader(key: SortKey, direction: 'ascending' | 'descending' | null): void {
    const asc = direction !== 'descending'
    view.headerSort.value = { key, asc }
    options.sort_by = key
    options.sort_asc = asc
    saveFileSearchOption(store, options, 'sort_by')
    saveFileSearchOption(store, options, 'sort_asc')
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
    Object.assign(options, loadFileSearchOptions(store))
    advancedExpression.value = false
    view.pageSelection.value = false
    view.headerSort.value = { key: options.sort_by, asc: options.sort_asc }
    searchChanged()
  }

  function applyOpeningParams(query: string): void {
    const fields = readOpeningParams(query)
    if (Object.keys(fields).length === 0) return
    Object.assign(options, fields)
    searchChanged()
  }

  function setFields(fields: Partial<FileSearchOptions>): void {
    Object.assign(options, fields)
    if (fields.sort_by !== undefined || fields.sort_asc !== undefined)
      view.headerSort.value = { key: options.sort_by, asc: options.sort_asc }
    if (fields.wildcard_options) saveFileSearchOption(store, options, 'wildcard_options')
    searchChanged()
  }

  return {
    ...view,
    options,
    exporter,
    advancedExpression,
    searchChanged,
    setSearchText,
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
    setDate,
    setLoadIcons,
    setAdvancedExpression,
    sortByHeader,
    goUp,
    setPath,
    reset,
    applyOpeningParams,
    setFields,
  }
}
