import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { debounce } from './debounce'

describe('debounce', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('runs once, a delay after the last request, with its arguments', async () => {
    const run = vi.fn()
    const later = debounce(run, 300)
    later('a')
    await vi.advanceTimersByTimeAsync(200)
    later('b')
    await vi.advanceTimersByTimeAsync(299)
    expect(run).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(run.mock.calls).toEqual([['b']])
  })

  it('drops a pending call when cancelled, and runs again on a later request', async () => {
    const run = vi.fn()
    const later = debounce(run, 100)
    later(1)
    later.cancel()
    await vi.advanceTimersByTimeAsync(500)
    expect(run).not.toHaveBeenCalled()
    later(2)
    await vi.advanceTimersByTimeAsync(100)
    expect(run.mock.calls).toEqual([[2]])
  })
})
