// Per-server batches of file icons turned into image addresses.
import { RequestFailure, type ApiClient } from '@/service/apiClient'
import { base64ToBytes } from '@/service/base64'
import type { FileEntry, IconResult } from '@/service/types'
import { iconRegistry, type IconRegistry } from './iconRegistry'

/** Icon edge in pixels asked of the service. */
export const ICON_SIZE = 32

/** Full path to icon address; maps of several servers are merged by full path alone. */
export type IconMap = Map<string, string>

/** A row that may carry the icon address a view attached; never sent to the service. */
export type IconRow = Pick<FileEntry, 'full_path' | 'server_name'> & { icon?: string | null }

export interface FetchIconsDeps {
  registry?: IconRegistry
  log?: (...parts: unknown[]) => void
}

function decodeBase64(data: string): Uint8Array | null {
  try {
    return base64ToBytes(data)
  } catch {
    return null
  }
}

function contentTypeOf(item: IconResult): string {
  return `image/${typeof item.format === 'string' && item.format !== '' ? item.format : 'png'}`
}

/**
 * One request for entries that all live on one server (routed to it, "local" included); each path is
 * asked once. Gives an empty map on any failure, which goes to the diagnostic log only.
 */
export async function fetchServerIcons(
  api: ApiClient,
  entries: readonly IconRow[],
  size: number = ICON_SIZE,
  deps: FetchIconsDeps = {},
): Promise<IconMap> {
  const map: IconMap = new Map()
  if (entries.length === 0) return map
  const registry = deps.registry ?? iconRegistry
  const log = deps.log ?? ((...parts: unknown[]) => console.error(...parts))
  const paths = [...new Set(entries.map((e) => e.full_path))]
  let icons: unknown
  try {
    icons = await api.icons(paths, size, { server: entries[0].server_name })
  } catch (error) {
    const failure =
      error instanceof RequestFailure && error.kind === 'status'
        ? new Error(`Failed to fetch batch icons: ${error.status}`)
        : error
    log('Error fetching batch icons:', failure)
    return map
  }
  if (!Array.isArray(icons)) return map
  icons.slice(0, paths.length).forEach((item: unknown, index) => {
    if (typeof item !== 'object' || item === null) return
    const icon = item as IconResult
    if (icon.status !== 'success' || typeof icon.data !== 'string') return
    const bytes = decodeBase64(icon.data)
    if (!bytes) return
    map.set(paths[index], registry.create(bytes, contentTypeOf(icon)))
  })
  return map
}

/** Groups rows by server (in order of first occurrence), fetches all groups at once and merges the maps. */
export async function fetchIconMap(
  api: ApiClient,
  rows: readonly IconRow[],
  size: number = ICON_SIZE,
  deps: FetchIconsDeps = {},
): Promise<IconMap> {
  const groups = new Map<string, IconRow[]>()
  for (const row of rows) {
    const group = groups.get(row.server_name)
    if (group) group.push(row)
    else groups.set(row.server_name, [row])
  }
  const maps = await Promise.all([...groups.values()].map((group) => fetchServerIcons(api, group, size, deps)))
  const merged: IconMap = new Map()
  // A path on two servers keeps the later server's address.
  for (const map of maps) for (const [path, url] of map) merged.set(path, url)
  return merged
}

/** Sets every row's `icon` from a fresh fetch, or clears them all when icons are off or there is no client. */
export async function loadRowIcons<Row extends IconRow>(
  api: ApiClient | null | undefined,
  rows: Row[],
  enabled: boolean,
  size: number = ICON_SIZE,
  deps: FetchIconsDeps = {},
): Promise<Row[]> {
  if (!enabled || !api || rows.length === 0) {
    for (const row of rows) row.icon = null
    return rows
  }
  const map = await fetchIconMap(api, rows, size, deps)
  for (const row of rows) row.icon = map.get(row.full_path) ?? null
  return rows
}

/** Releases every icon address of the interface layer. */
export function releaseIcons(registry: IconRegistry = iconRegistry): void {
  registry.releaseAll()
}
