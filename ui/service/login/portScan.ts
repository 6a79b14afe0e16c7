// Discovery of Quillmere services on the local machine: the ports of `ScanConfig` are probed in batches
// of 100 in parallel, between batches the scan can pause, and a new scan drops the results of the old one.
// A probe's time limit runs from its fetch call, so on a busy machine it also covers the time the request
// waits in the web view before it is even sent: a probe that ran out of time says nothing about its port,
// and such ports are probed once more after the last batch.
import { ApiClient, RequestFailure, type ApiClientDeps } from '../apiClient'
import { loopbackBaseUrl } from '../session'
import { portRange, type ScanConfig } from './scanConfig'

export type ScanStatus = 'idle' | 'scanning' | 'paused' | 'completed' | 'cancelled'

export interface FoundService {
  url: string
  version: string
}

/** A catalogue text by key and placeholder values, translated where it is shown. */
export interface InfoText {
  key: string
  values?: Record<string, string | number>
}

export interface ScanState {
  status: ScanStatus
  paused: boolean
  cancelled: boolean
  batchIndex: number
  found: FoundService[]
  /** The url of the selected service. */
  selected: string | null
  /** 0 to 100. */
  progress: number
  info: InfoText | null
}

export const BATCH_SIZE = 100
export const PAUSE_STEP_MS = 100

/** What a probe ending by its time limit gives: nothing is known about the port. */
export const TIMED_OUT = 'timed out'

/**
 * Probes one port; resolves to the service found there, null when there is none, or `TIMED_OUT`. Must not
 * throw for an empty port.
 */
export type PortProbe = (
  port: number,
  timeoutMs: number,
  signal: AbortSignal,
) => Promise<FoundService | null | typeof TIMED_OUT>

export interface PortScanDeps {
  probe: PortProbe
  /** The settings as they are when a scan starts. */
  config: () => ScanConfig
  /** Called when a scan fails; the caller shows `login.scanError`. */
  onError?: (error: unknown) => void
  sleep?: (ms: number) => Promise<void>
  /**
   * Awaited once before the first batch. A hundred probes take the page's thread for a while; the view passes
   * a wait for its next paint, so the dialog it just opened is on screen before they start.
   */
  beforeFirstBatch?: () => Promise<void>
  log?: Pick<Console, 'error'>
}

export function createScanState(): ScanState {
  return {
    status: 'idle',
    paused: false,
    cancelled: false,
    batchIndex: 0,
    found: [],
    selected: null,
    progress: 0,
    info: null,
  }
}

export function summaryInfo(count: number): InfoText {
  if (count === 0) return { key: 'login.noServicesFound' }
  if (count === 1) return { key: 'login.oneServiceFound' }
  return { key: 'login.multipleServicesFound', values: { count } }
}

function portOf(url: string): number {
  return Number(new URL(url).port)
}

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

export class PortScan {
  private run = 0
  private controller: AbortController | null = null
  private readonly sleep: (ms: number) => Promise<void>
  private readonly log: Pick<Console, 'error'>

  /** `state` may be a reactive proxy: every change goes through it. */
  constructor(
    readonly state: ScanState,
    private readonly deps: PortScanDeps,
  ) {
    this.sleep = deps.sleep ?? defaultSleep
    this.log = deps.log ?? console
  }

  get active(): boolean {
    return this.state.status === 'scanning' || this.state.status === 'paused'
  }

  /** Starts a scan, ending any earlier one; resolves when this scan has ended or was superseded. */
  async start(): Promise<void> {
    const run = ++this.run
    this.controller?.abort()
    const controller = new AbortController()
    this.controller = controller
    const s = this.state
    Object.assign(s, {
      status: 'scanning',
      progress: 0,
      info: { key: 'login.scanningPorts' },
      found: [],
      selected: null,
      batchIndex: 0,
      paused: false,
      cancelled: false,
    } satisfies Partial<ScanState>)
    const current = () => run === this.run

    try {
      const config = this.deps.config()
      const ports = portRange(config)
      const total = ports.count
      let count = 0
      if (total > 0 && this.deps.beforeFirstBatch) {
        await this.deps.beforeFirstBatch()
        if (!current()) return
      }
      const timedOut: number[] = []
      /** Probes `batchPorts` together; false when the scan was replaced meanwhile. */
      const probeBatch = async (batchPorts: number[], retry: boolean): Promise<boolean> => {
        const results = await Promise.all(
          batchPorts.map((port) => this.deps.probe(port, config.timeout, controller.signal)),
        )
        if (!current()) return false
        results.forEach((result, i) => {
          if (result === TIMED_OUT) {
            if (!retry) timedOut.push(batchPorts[i])
          } else if (result) {
            s.found.push(result)
            if (s.selected === null) s.selected = result.url
          }
        })
        return true
      }
      /** Waits while paused; false when the scan was replaced meanwhile. */
      const pauseHere = async (): Promise<boolean> => {
        while (s.paused) {
          await this.sleep(PAUSE_STEP_MS)
          if (!current()) return false
        }
        return true
      }
      for (let batch = 0; batch * BATCH_SIZE < total; batch++) {
        if (!(await pauseHere())) return
        if (s.cancelled) break
        s.batchIndex = batch
        const batchPorts = ports.batch(batch, BATCH_SIZE)
        if (!(await probeBatch(batchPorts, false))) return
        count += batchPorts.length
        s.progress = Math.round((count / total) * 100)
        if (!s.cancelled) s.info = { key: 'login.scanningProgress', values: { current: count, total } }
      }
      for (let from = 0; from < timedOut.length; from += BATCH_SIZE) {
        if (!(await pauseHere())) return
        if (s.cancelled) break
        if (!(await probeBatch(timedOut.slice(from, from + BATCH_SIZE), true))) return
      }
      // Found in the second round, a service may lie before those of the first.
      s.found.sort((a, b) => portOf(a.url) - portOf(b.url))
      if (!s.cancelled) {
        s.status = 'completed'
        s.info = summaryInfo(s.found.length)
      }
    } catch (error) {
      if (!current()) return
      this.log.error('Port scan error:', error)
      s.status = 'idle'
      this.deps.onError?.(error)
    } finally {
      if (current()) this.controller = null
    }
  }

  pause(): void {
    if (this.state.status !== 'scanning') return
    this.state.paused = true
    this.state.status = 'paused'
    this.state.info = { key: 'login.scanPaused' }
  }

  resume(): void {
    if (this.state.status !== 'paused') return
    this.state.paused = false
    this.state.status = 'scanning'
    this.state.info = { key: 'login.scanResuming' }
  }

  /** Stops before the next batch; the batch in flight runs to its end and its results still count. */
  cancel(): void {
    if (!this.active) return
    this.state.cancelled = true
    this.state.paused = false
    this.state.status = 'cancelled'
    this.state.info = { key: 'login.scanCancelled' }
  }

  /** Closing the dialog: cancels a running scan and returns to idle. */
  close(): void {
    this.cancel()
    this.state.status = 'idle'
  }
}

/**
 * GET "ver" on the loopback host over plain HTTP on `port`, aborted after `timeoutMs`. A service is there
 * when the reply is 2xx and its JSON carries a non-empty `ver`; running out of time gives `TIMED_OUT`, any
 * other failure means none.
 */
export async function probeLoopbackPort(
  port: number,
  timeoutMs: number,
  signal: AbortSignal,
  deps: ApiClientDeps = {},
): Promise<FoundService | null | typeof TIMED_OUT> {
  const url = loopbackBaseUrl(port)
  try {
    const version = await new ApiClient(url, deps).version({ timeoutMs, signal })
    return version ? { url, version } : null
  } catch (error) {
    return error instanceof RequestFailure && error.kind === 'timeout' ? TIMED_OUT : null
  }
}
