import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { WireLauncherGroup } from '@/service/types'
import { createBoardWriter } from './boardWriter'

const boardNamed = (name: string): WireLauncherGroup[] => [{ name, items: [] }]

/** A service whose every write takes `ms` and fails for boards named in `failing`. */
function setup(ms = 100, failing: string[] = []) {
  const sent: string[] = []
  const stored: string[] = []
  let inFlight = 0
  let maxInFlight = 0
  const failures: unknown[] = []
  const writer = createBoardWriter({
    send: async (groups) => {
      const name = groups[0]!.name
      sent.push(name)
      inFlight++
      maxInFlight = Math.max(maxInFlight, inFlight)
      await new Promise((resolve) => setTimeout(resolve, ms))
      inFlight--
      if (failing.includes(name)) throw new Error(`refused ${name}`)
      stored.push(name)
    },
    onFailure: (error) => failures.push(error),
  })
  return { writer, sent, stored, failures, maxInFlight: () => maxInFlight }
}

describe('board writes', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('sends one board at a time and, of those that waited, only the newest', async () => {
    const s = setup()
    const results = ['1', '2', '3', '4'].map((name) => s.writer.write(boardNamed(name)))
    expect(s.writer.busy).toBe(true)
    await vi.advanceTimersByTimeAsync(100)
    expect(s.sent).toEqual(['1', '4'])
    await vi.advanceTimersByTimeAsync(100)
    expect(s.stored).toEqual(['1', '4'])
    expect(s.maxInFlight()).toBe(1)
    // every caller learns that its board, or a newer one, was written
    expect(await Promise.all(results)).toEqual([true, true, true, true])
    expect(s.writer.busy).toBe(false)
  })

  it('a change during a slow write leaves the newest board stored last', async () => {
    const s = setup(5000)
    void s.writer.write(boardNamed('old'))
    await vi.advanceTimersByTimeAsync(10)
    void s.writer.write(boardNamed('new'))
    await vi.advanceTimersByTimeAsync(20000)
    expect(s.stored).toEqual(['old', 'new'])
  })

  it('reports a failed write and sends the next change in full', async () => {
    const s = setup(10, ['bad'])
    const failed = s.writer.write(boardNamed('bad'))
    await vi.advanceTimersByTimeAsync(10)
    expect(await failed).toBe(false)
    expect(s.failures).toHaveLength(1)
    const next = s.writer.write(boardNamed('good'))
    await vi.advanceTimersByTimeAsync(10)
    expect(await next).toBe(true)
    expect(s.stored).toEqual(['good'])
  })

  it('a waiting board that was replaced shares the outcome of the write that carried the newer one', async () => {
    const s = setup(10, ['c'])
    const a = s.writer.write(boardNamed('a'))
    const b = s.writer.write(boardNamed('b'))
    const c = s.writer.write(boardNamed('c'))
    await vi.advanceTimersByTimeAsync(30)
    expect(await Promise.all([a, b, c])).toEqual([true, false, false])
    expect(s.sent).toEqual(['a', 'c'])
  })
})
