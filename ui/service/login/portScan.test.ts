import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { PortScan, TIMED_OUT, createScanState, probeLoopbackPort, type FoundService } from './portScan'
import { DEFAULT_SCAN_CONFIG, loadScanConfig, saveScanConfig, type ScanConfig } from './scanConfig'
import { PreferenceStore, createMemoryStorage } from '../preferenceStore'

/**
 * Fake probes: each answers after `delay` ms (fake time), finding a service on the ports of `services`; the
 * first `timeOuts[port]` probes of a port run out of time instead. Records every probed port, the signal it
 * got and how many probes were in flight at most.
 */
function fakeProbes(
  services: Record<number, string> = {},
  delay: number | ((port: number) => number) = 300,
  timeOuts: Record<number, number> = {},
) {
  const probed: number[] = []
  const signals: AbortSignal[] = []
  let inFlight = 0
  let maxInFlight = 0
  const probe = vi.fn(
    async (port: number, _timeout: number, signal: AbortSignal): Promise<FoundService | null | typeof TIMED_OUT> => {
      probed.push(port)
      signals.push(signal)
      inFlight++
      maxInFlight = Math.max(maxInFlight, inFlight)
      await new Promise((resolve) => setTimeout(resolve, typeof delay === 'number' ? delay : delay(port)))
      inFlight--
      if (timeOuts[port] > 0) {
        timeOuts[port]--
        return TIMED_OUT
      }
      return services[port] ? { url: `http://127.0.0.1:${port}`, version: services[port] } : null
    },
  )
  return { probe, probed, signals, maxInFlight: () => maxInFlight }
}

function scanner(config: Partial<ScanConfig>, probe: ReturnType<typeof fakeProbes>['probe']) {
  const state = createScanState()
  const onError = vi.fn()
  const log = { error: vi.fn() }
  const scan = new PortScan(state, { probe, config: () => ({ ...DEFAULT_SCAN_CONFIG, ...config }), onError, log })
  return { scan, state, onError, log }
}

beforeEach(() => {
  vi.useFakeTimers()
})
afterEach(() => {
  vi.useRealTimers()
})

describe('port scan', () => {
  it('probes the default 9921 ports in 100 batches of at most 100 at a time, the last of 21', async () => {
    const probes = fakeProbes({}, 300)
    const { scan, state } = scanner({}, probes.probe)
    const done = scan.start()
    expect(state).toMatchObject({ status: 'scanning', info: { key: 'login.scanningPorts' }, progress: 0 })
    await vi.advanceTimersByTimeAsync(300)
    expect(probes.probed).toHaveLength(200) // first batch answered, second started
    expect(state.progress).toBe(1)
    expect(state.info).toEqual({ key: 'login.scanningProgress', values: { current: 100, total: 9921 } })
    await vi.advanceTimersByTimeAsync(300 * 99)
    await done
    expect(probes.probed).toEqual(Array.from({ length: 9921 }, (_, i) => 80 + i))
    expect(probes.maxInFlight()).toBe(100)
    expect(state).toMatchObject({
      status: 'completed',
      batchIndex: 99,
      progress: 100,
      info: { key: 'login.noServicesFound' },
    })
  })

  it('lists services in port order whatever order they answer in, and selects the first', async () => {
    const probes = fakeProbes({ 8080: '2.0', 80: '1.0', 81: '1.1' }, (port) => (port === 80 ? 300 : 10))
    const { scan, state } = scanner({ startPort: 80, endPort: 8080 }, probes.probe)
    const done = scan.start()
    await vi.runAllTimersAsync()
    await done
    expect(state.found.map((f) => f.url)).toEqual([
      'http://127.0.0.1:80',
      'http://127.0.0.1:81',
      'http://127.0.0.1:8080',
    ])
    expect(state.selected).toBe('http://127.0.0.1:80')
    expect(state.info).toEqual({ key: 'login.multipleServicesFound', values: { count: 3 } })
  })

  it('ports whose probes ran out of time are probed once more after the last batch, at most 100 at a time', async () => {
    // A stall of the web view: the whole second batch (the service's port in it) and one port of the third
    // run out of time; port 250 runs out of time twice and is not probed a third time.
    const timeOuts: Record<number, number> = { 250: 2 }
    for (let port = 101; port <= 200; port++) timeOuts[port] = 1
    const probes = fakeProbes({ 150: '2.0', 290: '1.0' }, 10, timeOuts)
    const { scan, state } = scanner({ startPort: 1, endPort: 300 }, probes.probe)
    const done = scan.start()
    await vi.runAllTimersAsync()
    await done
    const retried = [...Array.from({ length: 100 }, (_, i) => 101 + i), 250]
    expect(probes.probed).toEqual([...Array.from({ length: 300 }, (_, i) => 1 + i), ...retried])
    expect(probes.maxInFlight()).toBe(100)
    expect(state.found.map((f) => f.url)).toEqual(['http://127.0.0.1:150', 'http://127.0.0.1:290'])
    expect(state).toMatchObject({
      status: 'completed',
      progress: 100,
      info: { key: 'login.multipleServicesFound', values: { count: 2 } },
    })
  })

  it('a scan cancelled before the second round probes no port again', async () => {
    const probes = fakeProbes({}, 300, { 5: 1 })
    const { scan, state } = scanner({ startPort: 1, endPort: 10 }, probes.probe)
    const done = scan.start()
    await vi.advanceTimersByTimeAsync(100)
    scan.cancel()
    await vi.runAllTimersAsync()
    await done
    expect(probes.probed).toHaveLength(10)
    expect(state.status).toBe('cancelled')
  })

  it('one service found gives its own summary', async () => {
    const { scan, state } = scanner({ startPort: 1, endPort: 5 }, fakeProbes({ 3: '1' }).probe)
    const done = scan.start()
    await vi.runAllTimersAsync()
    await done
    expect(state.info).toEqual({ key: 'login.oneServiceFound' })
  })

  it('a range reaching past the highest port probes up to 65535 only', async () => {
    const probes = fakeProbes({ 65535: '3' }, 10)
    const { scan, state } = scanner({ startPort: 65500, endPort: 70000 }, probes.probe)
    const done = scan.start()
    await vi.runAllTimersAsync()
    await done
    expect(probes.probed).toEqual(Array.from({ length: 36 }, (_, i) => 65500 + i))
    expect(state).toMatchObject({ status: 'completed', progress: 100, selected: 'http://127.0.0.1:65535' })
  })

  it('a start beyond the end completes at once with nothing found and the bar at 0', async () => {
    const probes = fakeProbes()
    const { scan, state } = scanner({ startPort: 5000, endPort: 4000 }, probes.probe)
    await scan.start()
    expect(probes.probe).not.toHaveBeenCalled()
    expect(state).toMatchObject({ status: 'completed', progress: 0, info: { key: 'login.noServicesFound' } })
  })

  it('pauses between batches: the batch in flight completes, the next waits for resume', async () => {
    const probes = fakeProbes({}, 300)
    const { scan, state } = scanner({ startPort: 1, endPort: 250 }, probes.probe)
    const done = scan.start()
    await vi.advanceTimersByTimeAsync(100)
    scan.pause()
    expect(state).toMatchObject({ status: 'paused', info: { key: 'login.scanPaused' } })
    await vi.advanceTimersByTimeAsync(5000)
    expect(probes.probed).toHaveLength(100)
    expect(state.progress).toBe(40)
    // the batch that was in flight writes its progress over the pause note
    expect(state.info).toEqual({ key: 'login.scanningProgress', values: { current: 100, total: 250 } })
    scan.resume()
    expect(state).toMatchObject({ status: 'scanning', info: { key: 'login.scanResuming' } })
    await vi.advanceTimersByTimeAsync(100)
    expect(probes.probed).toHaveLength(200)
    await vi.runAllTimersAsync()
    await done
    expect(state.status).toBe('completed')
  })

  it('cancel mid-batch: that batch still counts, no further batch starts, the info line stays', async () => {
    const probes = fakeProbes({ 150: '3.1' }, 300)
    const { scan, state } = scanner({ startPort: 1, endPort: 1000 }, probes.probe)
    const done = scan.start()
    await vi.advanceTimersByTimeAsync(400) // second batch (101..200) in flight
    scan.cancel()
    expect(state).toMatchObject({ status: 'cancelled', info: { key: 'login.scanCancelled' } })
    await vi.runAllTimersAsync()
    await done
    expect(probes.probed).toHaveLength(200)
    expect(state.found).toEqual([{ url: 'http://127.0.0.1:150', version: '3.1' }])
    expect(state.selected).toBe('http://127.0.0.1:150')
    expect(state.progress).toBe(20)
    expect(state).toMatchObject({ status: 'cancelled', info: { key: 'login.scanCancelled' } })
  })

  it('closing while paused ends the scan; the next scan starts from the first port with an empty list', async () => {
    const probes = fakeProbes({ 5: '1' }, 300)
    const { scan, state } = scanner({ startPort: 1, endPort: 300 }, probes.probe)
    const first = scan.start()
    await vi.advanceTimersByTimeAsync(100)
    scan.pause()
    await vi.advanceTimersByTimeAsync(300)
    scan.close()
    expect(state.status).toBe('idle')
    await vi.advanceTimersByTimeAsync(1000)
    await first
    expect(probes.probed).toHaveLength(100)
    expect(state.found).toHaveLength(1)

    probes.probed.length = 0
    const second = scan.start()
    expect(state.found).toEqual([])
    expect(state.selected).toBeNull()
    await vi.advanceTimersByTimeAsync(1)
    expect(probes.probed[0]).toBe(1)
    await vi.runAllTimersAsync()
    await second
    expect(state.status).toBe('completed')
  })

  it('a new scan drops the results of the old one and aborts its probes', async () => {
    const probes = fakeProbes({ 10: 'old', 20: 'new' }, 300)
    const config = { startPort: 1, endPort: 15 }
    const state = createScanState()
    const scan = new PortScan(state, { probe: probes.probe, config: () => ({ ...DEFAULT_SCAN_CONFIG, ...config }) })
    const first = scan.start()
    await vi.advanceTimersByTimeAsync(100)
    config.startPort = 16
    config.endPort = 25
    const second = scan.start()
    expect(probes.signals[0].aborted).toBe(true)
    await vi.runAllTimersAsync()
    await Promise.all([first, second])
    expect(state.found).toEqual([{ url: 'http://127.0.0.1:20', version: 'new' }])
    expect(state).toMatchObject({ status: 'completed', progress: 100, info: { key: 'login.oneServiceFound' } })
  })

  it('waits for the view before the first batch; a scan replaced or cancelled meanwhile probes nothing', async () => {
    const probes = fakeProbes({}, 10)
    const waits: Array<() => void> = []
    const beforeFirstBatch = vi.fn(() => new Promise<void>((resolve) => waits.push(resolve)))
    const state = createScanState()
    const config = { ...DEFAULT_SCAN_CONFIG, startPort: 1, endPort: 5 }
    const scan = new PortScan(state, { probe: probes.probe, config: () => config, beforeFirstBatch })

    const replaced = scan.start()
    expect(state.status).toBe('scanning')
    await vi.advanceTimersByTimeAsync(50)
    expect(probes.probed).toEqual([])
    const current = scan.start()
    waits[0]()
    await replaced
    expect(probes.probed).toEqual([])
    waits[1]()
    await vi.runAllTimersAsync()
    await current
    expect(probes.probed).toEqual([1, 2, 3, 4, 5])
    expect(state.status).toBe('completed')

    const cancelled = scan.start()
    scan.cancel()
    waits[2]()
    await cancelled
    expect(probes.probed).toHaveLength(5)
    expect(state).toMatchObject({ status: 'cancelled', info: { key: 'login.scanCancelled' } })

    // An empty range completes at once, without waiting for anything.
    config.startPort = 9
    config.endPort = 1
    await scan.start()
    expect(beforeFirstBatch).toHaveBeenCalledTimes(3)
    expect(state.status).toBe('completed')
  })

  it('a failing probe ends the scan in idle with the results so far, and reports once', async () => {
    let calls = 0
    const probe = vi.fn(async (port: number) => {
      calls++
      if (calls > 100) throw new Error('boom')
      return port === 2 ? { url: 'http://127.0.0.1:2', version: '1' } : null
    })
    const { scan, state, onError, log } = scanner({ startPort: 1, endPort: 300 }, probe)
    await scan.start()
    expect(state.status).toBe('idle')
    expect(state.found).toHaveLength(1)
    expect(onError).toHaveBeenCalledTimes(1)
    expect(log.error).toHaveBeenCalledWith('Port scan error:', expect.any(Error))
  })

  it('pause, resume and cancel do nothing in states where they do not apply', () => {
    const { scan, state } = scanner({}, fakeProbes().probe)
    scan.pause()
    scan.resume()
    scan.cancel()
    expect(state).toEqual(createScanState())
  })
})

describe('probing one loopback port', () => {
  const reply = (body: string, status = 200) => vi.fn(async () => new Response(body, { status }))

  it.each([
    ['a 2xx reply with a version', reply('{"ver":"1.2.3"}'), { url: 'http://127.0.0.1:8080', version: '1.2.3' }],
    ['a 2xx reply without ver', reply('{}'), null],
    ['an empty ver', reply('{"ver":""}'), null],
    ['a reply that is not JSON', reply('<html></html>'), null],
    ['a refused status', reply('{"ver":"1"}', 404), null],
    [
      'a refused connection',
      vi.fn(async () => {
        throw new TypeError('Failed to fetch')
      }),
      null,
    ],
  ])('%s', async (_name, fetch, expected) => {
    vi.useRealTimers()
    const result = await probeLoopbackPort(8080, 300, new AbortController().signal, {
      fetch: fetch as unknown as typeof globalThis.fetch,
    })
    expect(result).toEqual(expected)
    expect((fetch.mock.calls[0] as unknown[])[0]).toBe('http://127.0.0.1:8080/api/ver')
  })
})

describe('a probe running out of time', () => {
  /** A fetch that answers with headers after `headersMs` and gives its body after `bodyMs` more, honouring the abort. */
  const slowFetch = (headersMs: number, bodyMs: number) =>
    vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((resolve, reject) => {
          const signal = init.signal!
          const aborted = () => new DOMException('The operation was aborted.', 'AbortError')
          signal.addEventListener('abort', () => reject(aborted()))
          setTimeout(() => {
            const body = new ReadableStream({
              start(controller) {
                const timer = setTimeout(() => {
                  controller.enqueue(new TextEncoder().encode('{"ver":"1"}'))
                  controller.close()
                }, bodyMs)
                signal.addEventListener('abort', () => {
                  clearTimeout(timer)
                  controller.error(aborted())
                })
              },
            })
            resolve(new Response(body, { status: 200 }))
          }, headersMs)
        }),
    )

  it.each([
    ['no reply within the limit', slowFetch(500, 0), TIMED_OUT],
    ['a reply whose body comes after the limit', slowFetch(0, 500), TIMED_OUT],
    ['a reply within the limit', slowFetch(10, 10), { url: 'http://127.0.0.1:8080', version: '1' }],
  ])('%s', async (_name, fetch, expected) => {
    const result = probeLoopbackPort(8080, 100, new AbortController().signal, {
      fetch: fetch as unknown as typeof globalThis.fetch,
    })
    await vi.advanceTimersByTimeAsync(600)
    expect(await result).toEqual(expected)
  })

  it('a probe aborted by the scan is not a time-out', async () => {
    const scanSignal = new AbortController()
    const result = probeLoopbackPort(8080, 100, scanSignal.signal, {
      fetch: slowFetch(500, 0) as unknown as typeof globalThis.fetch,
    })
    scanSignal.abort()
    await vi.advanceTimersByTimeAsync(600)
    expect(await result).toBeNull()
  })
})

describe('scan configuration', () => {
  it.each([
    ['nothing stored', {}, DEFAULT_SCAN_CONFIG, false],
    ['one member stored', { scan_config: '{"endPort":9000}' }, { ...DEFAULT_SCAN_CONFIG, endPort: 9000 }, false],
    [
      'all members stored',
      { scan_config: '{"startPort":1,"endPort":2,"timeout":100}' },
      { startPort: 1, endPort: 2, timeout: 100 },
      false,
    ],
    ['a text that is not JSON', { scan_config: '{oops' }, DEFAULT_SCAN_CONFIG, true],
    ['members of the wrong type', { scan_config: '{"startPort":"x","timeout":null}' }, DEFAULT_SCAN_CONFIG, false],
    [
      'the limits themselves',
      { scan_config: '{"startPort":1,"endPort":65535,"timeout":5000}' },
      { startPort: 1, endPort: 65535, timeout: 5000 },
      false,
    ],
    [
      'an end port of 10^9',
      { scan_config: '{"startPort":1,"endPort":1000000000}' },
      { ...DEFAULT_SCAN_CONFIG, startPort: 1 },
      false,
    ],
    [
      'ports beyond the limits',
      { scan_config: '{"startPort":0,"endPort":65536,"timeout":100}' },
      { ...DEFAULT_SCAN_CONFIG, timeout: 100 },
      false,
    ],
    ['ports that are not whole', { scan_config: '{"startPort":80.5,"endPort":1e308}' }, DEFAULT_SCAN_CONFIG, false],
    [
      'time limits beyond the limits',
      { scan_config: '{"startPort":2,"timeout":99999}' },
      { ...DEFAULT_SCAN_CONFIG, startPort: 2 },
      false,
    ],
    ['a time limit below the least', { scan_config: '{"timeout":-1}' }, DEFAULT_SCAN_CONFIG, false],
    ['a start beyond the end', { scan_config: '{"startPort":9000,"endPort":100}' }, DEFAULT_SCAN_CONFIG, false],
    ['a start beyond the default end', { scan_config: '{"startPort":20000}' }, DEFAULT_SCAN_CONFIG, false],
  ])('%s', (_name, initial, expected, logged) => {
    const log = { error: vi.fn() }
    expect(loadScanConfig(new PreferenceStore(createMemoryStorage(initial)), log)).toEqual(expected)
    expect(log.error.mock.calls.length > 0).toBe(logged)
    if (logged) expect(log.error).toHaveBeenCalledWith('Failed to load scan config:', expect.any(SyntaxError))
  })

  it('saves the three members as JSON', () => {
    const storage = createMemoryStorage()
    saveScanConfig(new PreferenceStore(storage), { startPort: 2, endPort: 3, timeout: 150 })
    expect(JSON.parse(storage.data.get('scan_config')!)).toEqual({ startPort: 2, endPort: 3, timeout: 150 })
  })
})
