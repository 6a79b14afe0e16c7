// Discovery of Quillmere services on the local machine: the ports of `ScanConfig` are probed in batches
// of 100 in parallel, between batches the scan can pause, and a new scan drops the results of the old one.
import { ApiClient, type ApiClientDeps } from '../apiClient'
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

/** Probes one port; resolves to the service found there, or null. Must not throw for an empty port. */
export type PortProbe = (port: number, timeoutMs: number, signal: AbortSignal) => Promise<FoundService | null>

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
  return { status: 'idle', paused: false, cancelled: false, batchIndex: 0, found: [], selected: null, progress: 0, info: null }
}

export function summaryInfo(count: number): InfoText {
  if (count === 0) return { key: 'login.noServicesFound' }
  if (count === 1) return { key: 'login.oneServiceFound' }
  return { key: 'login.multipleServicesFound', values: { count } }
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
      for (let batch = 0; batch * BATCH_SIZE < total; batch++) {
        while (s.paused) {
          await this.sleep(PAUSE_STEP_MS)
          if (!current()) return
        }
        if (s.cancelled) break
        s.batchIndex = batch
        const batchPorts = ports.batch(batch, BATCH_SIZE)
        const results = await Promise.all(batchPorts.map((port) => this.deps.probe(port, config.timeout, controller.signal)))
        if (!current()) return
        for (const result of results) {
          count++
          if (!result) continue
          s.found.push(result)
          if (s.selected === null) s.selected = result.url
        }
        s.progress = Math.round((count / total) * 100)
        if (!s.cancelled) s.info = { key: 'login.scanningProgress', values: { current: count, total } }
      }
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
 * when the reply is 2xx and its JSON carries a non-empty `ver`; any failure means none.
 */
export async function probeLoopbackPort(
  port: number,
  timeoutMs: number,
  signal: AbortSignal,
  deps: ApiClientDeps = {},
): Promise<FoundService | null> {
  const url = loopbackBaseUrl(port)
  try {
    const version = await new ApiClient(url, deps).version({ timeoutMs, signal })
    return version ? { url, version } : null
  } catch {
    return null
  }
}
