import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { effectScope, nextTick, shallowRef, type ShallowRef } from 'vue'
import { HitFinder, type FindReply, type FindWorker } from './hitFinder'
import type { SearchHitSource } from './hitPatterns'
import { findHits } from './hitSearch'
import { FOUND_AT_ONCE_CHARS, useFind } from './useFind'

/** The find worker's work in this thread, a task later; a source holding "(a+)+" never answers. */
class InThreadWorker implements FindWorker {
  onmessage: ((event: MessageEvent<FindReply>) => void) | null = null
  postMessage({ id, text, source }: { id: number; text: string; source: string }) {
    if (source.includes('(a+)+')) return
    setTimeout(() => {
      const reply = (data: FindReply) => this.onmessage?.({ data } as MessageEvent<FindReply>)
      findHits(text, source, (batch) => reply({ id, type: 'hits', ...batch }), { batchSize: 2 })
      reply({ id, type: 'done' })
    }, 0)
  }
  terminate() {}
}

let scope: ReturnType<typeof effectScope>
let search: ShallowRef<SearchHitSource | null>
function setUp() {
  search = shallowRef<SearchHitSource | null>({ query: 'quarterly', mode: 'regular' })
  return scope.run(() =>
    useFind({ search, finder: new HitFinder({ limitMs: 1000, createWorker: () => new InThreadWorker() }) }),
  )!
}
beforeEach(() => {
  vi.useFakeTimers()
  scope = effectScope()
})
afterEach(() => {
  scope.stop()
  vi.useRealTimers()
})

const TEXT = 'quarterly one\nquarterly two\nquarterly three\n'

describe('the hits of the search', () => {
  test('open at the first hit, which is scrolled to; steps go round', async () => {
    const find = setUp()
    void find.setText(TEXT)
    await vi.runAllTimersAsync()
    expect([find.count.value, find.current.value, find.reveals.value, find.status.value]).toEqual([3, 0, 1, 'complete'])
    find.previous()
    expect([find.current.value, find.reveals.value]).toEqual([2, 2])
    find.next()
    expect(find.current.value).toBe(0)
  })

  test('a text that grew keeps the current hit and scrolls nowhere, steps taken while it is found included', async () => {
    const find = setUp()
    void find.setText(TEXT.slice(0, 28))
    expect(find.count.value).toBe(2)
    // Longer than what is found at once: the worker finds it, and a step is taken meanwhile.
    void find.setText(`${TEXT.slice(0, 28)}${'-'.repeat(FOUND_AT_ONCE_CHARS)}\n${TEXT.slice(28)}quarterly four`, true)
    find.next()
    expect(find.status.value).toBe('finding')
    await vi.runAllTimersAsync()
    expect([find.count.value, find.current.value, find.reveals.value]).toEqual([4, 1, 2])
  })

  test('a short text with a linear pattern is found at once; a regular expression goes to the worker', async () => {
    const find = setUp()
    void find.setText(TEXT)
    expect([find.count.value, find.current.value, find.status.value]).toEqual([3, 0, 'complete'])
    search.value = { query: 'qu.rterly', mode: 'regex' }
    await nextTick()
    expect(find.status.value).toBe('finding')
    await vi.runAllTimersAsync()
    expect([find.count.value, find.status.value]).toEqual([3, 'complete'])
  })

  test('a new text (not grown) opens at its first hit again', async () => {
    const find = setUp()
    void find.setText(TEXT)
    await vi.runAllTimersAsync()
    find.next()
    void find.setText('a quarterly b', false)
    await vi.runAllTimersAsync()
    expect([find.count.value, find.current.value]).toEqual([1, 0])
  })

  test('a search that runs out of time says so and keeps what it found', async () => {
    const find = setUp()
    search.value = { query: '(a+)+$', mode: 'regex' }
    void find.setText('aaaaaaaaaaaaaaaaaaaaaaaaab')
    await vi.advanceTimersByTimeAsync(1000)
    expect([find.status.value, find.count.value]).toEqual(['timedOut', 0])
  })

  test('a query of unreadable terms only finds nothing and names them', async () => {
    const find = setUp()
    search.value = { query: '[x', mode: 'regex' }
    void find.setText(TEXT)
    await vi.runAllTimersAsync()
    expect([find.count.value, find.status.value, find.unreadable.value]).toEqual([0, 'idle', ['[x']])
  })
})

describe('the find field', () => {
  test('its text replaces the hits of the search; closing it brings them back', async () => {
    const find = setUp()
    void find.setText(TEXT)
    await vi.runAllTimersAsync()
    find.openField()
    // Open but empty: the search's hits stay.
    await vi.runAllTimersAsync()
    expect(find.count.value).toBe(3)
    find.fieldText.value = 'TWO'
    await vi.runAllTimersAsync()
    expect([find.count.value, find.current.value]).toEqual([1, 0])
    expect(find.closeField()).toBe(true)
    await vi.runAllTimersAsync()
    expect([find.count.value, find.fieldText.value]).toEqual([3, ''])
    expect(find.closeField()).toBe(false)
  })

  test('without a search, only the field finds', async () => {
    const find = setUp()
    search.value = null
    void find.setText(TEXT)
    await vi.runAllTimersAsync()
    expect([find.count.value, find.pattern.value]).toEqual([0, null])
    find.openField()
    find.fieldText.value = 'three'
    await vi.runAllTimersAsync()
    expect(find.count.value).toBe(1)
  })
})
