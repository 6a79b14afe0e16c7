// Port-scan settings, kept under "scan_config" as a JSON object.
import type { PreferenceStore } from '../preferenceStore'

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

/** The defaults overridden by the stored members; a stored text that is not JSON leaves the defaults. */
export function loadScanConfig(store: PreferenceStore, log: Pick<Console, 'error'> = console): ScanConfig {
  const config: ScanConfig = { ...DEFAULT_SCAN_CONFIG }
  let stored: unknown
  try {
    stored = store.getJson(SCAN_CONFIG_KEY)
  } catch (error) {
    log.error('Failed to load scan config:', error)
    return config
  }
  if (stored !== null && typeof stored === 'object') {
    for (const key of Object.keys(DEFAULT_SCAN_CONFIG) as Array<keyof ScanConfig>) {
      const value = (stored as Record<string, unknown>)[key]
      if (typeof value === 'number' && Number.isFinite(value)) config[key] = value
    }
  }
  return config
}

export function saveScanConfig(store: PreferenceStore, config: ScanConfig): void {
  store.setJson(SCAN_CONFIG_KEY, { startPort: config.startPort, endPort: config.endPort, timeout: config.timeout })
}

/** The ports from `startPort` to `endPort` inclusive; empty when the start lies beyond the end. */
export function portsOf(config: Pick<ScanConfig, 'startPort' | 'endPort'>): number[] {
  const ports: number[] = []
  for (let port = config.startPort; port <= config.endPort; port++) ports.push(port)
  return ports
}
