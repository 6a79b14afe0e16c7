// The client core every endpoint goes through ("<base>/api/<endpoint>"): request options, the failure kinds, the
// reply and how it is read, and the sending itself (headers, one abort controller for the caller's signal and the
// time limit). The endpoints of each area are in `endpoints/`; `apiClient.ts` puts the two together.
import { preferenceStore, type PreferenceStore } from './preferenceStore'
import { SessionKeys } from './session'
import type { FileEntry, ResultPage } from './types'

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

export function statusFailure(reply: ApiReply, serviceMessage?: string): RequestFailure {
  return new RequestFailure('status', `HTTP ${reply.status} ${reply.statusText}`.trim(), {
    status: reply.status,
    statusText: reply.statusText,
    serviceMessage,
  })
}

export type JsonObject = Record<string, unknown>

export function asObject(value: unknown): JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as JsonObject) : {}
}

export function asArray<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : []
}

export function asText(value: unknown): string {
  return typeof value === 'string' ? value : ''
}

export function unreadable(what: string): RequestFailure {
  return new RequestFailure('unreadable', `unreadable reply: ${what}`)
}

export interface ApiClientDeps {
  fetch?: typeof globalThis.fetch
  store?: PreferenceStore
  now?: () => number
}

/** The client core; the endpoints build on its `send…` methods. */
export class ApiTransport {
  private readonly fetchFn: typeof globalThis.fetch
  private readonly store: PreferenceStore
  readonly now: () => number

  /** `baseUrl` is scheme, host and port without a trailing slash; the client keeps it for its lifetime. */
  constructor(
    readonly baseUrl: string,
    deps: ApiClientDeps = {},
  ) {
    this.fetchFn = deps.fetch ?? ((input, init) => globalThis.fetch(input, init))
    this.store = deps.store ?? preferenceStore()
    this.now = deps.now ?? Date.now
  }

  /** The stored access token. */
  get token(): string | null {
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

  /** Sends one request that must succeed; its body is not read. */
  async sendOk(endpoint: string, options: SendOptions): Promise<void> {
    const reply = await this.send(endpoint, options)
    reply.assertOk()
    reply.release()
  }

  /** Sends one request that must succeed; its body read as a JSON object (anything else reads as empty). */
  async sendForJson(endpoint: string, options: SendOptions): Promise<JsonObject> {
    const reply = await this.send(endpoint, options)
    reply.assertOk()
    return asObject(await reply.json())
  }

  /** POSTs a search request; the reply's rows and total (the number of rows when it has none). */
  async resultPage(endpoint: string, body: unknown, options: RequestOptions): Promise<ResultPage> {
    const reply = await this.sendForJson(endpoint, { ...options, method: 'POST', body })
    const data = asArray<FileEntry>(reply.data)
    const total = typeof reply.total === 'number' ? reply.total : data.length
    return { data, total }
  }

  /**
   * Like `sendOk`, but a refused request (400) carries the service's own explanation, its `error` or `message`,
   * for a form to show beside its own text.
   */
  async sendOkExplained(endpoint: string, options: SendOptions): Promise<void> {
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
}
