// The "Recent Servers" of the add-server dialog: servers added before, newest first, kept in the preference
// store across logouts and base addresses. An entry never holds a password, neither in memory nor stored.
import type { PreferenceStore } from '@/service/preferenceStore'
import { DEFAULT_PROTOCOL } from '@/service/types'

export const SERVER_HISTORY_KEY = 'serverHistory'
export const SERVER_HISTORY_LIMIT = 20

export interface ServerHistoryEntry {
  id: string
  name: string
  base_url: string
  protocol: number
  username: string
  timestamp: number
}

/** What an added server gives the history; a `password` member, if the caller's record has one, is not read. */
export interface ServerHistorySource {
  name: string
  base_url: string
  protocol?: number
  username?: string
}

export interface ServerHistoryDeps {
  now?: () => number
  random?: () => number
  logError?: (prefix: string, error: unknown) => void
}

/** The creation time in milliseconds, "_", and nine base-36 characters. */
export function historyId(now: number, random: () => number = Math.random): string {
  let suffix = ''
  while (suffix.length < 9) suffix += random().toString(36).slice(2)
  return `${now}_${suffix.slice(0, 9)}`
}

const isText = (value: unknown): value is string => typeof value === 'string'

/** One stored entry with exactly the members of an entry; null when it is not one. */
function entryOf(value: unknown): ServerHistoryEntry | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null
  const v = value as Record<string, unknown>
  if (!isText(v.name) || !isText(v.base_url) || v.name === '' || v.base_url === '') return null
  return {
    id: isText(v.id) ? v.id : '',
    name: v.name,
    base_url: v.base_url,
    protocol: typeof v.protocol === 'number' && Number.isInteger(v.protocol) ? v.protocol : DEFAULT_PROTOCOL,
    username: isText(v.username) ? v.username : '',
    timestamp: typeof v.timestamp === 'number' ? v.timestamp : 0,
  }
}

/** The stored history; an unreadable one counts as empty (and is logged), entries that are not entries are skipped. */
export function readServerHistory(store: PreferenceStore, deps: ServerHistoryDeps = {}): ServerHistoryEntry[] {
  try {
    const stored = store.getJson<unknown>(SERVER_HISTORY_KEY)
    if (stored === undefined) return []
    if (!Array.isArray(stored)) throw new TypeError('the stored history is not a list')
    return stored
      .map(entryOf)
      .filter((e): e is ServerHistoryEntry => e !== null)
      .slice(0, SERVER_HISTORY_LIMIT)
  } catch (error) {
    deps.logError?.('Failed to load server history:', error)
    return []
  }
}

export function saveServerHistory(
  store: PreferenceStore,
  history: readonly ServerHistoryEntry[],
  deps: ServerHistoryDeps = {},
): void {
  try {
    // Written member by member, so that nothing else a caller's record carries reaches the store.
    store.setJson(
      SERVER_HISTORY_KEY,
      history.map((e) => entryOf(e)).filter((e) => e !== null),
    )
  } catch (error) {
    deps.logError?.('Failed to save server history:', error)
  }
}

/**
 * The history with `source` first: an entry of the same name and base address is replaced, the list is cut
 * to its limit. A source without name or base address leaves the history as it is.
 */
export function withServer(
  history: readonly ServerHistoryEntry[],
  source: ServerHistorySource,
  deps: ServerHistoryDeps = {},
): ServerHistoryEntry[] {
  if (source.name === '' || source.base_url === '') return [...history]
  const now = (deps.now ?? Date.now)()
  const entry: ServerHistoryEntry = {
    id: historyId(now, deps.random),
    name: source.name,
    base_url: source.base_url,
    protocol: source.protocol ?? DEFAULT_PROTOCOL,
    username: source.username ?? '',
    timestamp: now,
  }
  const others = history.filter((e) => !(e.name === entry.name && e.base_url === entry.base_url))
  return [entry, ...others].slice(0, SERVER_HISTORY_LIMIT)
}

/** Adds every source in order (the last one added ends first) and stores the result. */
export function recordServers(
  store: PreferenceStore,
  sources: readonly ServerHistorySource[],
  deps: ServerHistoryDeps = {},
): ServerHistoryEntry[] {
  let history = readServerHistory(store, deps)
  for (const source of sources) history = withServer(history, source, deps)
  saveServerHistory(store, history, deps)
  return history
}
