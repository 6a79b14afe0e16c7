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
  /**
   * @param startUrl the service address the client was started with (the shell's `--service`), standing in for
   *   the default address while none is stored; it is never stored by the session itself.
   */
  constructor(
    private readonly store: PreferenceStore,
    private readonly pageProtocol: string | undefined = globalThis.location?.protocol,
    private readonly startUrl: string | null = null,
  ) {}

  /**
   * The stored base address; when nothing or an empty text is stored, the start address, else the default one
   * (neither is stored).
   */
  get baseUrl(): string {
    return this.store.get(SessionKeys.apiBaseUrl) || this.startUrl || defaultBaseUrl(this.pageProtocol)
  }

  /** The start address while it is the base address in use (no address is stored), else null. */
  get startUrlInUse(): string | null {
    return this.store.get(SessionKeys.apiBaseUrl) ? null : this.startUrl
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
