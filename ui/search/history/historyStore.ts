// One result view's search history: the searches that found something and that the user let stand for a
// second, newest first, at most 50, kept in the preference store under the view's own key.
import { shallowRef, type ShallowRef } from 'vue'
import { debounce } from '@/frame/debounce'
import type { PreferenceStore } from '@/service/preferenceStore'
import { perPage } from '../resultPages'
import { copyJson, generateId, isPlainRecord, isWholeNumber, type JsonRecord } from './records'

export interface HistoryEntry {
  id: string
  search_content: string
  params: JsonRecord
  result_count: number
  timestamp: number
}

/** The preference key of each result page's list. */
export const HISTORY_KEYS = perPage((page) => page.historyKey)

export const MAX_HISTORY = 50
/** How long a search has to stand before it is recorded. */
export const HISTORY_DELAY_MS = 1000

export interface HistoryStoreOptions {
  store: PreferenceStore
  key: string
  now?: () => number
  random?: () => number
  logError?: (...args: unknown[]) => void
}

export interface HistoryStore {
  histories: ShallowRef<HistoryEntry[]>
  loadHistory: () => void
  /** Cancels any record still waiting and records this one 1000 ms later. */
  scheduleAdd: (searchContent: string, params: JsonRecord, resultCount: number) => void
  cancelScheduledAdd: () => void
  deleteHistory: (id: string) => void
  clearHistory: () => void
}

/** A stored entry as the list keeps it, or null when a field is missing or of the wrong kind. */
function readEntry(value: unknown): HistoryEntry | null {
  if (!isPlainRecord(value)) return null
  const { id, search_content, params, result_count, timestamp } = value
  if (typeof id !== 'string' || typeof search_content !== 'string' || search_content.trim() === '') return null
  if (!isWholeNumber(result_count) || result_count <= 0 || !isWholeNumber(timestamp)) return null
  const paramsCopy = copyJson(params)
  if (!isPlainRecord(paramsCopy)) return null
  return { id, search_content, params: paramsCopy, result_count, timestamp }
}

export function createHistoryStore(options: HistoryStoreOptions): HistoryStore {
  const { store, key } = options
  const now = options.now ?? Date.now
  const logError = options.logError ?? console.error
  const histories = shallowRef<HistoryEntry[]>([])

  function loadHistory(): void {
    let parsed: unknown
    try {
      parsed = store.getJson<unknown>(key)
    } catch (error) {
      logError('Failed to load search history:', error)
      histories.value = []
      return
    }
    if (parsed === undefined) {
      histories.value = []
      return
    }
    if (!Array.isArray(parsed)) {
      logError('Failed to load search history:', new TypeError('the stored history is not a list'))
      histories.value = []
      return
    }
    const seen = new Set<string>()
    const entries: HistoryEntry[] = []
    for (const item of parsed) {
      const entry = readEntry(item)
      if (entry && !seen.has(entry.search_content) && entries.length < MAX_HISTORY) {
        seen.add(entry.search_content)
        entries.push(entry)
      }
    }
    if (entries.length !== parsed.length) {
      logError(
        'Failed to load search history:',
        new TypeError(`${parsed.length - entries.length} stored entries left out`),
      )
    }
    histories.value = entries
  }

  /** Saves the list; on failure the list in memory stays as it is and the failure is logged. */
  function save(list: HistoryEntry[]): void {
    histories.value = list
    try {
      store.setJson(key, list)
    } catch (error) {
      logError('Failed to save search history:', error)
    }
  }

  function add(searchContent: string, params: JsonRecord, resultCount: number): void {
    const text = searchContent.trim()
    if (text === '') return
    const time = now()
    const entry: HistoryEntry = {
      id: generateId(time, options.random),
      search_content: text,
      params: (copyJson(params) as JsonRecord | undefined) ?? {},
      result_count: resultCount,
      timestamp: time,
    }
    save([entry, ...histories.value.filter((e) => e.search_content !== text)].slice(0, MAX_HISTORY))
  }

  const addLater = debounce(add, HISTORY_DELAY_MS)

  function scheduleAdd(searchContent: string, params: JsonRecord, resultCount: number): void {
    addLater(searchContent, copyJson(params) as JsonRecord, resultCount)
  }

  return {
    histories,
    loadHistory,
    scheduleAdd,
    cancelScheduledAdd: addLater.cancel,
    deleteHistory: (id) => save(histories.value.filter((e) => e.id !== id)),
    clearHistory: () => save([]),
  }
}
