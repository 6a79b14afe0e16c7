// The remote servers and the mounts.
import { LOOPBACK_HOST } from '../session'
import {
  asArray,
  asObject,
  asText,
  unreadable,
  type ApiTransport,
  type JsonObject,
  type RequestOptions,
} from '../transport'
import {
  DEFAULT_PROTOCOL,
  type MountEntry,
  type MountRequest,
  type RemoteServerEntry,
  type RemoteServerTokens,
} from '../types'

/** The reply's `remote_server_tokens`, each read member by member; null when it has none. */
function remoteServerTokens(reply: JsonObject): RemoteServerTokens | null {
  if (reply.remote_server_tokens === undefined || reply.remote_server_tokens === null) return null
  const tokens: RemoteServerTokens = {}
  for (const [name, value] of Object.entries(asObject(reply.remote_server_tokens))) {
    const v = asObject(value)
    const protocol = typeof v.protocol === 'number' && Number.isInteger(v.protocol) ? v.protocol : DEFAULT_PROTOCOL
    tokens[name] = { base_url: asText(v.base_url), protocol }
  }
  return tokens
}

export const serverEndpoints = {
  /** The remote servers of the service; null when the reply carries no `remote_server_tokens`. */
  async remoteServers(this: ApiTransport, options: RequestOptions = {}): Promise<RemoteServerTokens | null> {
    return remoteServerTokens(await this.sendForJson('login_remote', options))
  },

  /** Adds remote servers; a reply without `remote_server_tokens` is a failure. */
  async addRemoteServers(
    this: ApiTransport,
    entries: RemoteServerEntry[],
    options: RequestOptions = {},
  ): Promise<RemoteServerTokens> {
    const reply = await this.sendForJson('login_remote', {
      ...options,
      method: 'POST',
      body: { remote_servers: entries },
    })
    const tokens = remoteServerTokens(reply)
    if (tokens === null) throw unreadable('no remote_server_tokens')
    return tokens
  },

  async removeRemoteServers(
    this: ApiTransport,
    entries: RemoteServerEntry[],
    options: RequestOptions = {},
  ): Promise<RemoteServerTokens | null> {
    const reply = await this.sendForJson('login_remote', {
      ...options,
      method: 'DELETE',
      body: { remote_servers: entries },
    })
    return remoteServerTokens(reply)
  },

  async mounts(this: ApiTransport, options: RequestOptions = {}): Promise<MountEntry[]> {
    const reply = await this.sendForJson('mount', options)
    return asArray<unknown>(reply.server_names).map((entry) => {
      const e = asObject(entry)
      return { name: asText(e.name), success: e.success === true }
    })
  },

  mount(this: ApiTransport, request: MountRequest, options: RequestOptions = {}): Promise<void> {
    return this.sendOk('mount', { ...options, method: 'POST', body: request })
  },

  /** Unmounts servers; the call-back is fixed to the loopback host over HTTPS without a port. */
  unmount(this: ApiTransport, serverNames: string[], options: RequestOptions = {}): Promise<void> {
    const body: MountRequest = {
      server_names: serverNames.map((name) => ({ name, monitor: true })),
      call_back: { base_url: `https://${LOOPBACK_HOST}`, protocol: 3 },
    }
    return this.sendOk('unmount', { ...options, method: 'POST', body })
  },
}
