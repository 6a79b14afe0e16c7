import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { byFrecency, frecency, HALF_LIFE_MS, KEPT_USE_TIMES, useWeight, withUse, type UseRecord } from './frecency'

const DAY = 24 * 60 * 60 * 1000
const NOW = Date.UTC(2026, 0, 5, 9, 0, 0)

/** An entry used at these ages (days before now), by the rule's own recording. */
function usedAt(ages: number[], start = NOW): UseRecord {
  let record: UseRecord | null = null
  for (const age of [...ages].sort((a, b) => b - a)) {
    vi.setSystemTime(start - age * DAY)
    record = withUse(record, Date.now())
  }
  vi.setSystemTime(start)
  return record ?? { count: 0, uses: [] }
}

describe('the frecency rule', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(NOW)
  })
  afterEach(() => vi.useRealTimers())

  it('halves a use each half-life', () => {
    expect(HALF_LIFE_MS).toBe(7 * DAY)
    expect(useWeight(NOW, NOW)).toBe(1)
    expect(useWeight(NOW - HALF_LIFE_MS, NOW)).toBeCloseTo(0.5, 12)
    expect(useWeight(NOW - 2 * HALF_LIFE_MS, NOW)).toBeCloseTo(0.25, 12)
    // a clock set back does not make a use weigh more than one made now
    expect(useWeight(NOW + DAY, NOW)).toBe(1)
  })

  // Each case: entries by name with the ages (in days) of their uses; the order the rule gives.
  it.each([
    ['more uses of the same age rank higher', { a: [1], b: [1, 1, 1], c: [1, 1] }, ['b', 'c', 'a']],
    ['of one use each, the latest ranks first', { old: [20], new: [0], mid: [7] }, ['new', 'mid', 'old']],
    ['three uses a month ago lose to one today', { often: [30, 31, 32], today: [0] }, ['today', 'often']],
    ['three uses this week beat one today', { often: [1, 2, 3], today: [0] }, ['often', 'today']],
    ['a tie in rank goes to the one used last', { x: [2, 0], y: [0, 2] }, ['x', 'y']],
  ])('%s', (_name, uses: Record<string, number[]>, order) => {
    const entries = Object.entries(uses).map(([name, ages]) => ({ name, ...usedAt(ages) }))
    expect(byFrecency(entries, Date.now()).map((entry) => entry.name)).toEqual(order)
  })

  it('keeps the last use times and counts every use', () => {
    const record = usedAt(Array.from({ length: KEPT_USE_TIMES + 5 }, (_, i) => i))
    expect(record.count).toBe(KEPT_USE_TIMES + 5)
    expect(record.uses).toHaveLength(KEPT_USE_TIMES)
    expect(record.uses[0]).toBe(NOW)
    // uses beyond the kept times still count, at the kept times' average weight
    const kept = { count: KEPT_USE_TIMES, uses: record.uses }
    expect(frecency(record, NOW)).toBeCloseTo((frecency(kept, NOW) * (KEPT_USE_TIMES + 5)) / KEPT_USE_TIMES, 9)
  })

  it('ranks an entry lower as time passes without use', () => {
    const record = usedAt([0, 0])
    const today = frecency(record, Date.now())
    vi.advanceTimersByTime(HALF_LIFE_MS)
    expect(frecency(record, Date.now())).toBeCloseTo(today / 2, 9)
  })
})
