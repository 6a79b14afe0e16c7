import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  invoke,
  isShellAvailable,
  listen,
  setShellBridgeGlobals,
  ShellUnavailableError,
  type ShellBridgeGlobals,
} from './shellBridge'

/** A stand-in for the shell's side: the command handler, and the shell calling the page's event receiver. */
function fakeShell(answer: (command: string, argsJson: string) => string) {
  const calls: Array<{ command: string; argsJson: string }> = []
  const globals: ShellBridgeGlobals = {
    webkit: {
      messageHandlers: {
        quillmere: {
          // The engine answers asynchronously.
          postMessage: ({ command, args }) => {
            calls.push({ command, argsJson: args })
            return Promise.resolve(answer(command, args))
          },
        },
      },
    },
  }
  return {
    globals,
    calls,
    emit: (name: string, payloadJson: string) => globals.__quillmereShellEvent?.(name, payloadJson),
  }
}

afterEach(() => setShellBridgeGlobals())

describe('outside the shell', () => {
  it.each([
    ['no globals at all', {}],
    ["message handlers but not the shell's", { webkit: { messageHandlers: {} } }],
    ['a shell handler that cannot post', { webkit: { messageHandlers: { quillmere: {} as never } } }],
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
    // One receiver for every listener.
    expect(fake.globals.__quillmereShellEvent).toBeTypeOf('function')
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

  it("rejects with the engine's failure when the message cannot be delivered", async () => {
    setShellBridgeGlobals({
      webkit: { messageHandlers: { quillmere: { postMessage: () => Promise.reject(new Error('page closed')) } } },
    })
    await expect(invoke('exit_for_relaunch')).rejects.toThrow('page closed')
  })
})

describe('the event receiver', () => {
  it('is set on first use and keeps working under a recorder that wraps it', async () => {
    const fake = fakeShell(() => '{"result":null}')
    setShellBridgeGlobals(fake.globals)
    expect(fake.globals.__quillmereShellEvent).toBeUndefined()
    const routes: unknown[] = []
    await listen('navigate', (r) => routes.push(r))
    // As a window test records events: the bridge's receiver stays the one that delivers.
    const recorded: string[] = []
    const previous = fake.globals.__quillmereShellEvent
    fake.globals.__quillmereShellEvent = (name, payloadJson) => {
      recorded.push(name)
      previous?.(name, payloadJson)
    }
    await listen('navigate', () => {})
    fake.emit('navigate', '"/search"')
    expect(routes).toEqual(['/search'])
    expect(recorded).toEqual(['navigate'])
  })
})
