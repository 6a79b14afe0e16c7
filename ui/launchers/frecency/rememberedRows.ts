// Which remembered entries a search shows, and how they go before the service's rows of the desktop's search.
import type { LauncherSearchOptions } from '@/search/options/launcherSearchOptions'
import { launcherMatcher } from './launcherMatch'
import { entryKey, type RememberedEntry } from './rememberedStore'

/** "Opened before": the remembered matches shown above the results of a search text. */
export const OPENED_BEFORE_LIMIT = 5
/** "Recently opened": what an empty search text shows. */
export const RECENTLY_OPENED_LIMIT = 10

/**
 * The remembered entries a search shows, highest-ranked first (`ranked` is in rank order): with a text, those
 * matching it by the launcher's rule, else the highest-ranked of all.
 */
export function rememberedFor(
  ranked: readonly RememberedEntry[],
  options: LauncherSearchOptions,
  limit = options.search_content.trim() === '' ? RECENTLY_OPENED_LIMIT : OPENED_BEFORE_LIMIT,
): RememberedEntry[] {
  if (options.search_content.trim() === '') return ranked.slice(0, limit)
  const matches = launcherMatcher(options)
  const shown: RememberedEntry[] = []
  for (const entry of ranked) {
    if (shown.length >= limit) break
    if (matches(entry)) shown.push(entry)
  }
  return shown
}

export interface MergeableRow {
  server_name: string
  full_path: string
}

/**
 * The remembered matches first, then the service's rows without those already shown, at most `limit`. A remembered
 * entry the service also returned is shown as the service's row (its size and time are current); one it did not is
 * made into a row by `asRow`. The service's rows otherwise stay as it sent them.
 */
export function mergeRemembered<R extends MergeableRow>(
  remembered: readonly RememberedEntry[],
  rows: readonly R[],
  limit: number,
  asRow: (entry: RememberedEntry) => R,
): R[] {
  const serviceRows = new Map(rows.map((row) => [entryKey(row), row]))
  const first = remembered.map((entry) => serviceRows.get(entryKey(entry)) ?? asRow(entry))
  const shown = new Set(remembered.map(entryKey))
  return [...first, ...rows.filter((row) => !shown.has(entryKey(row)))].slice(0, limit)
}
