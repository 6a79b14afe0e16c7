import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  invoke,
  isShellAvailable,
  listen,
  setShellBridgeGlobals,
  ShellUnavailableError,
  type QWebChannelConstructor,
  type ShellBridgeGlobals,
} from './shellBridge'

/** A stand-in for the shell's side of the web channel: the `shell` object and the channel constructor. */
function fakeShell(answer: (command: string, argsJson: string) => string) {
  const signalHandlers: Array<(name: string, payloadJson: string) => void> = []
  const calls: Array<{ command: string; argsJson: string }> = []
  let channelsCreated = 0
  const transport = { name: 'transport' }
  const shell = {
    invoke(command: string, argsJson: string, callback: (reply: string) => void) {
      calls.push({ command, argsJson })
      // The real channel answers asynchronously.
      queueMicrotask(() => callback(answer(command, argsJson)))
    },
    event: { connect: (h: (name: string, payloadJson: string) => void) => signalHandlers.push(h) },
  }
  const QWebChannel = function (this: unknown, t: unknown, init: (c: { objects: Record<string, unknown> }) => void) {
    expect(t).toBe(transport)
    channelsCreated++
    queueMicrotask(() => init({ objects: { shell } }))
  } as unknown as QWebChannelConstructor
  const globals: ShellBridgeGlobals = { qt: { webChannelTransport: transport }, QWebChannel }
  return {
    globals,
    calls,
    channelsCreated: () => channelsCreated,
    emit: (name: string, payloadJson: string) => signalHandlers.forEach((h) => h(name, payloadJson)),
  }
}

afterEach(() => setShellBridgeGlobals())

describe('outside the shell', () => {
  it.each([
    ['no globals at all', {}],
    ['a transport but no channel client', { qt: { webChannelTransport: {} } }],
    ['a channel client but no transport', { qt: {}, QWebChannel: function () {} as unknown as QWebChannelConstructor }],
  ])('reports "not available" with %s', async (_label, globals: ShellBridgeGlobals) => {
    setShellBridgeGlobals(globals)
    expect(isShellAvailable()).toBe(false)
    await expect(listen('navigate', () => {})).rejects.toBeInstanceOf(ShellUnavailableError)
    await expect(invoke('exit_for_relaunch')).rejects.toThrow('not available')
  })
})

describe('events', () => {
  it('delivers parsed payloads to the listeners of that event only, until unlistened', async () => {
    const fake = fakeShell(() => '{"result":null}')
    setShellBridgeGlobals(fake.globals)
    expect(isShellAvailable()).toBe(true)

    const routes: string[] = []
    const params: unknown[] = []
    const selects: unknown[] = []
    const unlistenNavigate = await listen<string>('navigate', (r) => routes.push(r))
    await listen('navigate-with-params', (p) => params.push(p))
    await listen('trigger-text-select', (p) => selects.push(p))

    fake.emit('navigate', '"/quick-launcher"')
    fake.emit('navigate-with-params', '{"route":"/search","params":"eyJwYXRoIjoiQzpcXCJ9"}')
    fake.emit('trigger-text-select', '""')
    fake.emit('something-else', '1')
    unlistenNavigate()
    fake.emit('navigate', '"/settings"')

    expect(routes).toEqual(['/quick-launcher'])
    expect(params).toEqual([{ route: '/search', params: 'eyJwYXRoIjoiQzpcXCJ9' }])
    expect(selects).toEqual([''])
    // One channel for every listener.
    expect(fake.channelsCreated()).toBe(1)
  })

  it('lets a handler unlisten another listener of the same event while it is delivered', async () => {
    const fake = fakeShell(() => '{"result":null}')
    setShellBridgeGlobals(fake.globals)
    const seen: string[] = []
    let unlistenSecond = () => {}
    await listen('navigate', () => {
      seen.push('first')
      unlistenSecond()
    })
    unlistenSecond = await listen('navigate', () => seen.push('second'))
    fake.emit('navigate', '"/a"')
    fake.emit('navigate', '"/b"')
    expect(seen).toEqual(['first', 'second', 'first'])
  })

  it('skips an event whose payload is not JSON and keeps listening', async () => {
    const fake = fakeShell(() => '{"result":null}')
    setShellBridgeGlobals(fake.globals)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const routes: unknown[] = []
    await listen('navigate', (r) => routes.push(r))
    fake.emit('navigate', '/not-json')
    fake.emit('navigate', '"/search"')
    expect(routes).toEqual(['/search'])
    expect(warn).toHaveBeenCalledOnce()
    warn.mockRestore()
  })
})

describe('commands', () => {
  it('sends the command with its arguments as JSON and resolves to the result', async () => {
    const fake = fakeShell((command) => (command === 'exit_for_relaunch' ? '{"result":null}' : '{"result":{"n":2}}'))
    setShellBridgeGlobals(fake.globals)
    await expect(invoke('exit_for_relaunch')).resolves.toBeNull()
    await expect(invoke('other', { a: [1, 'x'] })).resolves.toEqual({ n: 2 })
    expect(fake.calls).toEqual([
      { command: 'exit_for_relaunch', argsJson: '{}' },
      { command: 'other', argsJson: '{"a":[1,"x"]}' },
    ])
  })

  it.each([
    ['a refusal', '{"error":"unknown command: open_the_door"}', 'unknown command: open_the_door'],
    ['an unreadable reply', 'garbage', 'unreadable reply from the shell: garbage'],
  ])('rejects with the message of %s', async (_label, reply, message) => {
    const fake = fakeShell(() => reply)
    setShellBridgeGlobals(fake.globals)
    const error = await invoke('open_the_door').catch((e: unknown) => e)
    expect(error).toBeInstanceOf(Error)
    expect(error).not.toBeInstanceOf(ShellUnavailableError)
    expect((error as Error).message).toBe(message)
  })

  it('rejects as unavailable when the channel publishes no shell object', async () => {
    const QWebChannel = function (_t: unknown, init: (c: { objects: Record<string, unknown> }) => void) {
      init({ objects: {} })
    } as unknown as QWebChannelConstructor
    setShellBridgeGlobals({ qt: { webChannelTransport: {} }, QWebChannel })
    await expect(invoke('exit_for_relaunch')).rejects.toBeInstanceOf(ShellUnavailableError)
  })
})
