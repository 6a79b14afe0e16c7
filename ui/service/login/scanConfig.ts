// Port-scan settings, kept under "scan_config" as a JSON object.
import { reportUnreadable, type PreferenceStore } from '../preferenceStore'

export interface ScanConfig {
  startPort: number
  endPort: number
  /** Time limit of one probe, milliseconds. */
  timeout: number
}

export const SCAN_CONFIG_KEY = 'scan_config'

export const DEFAULT_SCAN_CONFIG: Readonly<ScanConfig> = { startPort: 80, endPort: 10000, timeout: 300 }

/** Input limits of the three number fields. */
export const SCAN_LIMITS = {
  port: { min: 1, max: 65535 },
  timeout: { min: 100, max: 5000, step: 50 },
} as const

/**
 * The defaults overridden by the stored members; a stored text that is not JSON leaves the defaults. Each stored
 * member is held to its field's limits (a whole port number 1 to 65535, a time limit of 100 to 5000 ms), and a
 * stored start beyond the stored end gives the default range: what the fields cannot hold never reaches a scan.
 */
export function loadScanConfig(store: PreferenceStore, log: Pick<Console, 'error'> = console): ScanConfig {
  const config: ScanConfig = { ...DEFAULT_SCAN_CONFIG }
  let stored: unknown
  try {
    stored = store.getJson(SCAN_CONFIG_KEY)
  } catch (error) {
    log.error('Failed to load scan config:', error)
    return config
  }
  const isRecord = typeof stored === 'object' && stored !== null && !Array.isArray(stored)
  let unreadable = stored !== undefined && !isRecord
  if (isRecord) {
    // A member the record does not have means it was not written by this client.
    if (Object.keys(stored as object).some((key) => !Object.prototype.hasOwnProperty.call(DEFAULT_SCAN_CONFIG, key)))
      unreadable = true
    for (const key of Object.keys(DEFAULT_SCAN_CONFIG) as Array<keyof ScanConfig>) {
      if (!Object.prototype.hasOwnProperty.call(stored, key)) continue
      const value = (stored as Record<string, unknown>)[key]
      if (typeof value === 'number' && withinLimits(key, value)) config[key] = value
      else unreadable = true
    }
  }
  if (config.startPort > config.endPort) {
    config.startPort = DEFAULT_SCAN_CONFIG.startPort
    config.endPort = DEFAULT_SCAN_CONFIG.endPort
    unreadable = true
  }
  if (unreadable) reportUnreadable(SCAN_CONFIG_KEY)
  return config
}

function withinLimits(key: keyof ScanConfig, value: number): boolean {
  if (key === 'timeout') return value >= SCAN_LIMITS.timeout.min && value <= SCAN_LIMITS.timeout.max
  return Number.isInteger(value) && value >= SCAN_LIMITS.port.min && value <= SCAN_LIMITS.port.max
}

export function saveScanConfig(store: PreferenceStore, config: ScanConfig): void {
  store.setJson(SCAN_CONFIG_KEY, { startPort: config.startPort, endPort: config.endPort, timeout: config.timeout })
}

/**
 * The ports a scan walks: `startPort` to `endPort` inclusive, within 1 to 65535. `count` is 0 when the start lies
 * beyond the end; `batch(n)` gives the n-th run of `size` ports, so no scan holds more than one batch of them.
 */
export function portRange(config: Pick<ScanConfig, 'startPort' | 'endPort'>) {
  const first = Math.max(Math.ceil(config.startPort), SCAN_LIMITS.port.min)
  const last = Math.min(Math.floor(config.endPort), SCAN_LIMITS.port.max)
  const count = Number.isFinite(first) && Number.isFinite(last) ? Math.max(0, last - first + 1) : 0
  return {
    count,
    batch(index: number, size: number): number[] {
      const from = first + index * size
      const to = Math.min(last, from + size - 1)
      const ports: number[] = []
      for (let port = from; port <= to; port++) ports.push(port)
      return ports
    },
  }
}
