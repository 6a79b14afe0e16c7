// The content search view's state and behaviour over the shared result-view machinery: its option record, the
// Score column rule, header sorts mapped onto the file condition, and keeping the condition the file-condition
// dialog built. ContentSearchView.vue only draws it.
import { reactive, shallowRef, type ShallowRef } from 'vue'
import type { SearchRequest } from '@/service/types'
import {
  ContentViewKeys,
  loadContentSearchOptions,
  saveContentSearchOption,
  setLinear as applyLinear,
  type ContentSearchOptions,
  type ContentSortKey,
} from '../options/contentSearchOptions'
import type { SortKey } from '../options/fileSearchOptions'
import { buildContentSearchRequest } from '../options/requestBuilders'
import { removeViewKeys } from '../options/resetKeys'
import { readFlag, writeFlag } from '../options/storedValues'
import type { ResultRow } from '../resultView/rows'
import { useRequestResults, type ResultViewDeps } from '../resultView/useRequestResults'
import type { OptionSearchView } from '../resultView/useResultShell'
import type { EmbeddedSearchFailure } from '../fileSearch/embeddedSearch'
import { defaultFileCondition } from './fileCondition'

export type UseContentSearchOptions = ResultViewDeps

/** A field of the record that its control saves. */
export type ContentOptionField = Parameters<typeof saveContentSearchOption>[2]

/** The columns a header click sorts through the file condition. */
export const CONDITION_SORT_COLUMNS: readonly SortKey[] = ['name', 'full_path', 'size', 'modified']

export interface UseContentSearchReturn extends OptionSearchView<ContentSearchOptions, ContentOptionField, string> {
  /** Whether the Score column is shown. */
  scoreShown: ShallowRef<boolean>
  setLinear: (on: boolean) => void
  setSortBy: (sortBy: ContentSortKey) => void
  /** Keeps the condition the file-condition dialog built; gives whether it was kept. */
  saveFileCondition: (condition: SearchRequest) => boolean
  /** The dialog built no condition: says why. */
  fileConditionFailed: (failure: EmbeddedSearchFailure) => void
  /** Removes the view's keys and rebuilds the record (the view adds focus and message). */
  reset: () => void
  /** Sets fields from outside (a history entry, a preset) without saving them, then searches. */
  setFields: (fields: Partial<ContentSearchOptions>) => void
}

function rowsCarryScore(rows: readonly ResultRow[]): boolean {
  return rows.some((row) => typeof row.score === 'number' && Number.isFinite(row.score) && row.score !== 0)
}

export function useContentSearch(deps: UseContentSearchOptions): UseContentSearchReturn {
  const { store, t } = deps
  const options = reactive(loadContentSearchOptions(store)) as ContentSearchOptions
  const advancedExpression = shallowRef(readFlag(store, ContentViewKeys.advancedExpression))
  // The Score column follows the sort and the rows each run shows.
  const scoreShown = shallowRef(options.sort_by === 'score')
  function updateScoreShown() {
    scoreShown.value = options.sort_by === 'score' || rowsCarryScore(view.run.rows.value)
  }

  const { view, exporter } = useRequestResults('contentSearch', options, {
    ...deps,
    request: (start, end) =>
      buildContentSearchRequest(options, start, end, { advancedExpression: advancedExpression.value }),
    onRowsShown: () => updateScoreShown(),
  })

  function searchChanged(): void {
    view.startSearch()
    // An empty text shows no rows at once; a search works the column out when its rows are shown.
    if (options.search_content === '') updateScoreShown()
  }

  function setSearchText(text: string): void {
    options.search_content = text
    searchChanged()
  }

  function changeOption(field: ContentOptionField): void {
    saveContentSearchOption(store, options, field)
    if (field === 'sort_by') updateScoreShown()
    searchChanged()
  }

  function setLinear(on: boolean): void {
    applyLinear(store, options, on)
    searchChanged()
  }

  function setSortBy(sortBy: ContentSortKey): void {
    options.sort_by = sortBy
    if (sortBy !== 'file') view.headerSort.value = null
    changeOption('sort_by')
  }

  function setAdvancedExpression(on: boolean): void {
    advancedExpression.value = on
    writeFlag(store, ContentViewKeys.advancedExpression, on)
    if (options.search_content !== '') searchChanged()
  }

  async function setLoadIcons(on: boolean): Promise<void> {
    options.load_icons = on
    saveContentSearchOption(store, options, 'load_icons')
    await view.reloadIcons(on)
  }

  function setCondition(condition: SearchRequest): void {
    options.file_search_condition = condition
    saveContentSearchOption(store, options, 'file_search_condition')
  }

  function sortByHeader(key: string, direction: 'ascending' | 'descending' | null): void {
    if (key === 'score') {
      const asc = direction === 'ascending'
      options.sort_by = 'score'
      options.sort_asc = asc
      saveContentSearchOption(store, options, 'sort_by')
      saveContentSearchOption(store, options, 'sort_asc')
      view.headerSort.value = null
      updateScoreShown()
      searchChanged()
      return
    }
    if (!(CONDITION_SORT_COLUMNS as readonly string[]).includes(key)) return
    const asc = direction !== 'descending'
    const current = options.file_search_condition
    setCondition(current ? { ...current, sort_by: key, sort_asc: asc } : defaultFileCondition(key as SortKey, asc))
    options.sort_by = 'file'
    saveContentSearchOption(store, options, 'sort_by')
    view.headerSort.value = { key, asc }
    updateScoreShown()
    searchChanged()
  }

  function saveFileCondition(condition: SearchRequest): boolean {
    const previous = options.file_search_condition
    try {
      setCondition(condition)
    } catch (error) {
      deps.logError?.('Saving the file search condition failed:', error)
      options.file_search_condition = previous
      deps.notify('error', t('contentSearch.failedToSaveFileSearchCondition'))
      return false
    }
    deps.notify('success', t('contentSearch.fileSearchConditionSaved'))
    searchChanged()
    return true
  }

  function fileConditionFailed(failure: EmbeddedSearchFailure): void {
    if (failure.kind === 'viewMissing') {
      deps.notify('error', t('contentSearch.searchFormNotAvailable'))
    } else if (failure.kind === 'noOptions') {
      deps.notify('error', t('contentSearch.unableToGetSearchFormData'))
    } else {
      deps.logError?.('Saving the file search condition failed:', failure.error)
      deps.notify('error', t('contentSearch.failedToSaveFileSearchCondition'))
    }
  }

  function reset(): void {
    removeViewKeys(store, 'contentSearch')
    Object.assign(options, loadContentSearchOptions(store))
    advancedExpression.value = false
    view.headerSort.value = null
    view.clearResults()
    scoreShown.value = false
  }

  function setFields(fields: Partial<ContentSearchOptions>): void {
    Object.assign(options, fields)
    updateScoreShown()
    searchChanged()
  }

  return {
    ...view,
    scoreShown,
    options,
    exporter,
    advancedExpression,
    setSearchText,
    searchChanged,
    changeOption,
    setLinear,
    setSortBy,
    setAdvancedExpression,
    setLoadIcons,
    sortByHeader,
    saveFileCondition,
    fileConditionFailed,
    reset,
    setFields,
  }
}
