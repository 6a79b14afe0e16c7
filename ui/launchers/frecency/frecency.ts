// How much a remembered entry counts now: every use weighs by its age, halving once a week, so that what was
// opened often and lately ranks first. Only the last few use times are kept; the older uses still count, at the
// average weight of the kept ones (the count says how many there were).

/** A use loses half its weight every seven days. */
export const HALF_LIFE_MS = 7 * 24 * 60 * 60 * 1000
/** The use times kept per entry; the count goes on beyond them. */
export const KEPT_USE_TIMES = 10
/** The entries kept in the store; the lowest-ranked go first. */
export const MAX_REMEMBERED = 500

export interface UseRecord {
  /** How many times the entry was opened. */
  count: number
  /** The times of its last uses (milliseconds since 1970), newest first, at most KEPT_USE_TIMES. */
  uses: number[]
}

/** The weight of one use made at `time`, seen at `now`: 1 for a use just made, 0.5 a half-life later. */
export function useWeight(time: number, now: number): number {
  const age = Math.max(0, now - time)
  return Math.pow(0.5, age / HALF_LIFE_MS)
}

/** The entry's rank at `now`: the kept uses' weights, scaled up to the whole count. */
export function frecency(record: UseRecord, now: number): number {
  if (record.uses.length === 0) return 0
  const kept = record.uses.reduce((sum, time) => sum + useWeight(time, now), 0)
  return (kept / record.uses.length) * Math.max(record.count, record.uses.length)
}

/** The record after one more use at `now`. */
export function withUse(record: UseRecord | null, now: number): UseRecord {
  const uses = [now, ...(record?.uses ?? [])].slice(0, KEPT_USE_TIMES)
  return { count: (record?.count ?? 0) + 1, uses }
}

/** Highest rank first; of two with the same rank, the one used last first. */
export function byFrecency<T extends UseRecord>(entries: readonly T[], now: number): T[] {
  return entries
    .map((entry) => ({ entry, rank: frecency(entry, now), last: entry.uses[0] ?? 0 }))
    .sort((a, b) => b.rank - a.rank || b.last - a.last)
    .map(({ entry }) => entry)
}
