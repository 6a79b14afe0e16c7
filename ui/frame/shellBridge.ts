// The interface layer's only door to the desktop shell.
//
// Inside the shell the page gets Qt's web channel: `qt.webChannelTransport` (set by the web view) and the
// `QWebChannel` client (injected by the shell before any page script runs). The channel publishes one object,
// `shell`, with `invoke(command, argsJson, callback)` answering `{"result": ...}` or `{"error": "..."}` as JSON text,
// and a signal `event(name, payloadJson)`. In a plain browser neither global exists and every call rejects
// with `ShellUnavailableError`, so the same interface also runs under Vite.

export class ShellUnavailableError extends Error {
  constructor() {
    super('not available')
    this.name = 'ShellUnavailableError'
  }
}

interface QtSignal<Args extends unknown[]> {
  connect(handler: (...args: Args) => void): void
}

/** The `shell` object as the web channel client presents it. */
export interface ShellChannelObject {
  invoke(command: string, argsJson: string, callback: (replyJson: string) => void): void
  event: QtSignal<[name: string, payloadJson: string]>
}

export type QWebChannelConstructor = new (
  transport: unknown,
  initCallback: (channel: { objects: Record<string, unknown> }) => void,
) => unknown

/** The window globals the bridge reads; injectable so tests run without a browser. */
export interface ShellBridgeGlobals {
  qt?: { webChannelTransport?: unknown }
  QWebChannel?: QWebChannelConstructor
}

type Handler = (payload: unknown) => void

let globalsSource: () => ShellBridgeGlobals | undefined = () =>
  typeof window === 'undefined' ? undefined : (window as unknown as ShellBridgeGlobals)
let connection: Promise<ShellChannelObject> | undefined
const handlers = new Map<string, Set<Handler>>()

/**
 * Replaces the globals the bridge reads (tests pass a fake `qt` and `QWebChannel`; no argument restores
 * `window`) and forgets the current connection and every listener.
 */
export function setShellBridgeGlobals(globals?: ShellBridgeGlobals): void {
  globalsSource = globals
    ? () => globals
    : () => (typeof window === 'undefined' ? undefined : (window as unknown as ShellBridgeGlobals))
  connection = undefined
  handlers.clear()
}

export function isShellAvailable(): boolean {
  const g = globalsSource()
  return g?.qt?.webChannelTransport !== undefined && typeof g?.QWebChannel === 'function'
}

function dispatch(name: string, payloadJson: string): void {
  const listeners = handlers.get(name)
  if (!listeners || listeners.size === 0) return
  let payload: unknown
  try {
    payload = JSON.parse(payloadJson)
  } catch (error) {
    console.warn(`Shell event "${name}" carried unreadable JSON:`, error)
    return
  }
  // A copy, so a handler may unlisten (itself or others) while the event is delivered.
  for (const handler of [...listeners]) handler(payload)
}

function connect(): Promise<ShellChannelObject> {
  if (!isShellAvailable()) return Promise.reject(new ShellUnavailableError())
  if (!connection) {
    const g = globalsSource() as Required<ShellBridgeGlobals>
    connection = new Promise<ShellChannelObject>((resolve, reject) => {
      new g.QWebChannel(g.qt.webChannelTransport, (channel) => {
        const shell = channel.objects.shell as ShellChannelObject | undefined
        if (!shell) {
          reject(new ShellUnavailableError())
          return
        }
        shell.event.connect(dispatch)
        resolve(shell)
      })
    })
    // A failed connection is not kept, so a later call tries again.
    connection.catch(() => {
      connection = undefined
    })
  }
  return connection
}

/** Calls `handler` with the parsed payload of every shell event `event`; resolves to the matching unlisten. */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  await connect()
  const wrapped: Handler = (payload) => handler(payload as T)
  let listeners = handlers.get(event)
  if (!listeners) {
    listeners = new Set()
    handlers.set(event, listeners)
  }
  listeners.add(wrapped)
  return () => {
    handlers.get(event)?.delete(wrapped)
  }
}

/** Runs a shell command; resolves to its JSON result, rejects with the shell's message when it is refused. */
export async function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  const shell = await connect()
  return new Promise<T>((resolve, reject) => {
    shell.invoke(command, JSON.stringify(args ?? {}), (replyJson) => {
      let reply: { result?: unknown; error?: unknown }
      try {
        reply = JSON.parse(replyJson) as { result?: unknown; error?: unknown }
      } catch {
        reject(new Error(`unreadable reply from the shell: ${String(replyJson)}`))
        return
      }
      if (reply !== null && typeof reply === 'object' && typeof reply.error === 'string') {
        reject(new Error(reply.error))
        return
      }
      resolve((reply?.result ?? null) as T)
    })
  })
}
