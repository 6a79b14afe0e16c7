// A result view's history: the store read when the view opens, the recorder its search runs report to, and
// what applying an entry sets in the view's option record. A record still waiting when the view closes is
// dropped.
import { getCurrentScope, onScopeDispose } from 'vue'
import type { PreferenceStore } from '@/service/preferenceStore'
import type { ContentSearchOptions } from '../options/contentSearchOptions'
import type { FileSearchOptions } from '../options/fileSearchOptions'
import type { LauncherSearchOptions } from '../options/launcherSearchOptions'
import { contentSearchPresetFields, fileSearchPresetFields, launcherPresetFields } from '../presets/presetParams'
import type { PageType } from '../presets/presetStore'
import { createHistoryStore, HISTORY_KEYS, type HistoryEntry, type HistoryStore } from './historyStore'
import type { JsonRecord } from './records'

/** What a view's search runs call when a first window found something. */
export interface HistoryRecorder {
  record(params: { search_content: string }, total: number): void
}

interface HistoryView<T> {
  /** The history parameters an entry of the view carries. */
  fields: readonly (keyof T & string)[]
  /** The parameters read against their domains (the preset rules: out of its domain, a field takes its default). */
  read: (params: JsonRecord) => Partial<T>
}

export const HISTORY_VIEWS: {
  search: HistoryView<FileSearchOptions>
  contentSearch: HistoryView<ContentSearchOptions>
  quickLauncher: HistoryView<LauncherSearchOptions>
} = {
  search: {
    fields: ['mode', 'search_by', 'case_sensitive', 'sort_by', 'sort_asc', 'content_plugin', 'kind', 'path', 'path_mode', 'wildcard_options'],
    read: fileSearchPresetFields,
  },
  contentSearch: {
    fields: ['mode', 'linear', 'fuzzy_distance', 'sort_by', 'sort_asc', 'snippet', 'snippet_radius'],
    read: contentSearchPresetFields,
  },
  quickLauncher: { fields: ['kind', 'content_plugin'], read: launcherPresetFields },
}

/**
 * The fields an entry sets in a view's record: its search text, and each history parameter the entry holds
 * (lists copied). Fields the entry does not hold keep their values.
 */
export function historyFields<T extends { search_content: string }>(view: HistoryView<T>, entry: HistoryEntry): Partial<T> {
  const valid = view.read(entry.params) as Record<string, unknown>
  const out: Record<string, unknown> = { search_content: entry.search_content }
  for (const key of view.fields) {
    if (Object.prototype.hasOwnProperty.call(entry.params, key)) out[key] = valid[key]
  }
  return out as Partial<T>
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
  const history = createHistoryStore({ store: options.store, key: HISTORY_KEYS[options.pageType], logError: options.logError })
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
