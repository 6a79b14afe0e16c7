// A result view's history: the store read when the view opens, the recorder its search runs report to, and
// what applying an entry sets in the view's option record. A record still waiting when the view closes is
// dropped.
import { getCurrentScope, onScopeDispose } from 'vue'
import type { PreferenceStore } from '@/service/preferenceStore'
import { historyFieldNames, historyFieldsOf, historyParamsOf, type OptionTable } from '../options/optionFields'
import { perPage, type PageOptions, type PageType } from '../resultPages'
import { createHistoryStore, HISTORY_KEYS, type HistoryEntry, type HistoryStore } from './historyStore'
import type { JsonRecord } from './records'

/** What a view's search runs call when a first window found something. */
export interface HistoryRecorder {
  record(params: { search_content: string }, total: number): void
}

export interface HistoryView<T> {
  /** The history parameters an entry of the view carries. */
  fields: readonly (keyof T & string)[]
  /** The parameters of a record as an entry keeps them (lists copied). */
  params: (options: T) => Partial<T>
  /** The fields an entry's parameters set: those it holds, each read against its domain (out of it, the default). */
  read: (params: JsonRecord) => Partial<T>
}

function historyView<T>(table: OptionTable<T>): HistoryView<T> {
  return {
    fields: historyFieldNames(table),
    params: (options) => historyParamsOf(table, options),
    read: (params) => historyFieldsOf(table, params),
  }
}

/** Each view's history parameters, the fields its table marks as kept by history. */
export const HISTORY_VIEWS = perPage((page) => historyView(page.fields) as unknown) as {
  [P in PageType]: HistoryView<PageOptions<P>>
}

/** The parameters a view's search records: its text and its history parameters. */
export function entryParams<T extends { search_content: string }>(view: HistoryView<T>, options: T) {
  return { search_content: options.search_content, ...view.params(options) }
}

/**
 * The fields an entry sets in a view's record: its search text, and each history parameter the entry holds
 * (lists copied). Fields the entry does not hold keep their values.
 */
export function historyFields<T extends { search_content: string }>(
  view: HistoryView<T>,
  entry: HistoryEntry,
): Partial<T> {
  return { ...view.read(entry.params), search_content: entry.search_content } as Partial<T>
}

export interface UseSearchHistoryOptions {
  store: PreferenceStore
  pageType: PageType
  logError?: (...args: unknown[]) => void
}

export interface UseSearchHistoryReturn extends HistoryStore {
  recorder: HistoryRecorder
}

export function useSearchHistory(options: UseSearchHistoryOptions): UseSearchHistoryReturn {
  const history = createHistoryStore({
    store: options.store,
    key: HISTORY_KEYS[options.pageType],
    logError: options.logError,
  })
  history.loadHistory()
  if (getCurrentScope()) onScopeDispose(history.cancelScheduledAdd)
  return {
    ...history,
    recorder: {
      record({ search_content, ...params }, total) {
        history.scheduleAdd(search_content, params, total)
      },
    },
  }
}
