// The one client through which every view reaches the Quillmere service ("<base>/api/<endpoint>").
import { containingFolder } from './paths'
import { preferenceStore, type PreferenceStore } from './preferenceStore'
import { LOOPBACK_HOST, SessionKeys } from './session'
import { DEFAULT_PROTOCOL } from './types'
import type {
  ClipboardOperation,
  ContentRules,
  ContentSearchRequest,
  FileEntry,
  IconResult,
  LauncherGroupsReply,
  MountEntry,
  MountRequest,
  QuickLauncherRequest,
  RemoteServerEntry,
  RemoteServerTokens,
  ResultPage,
  RulesProgressReply,
  SearchRequest,
  ServiceConfig,
  UpdateConfigRequest,
  WireLauncherGroup,
} from './types'

export { dateToFileTime, fileTimeToDate, fileTimeToMillis } from './fileTime'

export type HttpMethod = 'GET' | 'POST' | 'DELETE'

export interface RequestOptions {
  /** Send the stored token in `Authorization` (default true). */
  authenticated?: boolean
  /** Route the request to this server through `x-proxy`. */
  server?: string | null
  signal?: AbortSignal
  /** Abort the request after this many milliseconds (default: no limit). */
  timeoutMs?: number
  /** Let the request complete even when the window that sent it closes. */
  keepalive?: boolean
}

export interface SendOptions extends RequestOptions {
  method?: HttpMethod
  /** Sent as JSON text with `Content-Type` "application/json". */
  body?: unknown
  /** Send `Content-Type` "application/json" even without a body. */
  jsonContentType?: boolean
  /** Bypass every response cache. */
  noCache?: boolean
  /** Ask for the bytes from `start` to `end` (inclusive) with a `Range` header. */
  range?: { start: number; end: number }
}

/**
 * Why a request failed:
 * - status: a reply arrived whose status is not 2xx (the body was not read);
 * - network: no reply arrived;
 * - timeout: the request's own time limit ran out;
 * - cancelled: the caller's signal aborted it (never reported to the user);
 * - unreadable: a 2xx reply whose body is not the JSON expected.
 */
export type FailureKind = 'status' | 'network' | 'timeout' | 'cancelled' | 'unreadable'

export class RequestFailure extends Error {
  readonly kind: FailureKind
  readonly status?: number
  readonly statusText?: string
  /** A message the service itself gave for the failure (clipboard `message`, content rules `error`). */
  readonly serviceMessage?: string

  constructor(
    kind: FailureKind,
    message: string,
    details: { status?: number; statusText?: string; serviceMessage?: string; cause?: unknown } = {},
  ) {
    super(message, details.cause === undefined ? undefined : { cause: details.cause })
    this.name = 'RequestFailure'
    this.kind = kind
    this.status = details.status
    this.statusText = details.statusText
    this.serviceMessage = details.serviceMessage
  }

  /**
   * The text the failure carries by itself: the service's own message, or the platform's description
   * of a network failure. A refused status and an unreadable reply carry none: the view shows its own.
   */
  get ownText(): string | undefined {
    if (this.serviceMessage) return this.serviceMessage
    if (this.kind === 'network' && this.message) return this.message
    return undefined
  }
}

export function isCancellation(error: unknown): boolean {
  return error instanceof RequestFailure && error.kind === 'cancelled'
}

/** Whether work ended because it was called off (its signal aborted, a cancelled request, an AbortError): never reported. */
export function wasAborted(error: unknown, signal?: AbortSignal): boolean {
  if (signal?.aborted || isCancellation(error)) return true
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError'
}

/**
 * The text a view shows for a failure when it shows the failure's own text: that text, else the view's
 * catalogue message. Null for a cancellation, which is never reported.
 */
export function failureText(error: unknown, catalogueMessage: string): string | null {
  if (error instanceof RequestFailure) {
    if (error.kind === 'cancelled') return null
    return error.ownText ?? catalogueMessage
  }
  return catalogueMessage
}

/** Percent-encodes a text as one URL component (everything but letters, digits and - _ . ! ~ * ' ( )). */
export function encodeComponent(text: string): string {
  // encodeURIComponent throws on lone surrogates; they become U+FFFD as a UTF-8 encoder would write them.
  return encodeURIComponent(
    text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD'),
  )
}

/** A reply with any status; the body is read at most once. */
export class ApiReply {
  constructor(
    private readonly response: Response,
    private readonly finish: () => void,
    private readonly failureOf: (error: unknown) => RequestFailure,
  ) {}

  get status(): number {
    return this.response.status
  }

  get statusText(): string {
    return this.response.statusText
  }

  get ok(): boolean {
    return this.response.status >= 200 && this.response.status < 300
  }

  async text(): Promise<string> {
    try {
      return await this.response.text()
    } catch (error) {
      throw this.failureOf(error)
    } finally {
      this.finish()
    }
  }

  /** The body as JSON; a body that is not JSON is an "unreadable" failure. */
  async json<T = unknown>(): Promise<T> {
    const text = await this.text()
    try {
      return JSON.parse(text) as T
    } catch (error) {
      throw new RequestFailure('unreadable', `unreadable reply: ${(error as Error).message}`, {
        status: this.status,
        cause: error,
      })
    }
  }

  /** The value of a reply header, or null. */
  header(name: string): string | null {
    return this.response.headers.get(name)
  }

  /**
   * At most `limit` bytes of the body; the rest is never read (the transfer is cancelled). Also gives
   * whether the body went on beyond them. `onChunk` sees each part of those bytes as it arrives; the
   * next part is read once the promise it may return has settled. An error `onChunk` throws ends the read
   * (the transfer is cancelled) and is thrown as it is.
   */
  async bytesUpTo(
    limit: number,
    onChunk?: (chunk: Uint8Array) => void | Promise<void>,
  ): Promise<{ bytes: Uint8Array; more: boolean }> {
    const chunks: Uint8Array[] = []
    let length = 0
    let more = false
    let reader: ReadableStreamDefaultReader<Uint8Array> | undefined
    let refused = false
    const hand = async (chunk: Uint8Array) => {
      try {
        await onChunk?.(chunk)
      } catch (error) {
        refused = true
        throw error
      }
    }
    try {
      reader = this.response.body?.getReader()
      if (!reader) {
        const whole = new Uint8Array(await this.response.arrayBuffer())
        await hand(whole.subarray(0, limit))
        return { bytes: whole.subarray(0, limit), more: whole.length > limit }
      }
      while (length < limit) {
        const { done, value } = await reader.read()
        if (done) break
        chunks.push(value)
        await hand(value.subarray(0, limit - length))
        length += value.length
      }
      if (length > limit) more = true
      else if (length === limit) more = !(await reader.read()).done
      if (length >= limit) void reader.cancel().catch(() => {})
    } catch (error) {
      if (!refused) throw this.failureOf(error)
      void reader?.cancel().catch(() => {})
      throw error
    } finally {
      this.finish()
    }
    const bytes = new Uint8Array(Math.min(length, limit))
    let at = 0
    for (const chunk of chunks) {
      if (at >= bytes.length) break
      const part = chunk.subarray(0, bytes.length - at)
      bytes.set(part, at)
      at += part.length
    }
    return { bytes, more }
  }

  async arrayBuffer(): Promise<ArrayBuffer> {
    try {
      return await this.response.arrayBuffer()
    } catch (error) {
      throw this.failureOf(error)
    } finally {
      this.finish()
    }
  }

  /** Ends the request's time limit without reading the body. */
  release(): void {
    this.finish()
  }

  /** Throws the status failure when the reply is not 2xx. */
  assertOk(): this {
    if (!this.ok) {
      this.release()
      throw statusFailure(this)
    }
    return this
  }
}

function statusFailure(reply: ApiReply, serviceMessage?: string): RequestFailure {
  return new RequestFailure('status', `HTTP ${reply.status} ${reply.statusText}`.trim(), {
    status: reply.status,
    statusText: reply.statusText,
    serviceMessage,
  })
}

type JsonObject = Record<string, unknown>

function asObject(value: unknown): JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as JsonObject) : {}
}

function asArray<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : []
}

function asText(value: unknown): string {
  return typeof value === 'string' ? value : ''
}

function unreadable(what: string): RequestFailure {
  return new RequestFailure('unreadable', `unreadable reply: ${what}`)
}

export interface ApiClientDeps {
  fetch?: typeof globalThis.fetch
  store?: PreferenceStore
  now?: () => number
}

export class ApiClient {
  private readonly fetchFn: typeof globalThis.fetch
  private readonly store: PreferenceStore
  private readonly now: () => number

  /** `baseUrl` is scheme, host and port without a trailing slash; the client keeps it for its lifetime. */
  constructor(
    readonly baseUrl: string,
    deps: ApiClientDeps = {},
  ) {
    this.fetchFn = deps.fetch ?? ((input, init) => globalThis.fetch(input, init))
    this.store = deps.store ?? preferenceStore()
    this.now = deps.now ?? Date.now
  }

  private get token(): string | null {
    return this.store.get(SessionKeys.accessToken)
  }

  url(endpoint: string): string {
    return `${this.baseUrl}/api/${endpoint}`
  }

  /** Sends one request; resolves with the reply whatever its status, rejects with a `RequestFailure`. */
  send(endpoint: string, options: SendOptions = {}): Promise<ApiReply> {
    return this.sendTo(this.url(endpoint), options)
  }

  /**
   * Sends one request to an address this client built (such as a download address, which carries its
   * own query); an address of another service is refused.
   */
  sendToAddress(address: string, options: SendOptions = {}): Promise<ApiReply> {
    if (!address.startsWith(this.url(''))) {
      return Promise.reject(new RequestFailure('network', `not an address of this service: ${address}`))
    }
    return this.sendTo(address, options)
  }

  private async sendTo(address: string, options: SendOptions): Promise<ApiReply> {
    const {
      method = 'GET',
      body,
      authenticated = true,
      server,
      signal,
      timeoutMs,
      keepalive,
      jsonContentType,
      noCache,
      range,
    } = options
    const headers: Record<string, string> = {}
    if (authenticated) {
      const token = this.token
      if (token !== null) headers.Authorization = token
    }
    if (server) headers['x-proxy'] = server
    const hasBody = body !== undefined
    if (hasBody || jsonContentType) headers['Content-Type'] = 'application/json'
    if (range) headers.Range = `bytes=${range.start}-${range.end}`

    // One controller for both the caller's signal and the time limit (AbortSignal.any is too new for
    // the shell's web view).
    const controller = new AbortController()
    let timedOut = false
    let timer: ReturnType<typeof setTimeout> | undefined
    const onCallerAbort = () => controller.abort()
    const finish = () => {
      if (timer !== undefined) clearTimeout(timer)
      timer = undefined
      signal?.removeEventListener('abort', onCallerAbort)
    }
    const failureOf = (error: unknown): RequestFailure => {
      if (error instanceof RequestFailure) return error
      if (timedOut) return new RequestFailure('timeout', `timed out after ${timeoutMs} ms`, { cause: error })
      if (signal?.aborted) return new RequestFailure('cancelled', 'request cancelled', { cause: error })
      const description = error instanceof Error ? error.message : String(error)
      return new RequestFailure('network', description, { cause: error })
    }

    if (signal?.aborted) throw new RequestFailure('cancelled', 'request cancelled')
    signal?.addEventListener('abort', onCallerAbort)
    if (timeoutMs !== undefined && timeoutMs > 0) {
      timer = setTimeout(() => {
        timedOut = true
        controller.abort()
      }, timeoutMs)
    }

    const init: RequestInit = {
      method,
      headers,
      mode: 'cors',
      signal: controller.signal,
    }
    if (hasBody) init.body = JSON.stringify(body)
    if (keepalive) init.keepalive = true
    if (noCache) init.cache = 'no-store'

    let response: Response
    try {
      response = await this.fetchFn(address, init)
    } catch (error) {
      finish()
      throw failureOf(error)
    }
    return new ApiReply(response, finish, failureOf)
  }

  private async sendOk(endpoint: string, options: SendOptions): Promise<void> {
    const reply = await this.send(endpoint, options)
    reply.assertOk()
    reply.release()
  }

  private async sendForJson(endpoint: string, options: SendOptions): Promise<JsonObject> {
    const reply = await this.send(endpoint, options)
    reply.assertOk()
    return asObject(await reply.json())
  }

  // --- Session -------------------------------------------------------------------------------------

  /** GET "ver" without token; the reply's `ver`, empty when it is missing. */
  async version(options: RequestOptions & { noCache?: boolean } = {}): Promise<string> {
    const reply = await this.sendForJson('ver', { ...options, authenticated: false })
    return asText(reply.ver)
  }

  /** True when "ver" answers with a 2xx status within the time limit; never throws. */
  async probe(timeoutMs: number, signal?: AbortSignal): Promise<boolean> {
    try {
      const reply = await this.send('ver', { authenticated: false, timeoutMs, signal })
      reply.release()
      return reply.ok
    } catch {
      return false
    }
  }

  /** The user agreement as an HTML fragment; empty when missing. */
  async agreement(options: RequestOptions = {}): Promise<string> {
    const reply = await this.sendForJson('agreement', { ...options, authenticated: false })
    return asText(reply.agreement)
  }

  /** POST "login"; the access token of the reply. */
  async login(username: string, password: string, options: RequestOptions = {}): Promise<string> {
    const reply = await this.sendForJson('login', {
      ...options,
      method: 'POST',
      authenticated: false,
      body: { username, password },
    })
    if (typeof reply.access_token !== 'string' || reply.access_token === '') throw unreadable('no access_token')
    return reply.access_token
  }

  // --- Searches ------------------------------------------------------------------------------------

  private async resultPage(endpoint: string, body: unknown, options: RequestOptions): Promise<ResultPage> {
    const reply = await this.sendForJson(endpoint, { ...options, method: 'POST', body })
    const data = asArray<FileEntry>(reply.data)
    const total = typeof reply.total === 'number' ? reply.total : data.length
    return { data, total }
  }

  search(request: SearchRequest, options: RequestOptions = {}): Promise<ResultPage> {
    return this.resultPage('search', request, options)
  }

  contentSearch(request: ContentSearchRequest, options: RequestOptions = {}): Promise<ResultPage> {
    return this.resultPage('content_search', request, options)
  }

  quickLauncher(request: QuickLauncherRequest, options: RequestOptions = {}): Promise<ResultPage> {
    return this.resultPage('quick_launcher', request, options)
  }

  // --- Launcher panel ------------------------------------------------------------------------------

  async launcherGroups(options: RequestOptions = {}): Promise<LauncherGroupsReply> {
    const reply = await this.sendForJson('launcher_groups', options)
    const groups = asArray<unknown>(reply.groups).map((group) => {
      const g = asObject(group)
      return {
        name: asText(g.name),
        items: asArray<unknown>(g.items).filter((i): i is string => typeof i === 'string'),
      }
    })
    return { groups, icons: asObject(reply.icons) as LauncherGroupsReply['icons'] }
  }

  saveLauncherGroups(groups: WireLauncherGroup[], options: RequestOptions = {}): Promise<void> {
    return this.sendOk('launcher_groups', { ...options, method: 'POST', body: { groups } })
  }

  // --- File actions --------------------------------------------------------------------------------

  openFile(path: string, admin: boolean, options: RequestOptions = {}): Promise<void> {
    return this.sendOk('openfile', {
      ...options,
      method: 'POST',
      body: { path, work_folder: containingFolder(path), admin },
    })
  }

  /** Shows the item in the file manager of the service's machine. */
  locate(path: string, options: RequestOptions = {}): Promise<void> {
    return this.sendOk(`locate/?path=${encodeComponent(path)}`, options)
  }

  /**
   * The download address of a file. The token travels in the query (a new browsing target cannot carry
   * headers); it is percent-encoded like the other query values.
   */
  downloadUrl(fullPath: string, server?: string | null, withStamp = false): string {
    let url = `${this.url('download/')}${encodeComponent(fullPath)}?Authorization=${encodeComponent(this.token ?? '')}`
    if (server) url += `&x-proxy=${encodeComponent(server)}`
    if (withStamp) url += `&t=${this.now()}`
    return url
  }

  /** POST "icons_vec"; the `icons` of the reply in the order of `paths`. */
  async icons(paths: string[], size: number, options: RequestOptions = {}): Promise<IconResult[]> {
    const reply = await this.sendForJson('icons_vec', { ...options, method: 'POST', body: { paths, size } })
    return asArray<IconResult>(reply.icons)
  }

  /** Places one file on the clipboard of the service's machine; a failure carries the service's message. */
  async clipboard(fullPath: string, operation: ClipboardOperation, options: RequestOptions = {}): Promise<void> {
    const reply = await this.send('clipboard', {
      ...options,
      server: undefined,
      method: 'POST',
      body: { files: [fullPath], operation },
    })
    if (reply.ok) return reply.release()
    let message = ''
    try {
      message = asText(asObject(await reply.json()).message)
    } catch {
      // a body that is not JSON carries no message
    }
    throw statusFailure(reply, message || `Clipboard operation failed: ${reply.statusText}`)
  }

  // --- Settings ------------------------------------------------------------------------------------

  /**
   * Like `sendOk`, but a refused request (400) carries the service's own explanation, its `error` or `message`,
   * for a form to show beside its own text.
   */
  private async sendOkExplained(endpoint: string, options: SendOptions): Promise<void> {
    const reply = await this.send(endpoint, options)
    if (reply.ok) return reply.release()
    let message: string | undefined
    if (reply.status === 400) {
      try {
        const body = asObject(await reply.json())
        message = asText(body.error) || asText(body.message) || undefined
      } catch {
        // a body that is not JSON carries no explanation
      }
    } else {
      reply.release()
    }
    throw statusFailure(reply, message)
  }

  changePassword(oldPassword: string, newPassword: string, options: RequestOptions = {}): Promise<void> {
    return this.sendOkExplained('change_password', {
      ...options,
      method: 'POST',
      body: { old_password: oldPassword, new_password: newPassword },
    })
  }

  /** Asks the service to restart; always kept alive so it completes when the window goes away. */
  relaunch(options: RequestOptions = {}): Promise<void> {
    return this.sendOk('relaunch', { ...options, keepalive: true })
  }

  /** The number of files whose content is searchable. */
  async contentStatus(options: RequestOptions = {}): Promise<number> {
    const reply = await this.sendForJson('content_status', { ...options, method: 'POST', jsonContentType: true })
    if (typeof reply.searchable_files !== 'number') throw unreadable('no searchable_files')
    return reply.searchable_files
  }

  /**
   * The service's configuration. Members of the wrong type read as missing: texts as empty, flags as off, lists
   * as empty (elements of the wrong shape left out), numbers as NaN, so the caller can put its own default there.
   */
  async getConfig(options: RequestOptions = {}): Promise<ServiceConfig> {
    const reply = await this.sendForJson('get_config', options)
    const asNumber = (value: unknown) => (typeof value === 'number' ? value : Number.NaN)
    return {
      server_name: asText(reply.server_name),
      port_https: asNumber(reply.port_https),
      port_http: asNumber(reply.port_http),
      drive_list: asArray<unknown>(reply.drive_list).filter((d): d is string => typeof d === 'string'),
      open_link_after_boot: reply.open_link_after_boot === true,
      hide_console_on_startup: reply.hide_console_on_startup === true,
      max_batch: asNumber(reply.max_batch),
      hot_keys: asArray<unknown>(reply.hot_keys)
        .filter((item) => item !== null && typeof item === 'object' && !Array.isArray(item))
        .map((item) => {
          const fields = asObject(item)
          return { name: asText(fields.name), hot_key: asText(fields.hot_key), param: asText(fields.param) }
        }),
    }
  }

  /** Sends the configuration; empty lists travel as null. */
  updateConfig(config: ServiceConfig, currentPassword: string, options: RequestOptions = {}): Promise<void> {
    const body: UpdateConfigRequest = {
      ...config,
      drive_list: config.drive_list.length ? config.drive_list : null,
      hot_keys: config.hot_keys.length ? config.hot_keys : null,
      current_password: currentPassword,
    }
    return this.sendOkExplained('update_config', { ...options, method: 'POST', body })
  }

  // --- Remote servers and mounts -------------------------------------------------------------------

  private static remoteServerTokens(reply: JsonObject): RemoteServerTokens | null {
    if (reply.remote_server_tokens === undefined || reply.remote_server_tokens === null) return null
    const tokens: RemoteServerTokens = {}
    for (const [name, value] of Object.entries(asObject(reply.remote_server_tokens))) {
      const v = asObject(value)
      const protocol = typeof v.protocol === 'number' && Number.isInteger(v.protocol) ? v.protocol : DEFAULT_PROTOCOL
      tokens[name] = { base_url: asText(v.base_url), protocol }
    }
    return tokens
  }

  /** The remote servers of the service; null when the reply carries no `remote_server_tokens`. */
  async remoteServers(options: RequestOptions = {}): Promise<RemoteServerTokens | null> {
    return ApiClient.remoteServerTokens(await this.sendForJson('login_remote', options))
  }

  /** Adds remote servers; a reply without `remote_server_tokens` is a failure. */
  async addRemoteServers(entries: RemoteServerEntry[], options: RequestOptions = {}): Promise<RemoteServerTokens> {
    const reply = await this.sendForJson('login_remote', {
      ...options,
      method: 'POST',
      body: { remote_servers: entries },
    })
    const tokens = ApiClient.remoteServerTokens(reply)
    if (tokens === null) throw unreadable('no remote_server_tokens')
    return tokens
  }

  async removeRemoteServers(
    entries: RemoteServerEntry[],
    options: RequestOptions = {},
  ): Promise<RemoteServerTokens | null> {
    const reply = await this.sendForJson('login_remote', {
      ...options,
      method: 'DELETE',
      body: { remote_servers: entries },
    })
    return ApiClient.remoteServerTokens(reply)
  }

  async mounts(options: RequestOptions = {}): Promise<MountEntry[]> {
    const reply = await this.sendForJson('mount', options)
    return asArray<unknown>(reply.server_names).map((entry) => {
      const e = asObject(entry)
      return { name: asText(e.name), success: e.success === true }
    })
  }

  mount(request: MountRequest, options: RequestOptions = {}): Promise<void> {
    return this.sendOk('mount', { ...options, method: 'POST', body: request })
  }

  /** Unmounts servers; the call-back is fixed to the loopback host over HTTPS without a port. */
  unmount(serverNames: string[], options: RequestOptions = {}): Promise<void> {
    const body: MountRequest = {
      server_names: serverNames.map((name) => ({ name, monitor: true })),
      call_back: { base_url: `https://${LOOPBACK_HOST}`, protocol: 3 },
    }
    return this.sendOk('unmount', { ...options, method: 'POST', body })
  }

  // --- Content rules -------------------------------------------------------------------------------

  async contentRules(options: RequestOptions = {}): Promise<ContentRules> {
    const reply = await this.sendForJson('get_rules', options)
    return {
      // A rule is an object: anything else in the list could not be opened or sent back as a rule.
      rules: asArray<unknown>(reply.rules).filter(
        (rule): rule is SearchRequest => rule !== null && typeof rule === 'object' && !Array.isArray(rule),
      ),
      ext_handler_map: asArray<unknown>(reply.ext_handler_map).map((entry) => {
        const e = asObject(entry)
        return { ext: asText(e.ext), handler: asText(e.handler) }
      }),
    }
  }

  /** Writes the rules; a 400 reply carries the service's `error` in `serviceMessage`, the status tells 401. */
  async writeContentRules(rules: ContentRules, options: RequestOptions = {}): Promise<void> {
    const reply = await this.send('write_rules', { ...options, method: 'POST', body: rules })
    if (reply.ok) return reply.release()
    let error: string | undefined
    if (reply.status === 400) {
      try {
        error = asText(asObject(await reply.json()).error) || undefined
      } catch {
        // no readable error member
      }
    } else {
      reply.release()
    }
    throw statusFailure(reply, error)
  }

  async contentRulesProgress(options: RequestOptions = {}): Promise<RulesProgressReply> {
    const reply = await this.sendForJson('write_rules_progress', options)
    return {
      is_running: reply.is_running === true,
      start_time: Number(reply.start_time) || 0,
      total_file_count: Number(reply.total_file_count) || 0,
      current_file_count: Number(reply.current_file_count) || 0,
      message: asText(reply.message),
    }
  }
}
