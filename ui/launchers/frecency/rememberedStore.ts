// What the launchers remember of the user's opens: one preference key holding the whole list, highest-ranked
// first, at most MAX_REMEMBERED entries. The list is read field by field (bad entries dropped, the rest kept;
// nothing throws) and read again before every write, so that two pages of the origin writing in turn keep each
// other's entries. Whether the launchers learn at all is a second key; switching it off keeps the list.
import type { PreferenceStore } from '@/service/preferenceStore'
import { isPlainRecord, isWholeNumber } from '@/search/history/records'
import { byFrecency, KEPT_USE_TIMES, MAX_REMEMBERED, withUse, type UseRecord } from './frecency'

export const REMEMBERED_KEY = 'launcherRememberedOpens'
export const LEARNING_KEY = 'launcherLearnFromOpens'

/** What an open tells of its entry. */
export interface OpenedEntry {
  server_name: string
  full_path: string
  name: string
  folder: boolean
}

export interface RememberedEntry extends OpenedEntry, UseRecord {}

export interface StoreDeps {
  store: PreferenceStore
  now?: () => number
  log?: (...args: unknown[]) => void
}

/** An entry's identity: the same path on another server is another entry. */
export function entryKey(entry: Pick<OpenedEntry, 'server_name' | 'full_path'>): string {
  return JSON.stringify([entry.server_name, entry.full_path])
}

function readUses(value: unknown): number[] | null {
  if (!Array.isArray(value) || value.length === 0) return null
  if (!value.every((time) => isWholeNumber(time) && time >= 0)) return null
  return [...(value as number[])].sort((a, b) => b - a).slice(0, KEPT_USE_TIMES)
}

/** A stored entry as the list keeps it, or null when a field is missing or of the wrong kind. */
function readEntry(value: unknown): RememberedEntry | null {
  if (!isPlainRecord(value)) return null
  const { server_name, full_path, name, folder, count } = value
  if (typeof server_name !== 'string' || typeof full_path !== 'string' || full_path === '') return null
  if (typeof name !== 'string' || typeof folder !== 'boolean') return null
  const uses = readUses(value.uses)
  if (uses === null || !isWholeNumber(count) || count < uses.length) return null
  return { server_name, full_path, name, folder, count, uses }
}

/** The stored list, ranked; an unreadable list or entry is left out with one line in the log. */
export function readRemembered(deps: StoreDeps): RememberedEntry[] {
  const log = deps.log ?? console.warn
  let parsed: unknown
  try {
    parsed = deps.store.getJson<unknown>(REMEMBERED_KEY)
  } catch {
    log('The remembered opens could not be read; the list starts empty.')
    return []
  }
  if (parsed === undefined) return []
  if (!Array.isArray(parsed)) {
    log('The remembered opens are not a list; the list starts empty.')
    return []
  }
  const seen = new Set<string>()
  const entries: RememberedEntry[] = []
  for (const item of parsed) {
    const entry = readEntry(item)
    if (entry === null || seen.has(entryKey(entry))) continue
    seen.add(entryKey(entry))
    entries.push(entry)
  }
  if (entries.length !== parsed.length) log(`${parsed.length - entries.length} remembered opens were left out.`)
  return byFrecency(entries, (deps.now ?? Date.now)()).slice(0, MAX_REMEMBERED)
}

function write(deps: StoreDeps, entries: RememberedEntry[]): RememberedEntry[] {
  const kept = byFrecency(entries, (deps.now ?? Date.now)()).slice(0, MAX_REMEMBERED)
  try {
    deps.store.setJson(
      REMEMBERED_KEY,
      kept.map(({ server_name, full_path, name, folder, count, uses }) => ({
        server_name,
        full_path,
        name,
        folder,
        count,
        uses,
      })),
    )
  } catch (error) {
    ;(deps.log ?? console.warn)('The remembered opens could not be saved:', error)
  }
  return kept
}

export function isLearning(store: PreferenceStore): boolean {
  return store.get(LEARNING_KEY) !== 'false'
}

export function setLearning(store: PreferenceStore, on: boolean): void {
  if (on) store.remove(LEARNING_KEY)
  else store.set(LEARNING_KEY, 'false')
}

/** Counts one open of the entry (its name and folder flag as the open gave them); nothing while learning is off. */
export function recordOpen(deps: StoreDeps, opened: OpenedEntry): RememberedEntry[] {
  const entries = readRemembered(deps)
  if (!isLearning(deps.store)) return entries
  const key = entryKey(opened)
  const previous = entries.find((entry) => entryKey(entry) === key) ?? null
  const others = entries.filter((entry) => entry !== previous)
  const { server_name, full_path, name, folder } = opened
  const updated = { server_name, full_path, name, folder, ...withUse(previous, (deps.now ?? Date.now)()) }
  return write(deps, [updated, ...others])
}

export function forgetEntry(deps: StoreDeps, entry: Pick<OpenedEntry, 'server_name' | 'full_path'>): RememberedEntry[] {
  const key = entryKey(entry)
  return write(
    deps,
    readRemembered(deps).filter((kept) => entryKey(kept) !== key),
  )
}

export function clearRemembered(store: PreferenceStore): void {
  store.remove(REMEMBERED_KEY)
}

/** The server a launcher panel's tile is opened on: the logged-in service itself, as its actions send no proxy. */
export const PANEL_SERVER = 'local'

/** Counts one open of a launcher panel's tile. */
export function recordTileOpen(deps: StoreDeps, item: { path: string; name: string; isFolder: boolean }): void {
  recordOpen(deps, { server_name: PANEL_SERVER, full_path: item.path, name: item.name, folder: item.isFolder })
}
