import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { failureText } from '@/service/apiClient'
import { SearchScheduler, type SearchWindow } from './searchScheduler'
import { useSearchRun, type SearchRunPage } from './useSearchRun'

/** A stand-in service: every request answers after `delay` ms with one row naming its text. */
function fakeService(delay = 100) {
  const requests: { text: string; window: SearchWindow; signal: AbortSignal }[] = []
  const failNext = { status: false }
  const fetchPage = (text: string, window: SearchWindow, signal: AbortSignal) =>
    new Promise<SearchRunPage<string>>((resolve, reject) => {
      requests.push({ text, window, signal })
      const fail = failNext.status
      failNext.status = false
      const timer = setTimeout(() => {
        if (fail) reject(new Error(''))
        else resolve({ rows: [`${text}@${window.start}`], total: 42 })
      }, delay)
      signal.addEventListener('abort', () => {
        clearTimeout(timer)
        reject(new DOMException('aborted', 'AbortError'))
      })
    })
  return { requests, fetchPage, failNext }
}

function setup() {
  const service = fakeService()
  let text = ''
  let page = 1
  const pageSize = 10
  const errors: string[] = []
  const history: number[] = []
  const logged: unknown[][] = []
  const run = useSearchRun<string>({
    searchText: () => text,
    windowFor: (w) => w ?? { start: (page - 1) * pageSize, end: (page - 1) * pageSize + pageSize - 1 },
    fetchPage: (w, signal) => service.fetchPage(text, w, signal),
    onFirstWindow: (total) => history.push(total),
    showError: (t) => errors.push(t),
    errorText: (error) => failureText(error, 'Search failed'),
    logError: (...args) => logged.push(args),
  })
  const type = (value: string) => {
    text = value
    page = 1
    if (value === '') run.clear()
    else run.trigger()
  }
  return { service, run, type, errors, history, logged, setPage: (p: number) => (page = p) }
}

describe('search run protocol', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('serves a burst typed during a request with exactly one follow-up request carrying the newest text', async () => {
    const { service, run, type } = setup()
    type('a')
    await vi.advanceTimersByTimeAsync(10)
    type('ab')
    type('abc')
    expect(run.loading.value).toBe(true)
    await vi.advanceTimersByTimeAsync(100)
    // the rows of 'a' are never shown, the overlay stays on
    expect(run.rows.value).toEqual([])
    expect(run.loading.value).toBe(true)
    await vi.advanceTimersByTimeAsync(100)
    expect(service.requests.map((r) => r.text)).toEqual(['a', 'abc'])
    expect(run.rows.value).toEqual(['abc@0'])
    expect(run.total.value).toBe(42)
    expect(run.loading.value).toBe(false)
  })

  it('runs only the newest trigger: a window trigger replaced by a plain one fetches the current page', async () => {
    const { service, run, type, setPage } = setup()
    type('q')
    await vi.advanceTimersByTimeAsync(10)
    run.trigger({ start: 500, end: 509 })
    setPage(3)
    run.trigger()
    await vi.advanceTimersByTimeAsync(300)
    expect(service.requests.map((r) => r.window)).toEqual([
      { start: 0, end: 9 },
      { start: 20, end: 29 },
    ])
    expect(run.rows.value).toEqual(['q@20'])
  })

  it('drops the late reply when the text is emptied during a request', async () => {
    const { service, run, type } = setup()
    type('x')
    await vi.advanceTimersByTimeAsync(50)
    type('')
    expect(run.rows.value).toEqual([])
    expect(run.total.value).toBe(0)
    expect(run.loading.value).toBe(false)
    await vi.advanceTimersByTimeAsync(200)
    expect(service.requests).toHaveLength(1)
    expect(run.rows.value).toEqual([])
    expect(run.total.value).toBe(0)
    expect(run.loading.value).toBe(false)
  })

  it('aborts the request on cancel without a message and ignores the late settle', async () => {
    const { service, run, type, errors, logged } = setup()
    type('x')
    await vi.advanceTimersByTimeAsync(10)
    type('xy')
    run.cancel()
    expect(service.requests[0].signal.aborted).toBe(true)
    await vi.advanceTimersByTimeAsync(500)
    expect(service.requests).toHaveLength(1)
    expect(errors).toEqual([])
    expect(logged).toEqual([])
    expect(run.loading.value).toBe(false)
    expect(run.scheduler.isSearching.value).toBe(false)
  })

  it('keeps the previous rows when a search fails and shows the failure text', async () => {
    const { service, run, type, errors, logged } = setup()
    type('ok')
    await vi.advanceTimersByTimeAsync(150)
    expect(run.rows.value).toEqual(['ok@0'])
    service.failNext.status = true
    type('bad')
    await vi.advanceTimersByTimeAsync(150)
    expect(errors).toEqual(['Search failed'])
    expect(run.rows.value).toEqual(['ok@0'])
    expect(run.total.value).toBe(42)
    expect(run.loading.value).toBe(false)
    expect(logged[0][0]).toBe('Search error:')
  })

  it('schedules history only for a first window with results', async () => {
    const { run, type, history } = setup()
    type('h')
    await vi.advanceTimersByTimeAsync(150)
    run.trigger({ start: 30, end: 39 })
    await vi.advanceTimersByTimeAsync(150)
    run.trigger({ start: 0, end: 9 })
    await vi.advanceTimersByTimeAsync(150)
    expect(history).toEqual([42, 42])
  })
})

describe('SearchScheduler', () => {
  it('never lets a failure escape and starts the pending run after a failed one', async () => {
    const calls: (SearchWindow | undefined)[] = []
    let rejectFirst: (e: unknown) => void = () => {}
    const logged: unknown[][] = []
    const scheduler = new SearchScheduler(
      (_signal, window) => {
        calls.push(window)
        if (calls.length === 1) return new Promise((_, reject) => (rejectFirst = reject))
        return Promise.resolve()
      },
      { logError: (...args) => logged.push(args) },
    )
    scheduler.triggerSearch()
    scheduler.triggerSearch({ start: 5, end: 9 })
    expect(scheduler.pendingSearch.value).toBe(true)
    rejectFirst(new Error('boom'))
    await vi.waitFor(() => expect(calls).toHaveLength(2))
    expect(calls[1]).toEqual({ start: 5, end: 9 })
    expect(logged).toEqual([['Search error:', new Error('boom')]])
    await vi.waitFor(() => expect(scheduler.isSearching.value).toBe(false))
  })

  it('a run cancelled and superseded cannot clear the flags of the newer run', async () => {
    const resolvers: (() => void)[] = []
    const scheduler = new SearchScheduler(() => new Promise<void>((resolve) => resolvers.push(resolve)))
    scheduler.triggerSearch()
    scheduler.cancelSearch()
    scheduler.triggerSearch()
    expect(scheduler.isSearching.value).toBe(true)
    resolvers[0]()
    await Promise.resolve()
    await Promise.resolve()
    expect(scheduler.isSearching.value).toBe(true)
    resolvers[1]()
    await vi.waitFor(() => expect(scheduler.isSearching.value).toBe(false))
  })
})
