// Remote servers and mounts as plain data: the list and its cache, the add entries that can be sent, the removal
// request, the delete and unmount trees, and the one call-back a mount request carries.
import type { MessageKey } from '@/frame/i18n'
import type { PreferenceStore } from '@/service/preferenceStore'
import { SessionKeys } from '@/service/session'
import {
  DEFAULT_PROTOCOL,
  type MountEntry,
  type MountRequest,
  type RemoteServerEntry,
  type RemoteServerTokens,
} from '@/service/types'

/** The choices of a protocol field, by number. */
export const PROTOCOL_CHOICES: readonly { value: number; label: MessageKey }[] = [
  { value: 1, label: 'settingsPage.protocolHttp' },
  { value: 2, label: 'settingsPage.protocolHttps2' },
  { value: 3, label: 'settingsPage.protocolHttps3' },
]

/** A protocol field as its select draws it. */
export const PROTOCOL_FIELD = { label: 'settings.protocol', choices: PROTOCOL_CHOICES } as const

const protocolOr = (value: unknown): number =>
  typeof value === 'number' && PROTOCOL_CHOICES.some((c) => c.value === value) ? value : DEFAULT_PROTOCOL

/** One remote server as listed: its name, base address and protocol. */
export interface RemoteServerItem {
  name: string
  base_url: string
  protocol: number
}

export function listFromTokens(tokens: RemoteServerTokens): RemoteServerItem[] {
  return Object.entries(tokens).map(([name, info]) => ({ name, base_url: info.base_url, protocol: info.protocol }))
}

/** The cached list, or null when none is cached or the cache cannot be read. */
export function readCachedServers(store: PreferenceStore): RemoteServerItem[] | null {
  let cached: unknown
  try {
    cached = store.getJson<unknown>(SessionKeys.remoteServers)
  } catch {
    return null
  }
  if (cached === null || typeof cached !== 'object' || Array.isArray(cached)) return null
  return Object.entries(cached as Record<string, unknown>).map(([name, value]) => {
    const v = (value !== null && typeof value === 'object' ? value : {}) as Record<string, unknown>
    return {
      name,
      base_url: typeof v.base_url === 'string' ? v.base_url : '',
      protocol: Number(v.protocol) || DEFAULT_PROTOCOL,
    }
  })
}

/**
 * The list a remote-server reply shows, with the cache brought in line: written with the base address and
 * protocol of each server only, or removed when the reply carries no `remote_server_tokens` (null).
 */
export function showServerReply(store: PreferenceStore, tokens: RemoteServerTokens | null): RemoteServerItem[] {
  if (tokens === null) {
    store.remove(SessionKeys.remoteServers)
    return []
  }
  const cache: Record<string, { base_url: string; protocol: number }> = {}
  for (const [name, info] of Object.entries(tokens)) cache[name] = { base_url: info.base_url, protocol: info.protocol }
  store.setJson(SessionKeys.remoteServers, cache)
  return listFromTokens(tokens)
}

// --- Adding -------------------------------------------------------------------------------------------

export function emptyServerEntry(): RemoteServerEntry {
  return { name: '', base_url: '', protocol: DEFAULT_PROTOCOL, username: '', password: '' }
}

/** The entries with name, base address, user name and password all filled in: the ones an add request sends. */
export function completeEntries(entries: readonly RemoteServerEntry[]): RemoteServerEntry[] {
  return entries
    .filter((e) => e.name !== '' && e.base_url !== '' && e.username !== '' && e.password !== '')
    .map((e) => ({
      name: e.name,
      base_url: e.base_url,
      protocol: protocolOr(e.protocol),
      username: e.username,
      password: e.password,
    }))
}

// --- Removing -----------------------------------------------------------------------------------------

/** The account whose user name and password every entry of a removal request carries. */
export interface RemovalAccount {
  username: string
  password: string
}

/** Where the removal account's user name is kept; its password is never stored. */
export const REMOVAL_USER_KEY = 'settingsRemovalUserPref'

export function removalEntries(servers: readonly RemoteServerItem[], account: RemovalAccount): RemoteServerEntry[] {
  return servers.map((s) => ({
    name: s.name,
    base_url: s.base_url,
    protocol: s.protocol,
    username: account.username,
    password: account.password,
  }))
}

/** A node of the delete and unmount trees: a server (with its detail lines as children) or one detail line. */
export interface TreeNode {
  id: string
  label: string
  children?: TreeNode[]
  disabled?: boolean
  /** A server node of the delete tree that is mounted. */
  mounted?: boolean
}

const SERVER_PREFIX = 'server:'

/** One node per server with its base-address and protocol lines; mounted servers are disabled, children included. */
export function deleteTree(
  servers: readonly RemoteServerItem[],
  mountedNames: ReadonlySet<string>,
  labels: { baseUrl: string; protocol: string },
): TreeNode[] {
  return servers.map((s, i) => {
    const mounted = mountedNames.has(s.name)
    const id = `${SERVER_PREFIX}${i}`
    return {
      id,
      label: s.name,
      mounted,
      disabled: mounted,
      children: [
        { id: `${id}/base_url`, label: `${labels.baseUrl}: ${s.base_url}`, disabled: mounted },
        { id: `${id}/protocol`, label: `${labels.protocol}: ${s.protocol}`, disabled: mounted },
      ],
    }
  })
}

/** One node per mount with its success line. */
export function unmountTree(mounts: readonly MountEntry[], successLabel: string): TreeNode[] {
  return mounts.map((m, i) => ({
    id: `${SERVER_PREFIX}${i}`,
    label: m.name,
    children: [{ id: `${SERVER_PREFIX}${i}/success`, label: `${successLabel}: ${m.success}` }],
  }))
}

/** The items behind the ticked server nodes, in list order; ticked detail lines and disabled nodes do not count. */
export function tickedItems<T>(items: readonly T[], tree: readonly TreeNode[], tickedIds: readonly string[]): T[] {
  const ticked = new Set(tickedIds)
  return items.filter((_, i) => {
    const node = tree[i]
    return node !== undefined && !node.disabled && ticked.has(node.id)
  })
}

// --- Mounting -----------------------------------------------------------------------------------------

/** One row of the mount dialog. */
export interface MountRow {
  name: string
  monitor: boolean
  callback_base_url: string
  callback_protocol: number
}

export function emptyMountRow(): MountRow {
  return { name: '', monitor: true, callback_base_url: '', callback_protocol: DEFAULT_PROTOCOL }
}

/**
 * The mount request of the rows that have a name and either no monitoring or a call-back address; null when
 * none has. The request carries one call-back for all rows: that of the first monitored row, or an empty
 * address when none is monitored.
 */
export function mountRequest(rows: readonly MountRow[]): MountRequest | null {
  const kept = rows.filter((r) => r.name !== '' && (!r.monitor || r.callback_base_url !== ''))
  if (kept.length === 0) return null
  const monitored = kept.find((r) => r.monitor)
  return {
    server_names: kept.map((r) => ({ name: r.name, monitor: r.monitor })),
    call_back: monitored
      ? { base_url: monitored.callback_base_url, protocol: protocolOr(monitored.callback_protocol) }
      : { base_url: '', protocol: DEFAULT_PROTOCOL },
  }
}
