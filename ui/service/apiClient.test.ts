import { containingFolder } from './paths'
import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  ApiClient,
  RequestFailure,
  dateToFileTime,
  encodeComponent,
  failureText,
  fileTimeToDate,
  fileTimeToMillis,
  isCancellation,
} from './apiClient'
import { PreferenceStore, createMemoryStorage } from './preferenceStore'

const BASE = 'http://127.0.0.1:8080'

interface Call {
  url: string
  init: RequestInit
  headers: Record<string, string>
}

/** A fetch that records its calls and answers from `respond` (a Response, or throws). */
function fakeFetch(respond: (call: Call) => Response | Promise<Response> = () => json({})) {
  const calls: Call[] = []
  const fn = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const call = { url: String(input), init, headers: { ...(init.headers as Record<string, string>) } }
    calls.push(call)
    return respond(call)
  })
  return { fn: fn as unknown as typeof fetch, calls }
}

function json(body: unknown, status = 200, statusText = 'OK'): Response {
  return new Response(JSON.stringify(body), { status, statusText, headers: { 'Content-Type': 'application/json' } })
}

function client(respond?: Parameters<typeof fakeFetch>[0], token: string | null = 'tok.en') {
  const store = new PreferenceStore(createMemoryStorage(token === null ? {} : { access_token: token }))
  const fetch = fakeFetch(respond)
  return { api: new ApiClient(BASE, { fetch: fetch.fn, store, now: () => 1700000000123 }), store, calls: fetch.calls }
}

async function failureOf(promise: Promise<unknown>): Promise<RequestFailure> {
  try {
    await promise
  } catch (error) {
    expect(error).toBeInstanceOf(RequestFailure)
    return error as RequestFailure
  }
  throw new Error('expected a failure')
}

afterEach(() => {
  vi.useRealTimers()
})

describe('request headers and URL', () => {
  it('sends the stored token as it is, read at the moment of sending', async () => {
    const { api, store, calls } = client(() => json({ data: [], total: 0 }))
    await api.search({} as never)
    store.set('access_token', 'second')
    await api.search({} as never)
    expect(calls.map((c) => c.headers.Authorization)).toEqual(['tok.en', 'second'])
    expect(calls[0].url).toBe(`${BASE}/api/search`)
  })

  it.each([
    ['version', (api: ApiClient) => api.version()],
    ['agreement', (api: ApiClient) => api.agreement()],
    ['login', (api: ApiClient) => api.login('u', 'p').catch(() => undefined)],
  ])('%s carries no token', async (_name, call) => {
    const { api, calls } = client(() => json({ ver: '1', agreement: '', access_token: 't' }))
    await call(api)
    expect(calls[0].headers).not.toHaveProperty('Authorization')
  })

  it('omits Authorization when no token is stored', async () => {
    const { api, calls } = client(() => json({}), null)
    await api.mounts()
    expect(calls[0].headers).toEqual({})
  })

  it('sends Content-Type and JSON text only with a body, and x-proxy only when routed', async () => {
    const { api, calls } = client(() => new Response(null, { status: 204 }))
    await api.openFile('C:\\dir\\file.txt', true, { server: 'local' })
    await api.locate('/a b/c', { server: 'srv 1' })
    await api.saveLauncherGroups([{ name: 'g', items: ['/x'] }])
    const [open, locate, save] = calls
    expect(open.headers).toEqual({ Authorization: 'tok.en', 'x-proxy': 'local', 'Content-Type': 'application/json' })
    expect(open.init.method).toBe('POST')
    expect(JSON.parse(open.init.body as string)).toEqual({
      path: 'C:\\dir\\file.txt',
      work_folder: 'C:\\dir',
      admin: true,
    })
    expect(locate.url).toBe(`${BASE}/api/locate/?path=%2Fa%20b%2Fc`)
    expect(locate.headers).toEqual({ Authorization: 'tok.en', 'x-proxy': 'srv 1' })
    expect(locate.init.body).toBeUndefined()
    expect(save.headers).not.toHaveProperty('x-proxy')
  })

  it('content_status sends Content-Type without a body', async () => {
    const { api, calls } = client(() => json({ searchable_files: 1234 }))
    expect(await api.contentStatus()).toBe(1234)
    expect(calls[0].init.method).toBe('POST')
    expect(calls[0].init.body).toBeUndefined()
    expect(calls[0].headers['Content-Type']).toBe('application/json')
  })

  it('relaunch is always kept alive; other requests are not', async () => {
    const { api, calls } = client(() => new Response(null, { status: 200 }))
    await api.relaunch()
    await api.changePassword('a', 'b')
    expect(calls[0].init.keepalive).toBe(true)
    expect(calls[1].init.keepalive).toBeUndefined()
  })

  it('the unmount call-back is the loopback host over HTTPS without a port', async () => {
    const { api, calls } = client(() => new Response(null, { status: 200 }))
    await api.unmount(['a', 'b'])
    expect(JSON.parse(calls[0].init.body as string)).toEqual({
      server_names: [
        { name: 'a', monitor: true },
        { name: 'b', monitor: true },
      ],
      call_back: { base_url: 'https://127.0.0.1', protocol: 3 },
    })
  })

  it('update_config sends empty lists as null together with the current password', async () => {
    const { api, calls } = client(() => new Response(null, { status: 200 }))
    const config = {
      server_name: 's',
      port_https: 443,
      port_http: 80,
      drive_list: [],
      open_link_after_boot: false,
      hide_console_on_startup: true,
      max_batch: 200,
      hot_keys: [],
    }
    await api.updateConfig(config, 'pw')
    expect(JSON.parse(calls[0].init.body as string)).toEqual({
      ...config,
      drive_list: null,
      hot_keys: null,
      current_password: 'pw',
    })
  })
})

describe('work folder of an opened path', () => {
  it.each([
    ['C:\\dir\\file.txt', 'C:\\dir'],
    ['/Users/a/b.txt', '/Users/a'],
    ['/b.txt', ''],
    ['b.txt', ''],
    ['C:\\file.txt', 'C:'],
  ])('%s -> %j', (path, folder) => {
    expect(containingFolder(path)).toBe(folder)
  })
})

describe('download address', () => {
  it('encodes the path as one component and routes through the query', () => {
    const { api } = client()
    expect(api.downloadUrl('/a b/c.txt', 'srv 1')).toBe(
      `${BASE}/api/download/%2Fa%20b%2Fc.txt?Authorization=tok.en&x-proxy=srv%201`,
    )
  })

  it('adds the stamp when asked and leaves x-proxy out without a server', () => {
    const { api } = client()
    expect(api.downloadUrl('C:\\x\\y.txt', null, true)).toBe(
      `${BASE}/api/download/C%3A%5Cx%5Cy.txt?Authorization=tok.en&t=1700000000123`,
    )
  })

  it('keeps the token intact when it holds query characters', () => {
    const { api } = client(undefined, 'a+b&c=d')
    const url = new URL(api.downloadUrl('/f', 'local'))
    expect(url.searchParams.get('Authorization')).toBe('a+b&c=d')
    expect(url.searchParams.get('x-proxy')).toBe('local')
  })

  it.each([
    ["-_.!~*'()", "-_.!~*'()"],
    ['Az09', 'Az09'],
    ['/\\ ?#&=+%', '%2F%5C%20%3F%23%26%3D%2B%25'],
    ['ä文', '%C3%A4%E6%96%87'],
    ['😀', '%F0%9F%98%80'],
    ['x\uD800y', 'x%EF%BF%BDy'],
  ])('percent-encodes %j as %j', (text, encoded) => {
    expect(encodeComponent(text)).toBe(encoded)
  })
})

describe('FileTime', () => {
  const newYear2024 = Date.UTC(2024, 0, 1)

  it.each([
    ['a JSON number', 133485408000000000],
    ['a decimal text', '133485408000000000'],
    ['a text with extra ticks below a millisecond', '133485408000009999'],
  ])('converts %s to 2024-01-01 00:00 UTC', (_name, ticks) => {
    expect(fileTimeToDate(ticks).toISOString()).toBe('2024-01-01T00:00:00.000Z')
  })

  it('converts a decimal text longer than a double holds exactly', () => {
    // As a double, 9×10^19 + 9999 rounds up past the next whole millisecond; BigInt keeps it below.
    expect(fileTimeToMillis('90000000000000009999')).toBe(9e15 - 11644473600000)
    expect(fileTimeToMillis('  90000000000000010000 ')).toBe(9e15 + 1 - 11644473600000)
    expect(fileTimeToMillis('133485408000010000') - fileTimeToMillis('133485408000000000')).toBe(1)
  })

  it('the start of the FileTime epoch and of the Unix epoch', () => {
    expect(fileTimeToMillis(0)).toBe(-11644473600000)
    expect(fileTimeToMillis('116444736000000000')).toBe(0)
  })

  it('rejects a text that is not a whole number', () => {
    expect(() => fileTimeToMillis('12.5')).toThrow(RangeError)
    expect(() => fileTimeToMillis('')).toThrow(RangeError)
  })

  it('turns a date into ticks and back', () => {
    expect(dateToFileTime(new Date(newYear2024))).toBe(133485408000000000)
    const ms = Date.UTC(2023, 6, 15, 12, 34, 56, 789)
    expect(fileTimeToMillis(dateToFileTime(ms))).toBe(ms)
  })
})

describe('replies', () => {
  it('reads a result page and defaults a missing total to the rows', async () => {
    const row = {
      name: 'a',
      server_name: 'local',
      full_path: '/a',
      ext: '',
      size: 1,
      modified: '133485408000000000',
      folder: false,
    }
    const { api } = client(() => json({ data: [row] }))
    expect(await api.search({} as never)).toEqual({ data: [row], total: 1 })
  })

  it('fills missing members of the configuration', async () => {
    const { api } = client(() =>
      json({ server_name: 's', port_https: 1, port_http: 2, open_link_after_boot: true, max_batch: 3 }),
    )
    expect(await api.getConfig()).toMatchObject({ drive_list: [], hot_keys: [], hide_console_on_startup: false })
  })

  it.each([
    ['a 400 with an error', 400, '{"error":"port_http must be 1 to 65535"}', 'port_http must be 1 to 65535'],
    ['a 400 with a message', 400, '{"message":"bad drive"}', 'bad drive'],
    ['a 400 that is not JSON', 400, 'nope', undefined],
    ['a 403 keeps its body unread', 403, '{"error":"the current password is wrong"}', undefined],
  ])('a refused configuration update: %s', async (_label, status, body, explanation) => {
    const { api } = client(() => new Response(body, { status }))
    const failure = await failureOf(api.updateConfig({ drive_list: [], hot_keys: [] } as never, 'pw'))
    expect(failure).toMatchObject({ kind: 'status', status, serviceMessage: explanation })
  })

  it('reads members of the wrong type in the configuration as missing', async () => {
    const { api } = client(() =>
      json({
        server_name: 7,
        port_https: '443',
        port_http: null,
        drive_list: ['C:', 3, null, 'D:'],
        open_link_after_boot: 'yes',
        hide_console_on_startup: 1,
        max_batch: true,
        hot_keys: [{ name: 'default_page', hot_key: 5 }, 'ctrl+k', null, [1]],
      }),
    )
    const config = await api.getConfig()
    expect(config).toMatchObject({
      server_name: '',
      drive_list: ['C:', 'D:'],
      open_link_after_boot: false,
      hide_console_on_startup: false,
      hot_keys: [{ name: 'default_page', hot_key: '', param: '' }],
    })
    expect([config.port_https, config.port_http, config.max_batch].every(Number.isNaN)).toBe(true)
  })

  it('remote servers: missing tokens mean none, but an add without them fails', async () => {
    const { api } = client(() => json({}))
    expect(await api.remoteServers()).toBeNull()
    expect((await failureOf(api.addRemoteServers([]))).kind).toBe('unreadable')
  })

  it('keeps only base_url and protocol of each remote server', async () => {
    const { api } = client(() => json({ remote_server_tokens: { b: { base_url: 'u', protocol: 1, token: 'x' } } }))
    expect(await api.remoteServers()).toEqual({ b: { base_url: 'u', protocol: 1 } })
  })
})

describe('failures', () => {
  it('a status outside 2xx is a status failure without own text, and the body is not read', async () => {
    const body = vi.fn()
    const { api } = client(() => {
      const r = new Response('{"message":"nope"}', { status: 401, statusText: 'Unauthorized' })
      Object.defineProperty(r, 'text', { value: body })
      return r
    })
    const failure = await failureOf(api.search({} as never))
    expect(failure).toMatchObject({ kind: 'status', status: 401, ownText: undefined })
    expect(failureText(failure, 'Search failed')).toBe('Search failed')
    expect(body).not.toHaveBeenCalled()
  })

  it('no reply: the platform description is the own text', async () => {
    const { api } = client(() => {
      throw new TypeError('Failed to fetch')
    })
    const failure = await failureOf(api.login('u', 'p'))
    expect(failure.kind).toBe('network')
    expect(failureText(failure, 'Login failed')).toBe('Failed to fetch')
  })

  it('a 2xx reply that is not JSON is unreadable', async () => {
    const { api } = client(() => new Response('<html>', { status: 200 }))
    const failure = await failureOf(api.login('u', 'p'))
    expect(failure.kind).toBe('unreadable')
    expect(failureText(failure, 'Login failed')).toBe('Login failed')
  })

  it.each([
    ['with a message', () => json({ message: 'busy' }, 500, 'Internal Server Error'), 'busy'],
    [
      'without a message',
      () => json({}, 500, 'Internal Server Error'),
      'Clipboard operation failed: Internal Server Error',
    ],
    [
      'with a body that is not JSON',
      () => new Response('x', { status: 503, statusText: 'Service Unavailable' }),
      'Clipboard operation failed: Service Unavailable',
    ],
  ])('clipboard failure %s', async (_name, respond, text) => {
    const { api, calls } = client(respond)
    const failure = await failureOf(api.clipboard('/f', 2))
    expect(failureText(failure, 'unused')).toBe(text)
    expect(JSON.parse(calls[0].init.body as string)).toEqual({ files: ['/f'], operation: 2 })
  })

  it('content rules: a 400 carries the service error, a 401 keeps its status', async () => {
    let reply = json({ error: 'bad rule' }, 400, 'Bad Request')
    const { api } = client(() => reply)
    const bad = await failureOf(api.writeContentRules({ rules: [], ext_handler_map: [] }))
    expect(bad).toMatchObject({ status: 400, serviceMessage: 'bad rule' })
    reply = json({}, 401, 'Unauthorized')
    const refused = await failureOf(api.writeContentRules({ rules: [], ext_handler_map: [] }))
    expect(refused).toMatchObject({ status: 401, serviceMessage: undefined })
  })

  it('a request aborted by the caller is a cancellation, never reported', async () => {
    const controller = new AbortController()
    const { api } = client(
      (call) =>
        new Promise((_resolve, reject) => {
          call.init.signal!.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))
        }),
    )
    const pending = api.search({} as never, { signal: controller.signal })
    controller.abort()
    const failure = await failureOf(pending)
    expect(isCancellation(failure)).toBe(true)
    expect(failureText(failure, 'Search failed')).toBeNull()
  })

  it('an already aborted signal sends nothing', async () => {
    const { api, calls } = client()
    const failure = await failureOf(api.search({} as never, { signal: AbortSignal.abort() }))
    expect(failure.kind).toBe('cancelled')
    expect(calls).toHaveLength(0)
  })

  it('the time limit aborts the request as a timeout', async () => {
    vi.useFakeTimers()
    const { api } = client(
      (call) =>
        new Promise((_resolve, reject) => {
          call.init.signal!.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))
        }),
    )
    const pending = failureOf(api.addRemoteServers([], { timeoutMs: 3000 }))
    await vi.advanceTimersByTimeAsync(2999)
    await vi.advanceTimersByTimeAsync(1)
    expect((await pending).kind).toBe('timeout')
  })

  it('the time limit also covers reading the body, and ends once it is read', async () => {
    vi.useFakeTimers()
    const { api } = client(
      (call) =>
        new Response(
          new ReadableStream({
            start(controller) {
              call.init.signal!.addEventListener('abort', () =>
                controller.error(new DOMException('aborted', 'AbortError')),
              )
            },
          }),
        ),
    )
    const pending = failureOf(api.version({ timeoutMs: 300 }))
    await vi.advanceTimersByTimeAsync(300)
    expect((await pending).kind).toBe('timeout')
    expect(vi.getTimerCount()).toBe(0)
  })

  it('probe: true only for a 2xx reply, never throws', async () => {
    const cases: Array<[() => Response, boolean]> = [
      [() => json({ ver: '1' }), true],
      [() => new Response('not json', { status: 200 }), true],
      [() => json({}, 500), false],
      [
        () => {
          throw new TypeError('Failed to fetch')
        },
        false,
      ],
    ]
    for (const [respond, expected] of cases) {
      const { api } = client(respond)
      expect(await api.probe(300)).toBe(expected)
    }
  })
})
