// The interface layer's only door to the desktop shell.
//
// Inside the shell the page has a script message handler, `webkit.messageHandlers.quillmere`, whose
// `postMessage({ command, args })` (the arguments as JSON text) resolves to the reply as JSON text:
// `{"result": ...}` or `{"error": "..."}`. The shell sends events by calling `window.__quillmereShellEvent(name,
// payloadJson)`, which this module sets. In a plain browser there is no handler and every call rejects with
// `ShellUnavailableError`, so the same interface also runs under Vite.

export class ShellUnavailableError extends Error {
  constructor() {
    super('not available')
    this.name = 'ShellUnavailableError'
  }
}

/** The shell's command handler as the page sees it. */
export interface ShellMessageHandler {
  postMessage(message: { command: string; args: string }): Promise<unknown>
}

export type ShellEventReceiver = (name: string, payloadJson: string) => void

/** The window globals the bridge reads and sets; injectable so tests run without a browser. */
export interface ShellBridgeGlobals {
  webkit?: { messageHandlers?: { quillmere?: ShellMessageHandler } }
  __quillmereShellEvent?: ShellEventReceiver
}

type Handler = (payload: unknown) => void

const windowGlobals = () => (typeof window === 'undefined' ? undefined : (window as unknown as ShellBridgeGlobals))
let globalsSource: () => ShellBridgeGlobals | undefined = windowGlobals
let receiving = false
const handlers = new Map<string, Set<Handler>>()

/**
 * Replaces the globals the bridge reads (tests pass a fake `webkit` handler; no argument restores `window`) and
 * forgets every listener.
 */
export function setShellBridgeGlobals(globals?: ShellBridgeGlobals): void {
  globalsSource = globals ? () => globals : windowGlobals
  receiving = false
  handlers.clear()
}

function commandHandler(): ShellMessageHandler | undefined {
  const handler = globalsSource()?.webkit?.messageHandlers?.quillmere
  return typeof handler?.postMessage === 'function' ? handler : undefined
}

export function isShellAvailable(): boolean {
  return commandHandler() !== undefined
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

function connect(): ShellMessageHandler {
  const handler = commandHandler()
  if (!handler) throw new ShellUnavailableError()
  if (!receiving) {
    const globals = globalsSource() as ShellBridgeGlobals
    globals.__quillmereShellEvent = dispatch
    receiving = true
  }
  return handler
}

/** Calls `handler` with the parsed payload of every shell event `event`; resolves to the matching unlisten. */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  connect()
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
  const replyJson = await connect().postMessage({ command, args: JSON.stringify(args ?? {}) })
  let reply: { result?: unknown; error?: unknown }
  try {
    reply = JSON.parse(String(replyJson)) as { result?: unknown; error?: unknown }
  } catch {
    throw new Error(`unreadable reply from the shell: ${String(replyJson)}`)
  }
  if (reply !== null && typeof reply === 'object' && typeof reply.error === 'string') throw new Error(reply.error)
  return (reply?.result ?? null) as T
}
