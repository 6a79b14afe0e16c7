import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { HitFinder, type FindReply, type FindWorker } from './hitFinder'
import { findHits, HitList, type HitBatch } from './hitSearch'

/** A worker run in this thread: it answers with `script`'s replies, each after its delay (never, for null). */
class ScriptedWorker implements FindWorker {
  onmessage: ((event: MessageEvent<FindReply>) => void) | null = null
  terminated = false
  received: { id: number; text: string; source: string }[] = []

  constructor(private readonly script: (id: number) => [number, FindReply][]) {}

  postMessage(message: { id: number; text: string; source: string }) {
    this.received.push(message)
    for (const [delay, reply] of this.script(message.id))
      setTimeout(() => {
        if (!this.terminated) this.onmessage?.({ data: reply } as MessageEvent<FindReply>)
      }, delay)
  }

  terminate() {
    this.terminated = true
  }
}

const batch = (id: number, ...starts: number[]): FindReply => ({
  id,
  type: 'hits',
  starts: Uint32Array.from(starts),
  ends: Uint32Array.from(starts, (s) => s + 1),
})

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('the time limit', () => {
  test('a search still working at its limit is stopped, its worker ended, with the hits that came', async () => {
    const workers: ScriptedWorker[] = []
    const finder = new HitFinder({
      limitMs: 3000,
      createWorker: () => {
        const worker = new ScriptedWorker((id) => [
          [10, batch(id, 1, 5)],
          [2000, batch(id, 9)],
          // The rest would come long after the limit.
          [60000, { id, type: 'done' }],
        ])
        workers.push(worker)
        return worker
      },
    })
    const found: number[] = []
    const outcome = finder.find('text', '(a+)+$', (b: HitBatch) => found.push(...b.starts))
    await vi.advanceTimersByTimeAsync(3000)
    await expect(outcome).resolves.toEqual({ kind: 'timedOut' })
    expect(found).toEqual([1, 5, 9])
    expect(workers[0].terminated).toBe(true)
    // The next search gets a new worker.
    void finder.find('text', 'x', () => {})
    expect(workers).toHaveLength(2)
  })

  test('a search done within its limit is complete and keeps its worker', async () => {
    const worker = new ScriptedWorker((id) => [
      [5, batch(id, 2)],
      [6, { id, type: 'done' }],
    ])
    const finder = new HitFinder({ limitMs: 100, createWorker: () => worker })
    const outcome = finder.find('text', 'e', () => {})
    await vi.advanceTimersByTimeAsync(200)
    await expect(outcome).resolves.toEqual({ kind: 'complete' })
    expect(worker.terminated).toBe(false)
  })

  test('a new search cancels the one under way; late replies of the old one are dropped', async () => {
    const worker = new ScriptedWorker((id) => [
      [id === 1 ? 50 : 5, batch(id, id * 10)],
      [id === 1 ? 60 : 6, { id, type: 'done' }],
    ])
    const created: ScriptedWorker[] = []
    const finder = new HitFinder({
      createWorker: () => {
        created.push(worker)
        return worker
      },
    })
    const first: number[] = []
    const second: number[] = []
    const old = finder.find('a', 'x', (b) => first.push(...b.starts))
    worker.terminated = false
    const next = finder.find('b', 'y', (b) => second.push(...b.starts))
    worker.terminated = false
    await vi.advanceTimersByTimeAsync(100)
    await expect(old).resolves.toEqual({ kind: 'cancelled' })
    await expect(next).resolves.toEqual({ kind: 'complete' })
    expect([first, second]).toEqual([[], [20]])
  })

  test('a pattern the worker refuses fails with its message', async () => {
    const finder = new HitFinder({
      createWorker: () =>
        new ScriptedWorker((id) => [[1, { id, type: 'error', message: 'Invalid regular expression' }]]),
    })
    const outcome = finder.find('a', '[', () => {})
    await vi.advanceTimersByTimeAsync(5)
    await expect(outcome).resolves.toEqual({ kind: 'failed', message: 'Invalid regular expression' })
  })
})

describe('finding in a text', () => {
  test('hits come in a small first batch, then batches of a fixed size, then the rest, in text order, empty matches skipped', () => {
    const batches: number[][] = []
    findHits('ab ab ab ab ab ab', 'ab|x*', (b) => batches.push([...b.starts]), {
      firstBatch: 1,
      batchSize: 2,
      now: () => 0,
    })
    expect(batches).toEqual([[0], [3, 6], [9, 12], [15]])
  })

  test('hits found a while ago are handed on before the next one, so a match that never ends loses none', () => {
    let clock = 0
    const batches: number[][] = []
    // Every look at the clock finds 10 ms more: the second hit after a batch is 16 ms or more after it.
    findHits('a a a a', 'a', (b) => batches.push([...b.starts]), { firstBatch: 4096, now: () => (clock += 10) })
    expect(batches).toEqual([
      [0, 2],
      [4, 6],
    ])
  })

  test('an empty match next to a surrogate pair steps over the whole character', () => {
    const found: number[] = []
    findHits('😀x😀x', 'x|', (b) => found.push(...b.starts))
    expect(found).toEqual([2, 5])
  })

  test('the hit list grows and is searched by offset', () => {
    const list = new HitList()
    for (let i = 0; i < 100; i++) list.add(Uint32Array.of(i * 10), Uint32Array.of(i * 10 + 3))
    expect(list.count).toBe(100)
    expect([list.start(42), list.end(42)]).toEqual([420, 423])
    expect(list.firstEndingAfter(423)).toBe(43)
    expect(list.firstEndingAfter(422)).toBe(42)
    expect(list.firstStartingFrom(421)).toBe(43)
    expect(list.firstEndingAfter(5000)).toBe(100)
  })
})
