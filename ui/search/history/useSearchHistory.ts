// A result view's history: the store read when the view opens, the recorder its search runs report to, and
// applying an entry onto the view's option record. A record still waiting when the view closes is dropped.
import { getCurrentScope, onScopeDispose } from 'vue'
import type { PreferenceStore } from '@/service/preferenceStore'
import { createHistoryStore, type HistoryEntry, type HistoryStore } from './historyStore'
import { matchingFields, type JsonRecord } from './records'

/** What a view's search runs call when a first window found something. */
export interface HistoryRecorder<P extends { search_content: string }> {
  record(params: P, total: number): void
}

export interface UseSearchHistoryOptions {
  store: PreferenceStore
  key: string
  logError?: (...args: unknown[]) => void
}

export interface UseSearchHistoryReturn extends HistoryStore {
  recorder: HistoryRecorder<{ search_content: string }>
}

export function useSearchHistory(options: UseSearchHistoryOptions): UseSearchHistoryReturn {
  const history = createHistoryStore(options)
  history.loadHistory()
  if (getCurrentScope()) onScopeDispose(history.cancelScheduledAdd)
  return {
    ...history,
    recorder: {
      record({ search_content, ...params }, total) {
        history.scheduleAdd(search_content, params as JsonRecord, total)
      },
    },
  }
}

/**
 * The fields an entry sets in a view's record: its search text, then each of its parameters that names a field
 * of the record and holds a value of that field's kind (lists copied). Fields not in the entry are left out.
 */
export function historyFields<T extends { search_content: string }>(record: T, entry: HistoryEntry): Partial<T> {
  return { ...matchingFields(record, entry.params), search_content: entry.search_content } as Partial<T>
}
