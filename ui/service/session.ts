// The service session: base address, access token and service version, all kept in the preference store.
import { PreferenceStore } from './preferenceStore'

export const SessionKeys = {
  apiBaseUrl: 'apiBaseUrl',
  accessToken: 'access_token',
  version: 'ver',
  remoteServers: 'remote_servers',
} as const

export const LOOPBACK_HOST = '127.0.0.1'

/** The loopback service on port 80 over HTTP, or on 443 over HTTPS when the page itself came over HTTPS. */
export function defaultBaseUrl(pageProtocol: string | undefined = globalThis.location?.protocol): string {
  return pageProtocol === 'https:' ? `https://${LOOPBACK_HOST}:443` : `http://${LOOPBACK_HOST}:80`
}

/** The loopback service on one port over plain HTTP, as the port scan names it. */
export function loopbackBaseUrl(port: number): string {
  return `http://${LOOPBACK_HOST}:${port}`
}

export class ServiceSession {
  constructor(
    private readonly store: PreferenceStore,
    private readonly pageProtocol: string | undefined = globalThis.location?.protocol,
  ) {}

  /** The stored base address, or the default one (not stored) when nothing or an empty text is stored. */
  get baseUrl(): string {
    return this.store.get(SessionKeys.apiBaseUrl) || defaultBaseUrl(this.pageProtocol)
  }

  setBaseUrl(url: string): void {
    this.store.set(SessionKeys.apiBaseUrl, url)
  }

  get token(): string | null {
    return this.store.get(SessionKeys.accessToken)
  }

  setToken(token: string): void {
    this.store.set(SessionKeys.accessToken, token)
  }

  get isLoggedIn(): boolean {
    return this.token !== null
  }

  get version(): string {
    return this.store.get(SessionKeys.version) ?? ''
  }

  setVersion(version: string): void {
    this.store.set(SessionKeys.version, version)
  }

  /** Forgets the token, the version and the remote-server cache; routing to the login view is the caller's. */
  clearLogin(): void {
    this.store.remove(SessionKeys.accessToken)
    this.store.remove(SessionKeys.version)
    this.store.remove(SessionKeys.remoteServers)
  }
}
