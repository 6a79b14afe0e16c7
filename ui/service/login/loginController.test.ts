import { afterEach, describe, expect, it, vi } from 'vitest'
import { createApiBase } from '../apiBase'
import { PreferenceStore, createMemoryStorage } from '../preferenceStore'
import { ServiceSession } from '../session'
import { isValidBaseUrl } from './baseUrl'
import { LOGIN_TIMEOUT_MS, createLoginController } from './loginController'

const BASE = 'http://127.0.0.1:4000'

type Route = (url: string, init: RequestInit) => Response | Promise<Response>

/** A fake service: answers per endpoint path ("/api/ver" ...), refuses the connection otherwise. */
function fakeService(routes: Record<string, Route>) {
  const calls: Array<{ url: string; init: RequestInit }> = []
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input)
    calls.push({ url, init })
    const route = routes[new URL(url).pathname]
    if (!route) throw new TypeError('Failed to fetch')
    return route(url, init)
  })
  return { fetch: fetch as unknown as typeof globalThis.fetch, calls }
}

const json =
  (body: unknown, status = 200) =>
  () =>
    new Response(JSON.stringify(body), { status })

function setup(
  initial: Record<string, string>,
  routes: Record<string, Route>,
  nextPaint?: () => Promise<void>,
  startUrl: string | null = null,
) {
  const storage = createMemoryStorage(initial)
  const store = new PreferenceStore(storage)
  const apiBase = createApiBase(new ServiceSession(store, 'http:', startUrl))
  const service = fakeService(routes)
  const router = { push: vi.fn(async () => undefined), replace: vi.fn(async () => undefined) }
  const notify = { success: vi.fn(), warning: vi.fn(), error: vi.fn() }
  const log = { error: vi.fn() }
  const probe = vi.fn(async () => null)
  const t = (key: string, values?: Record<string, unknown>) => (values ? `${key} ${JSON.stringify(values)}` : key)
  // The real sanitiser needs a browser DOM; the end-to-end suite checks it in Chromium.
  const sanitize = vi.fn((html: string) => `[safe]${html.replace(/<script>.*?<\/script>/g, '')}`)
  const login = createLoginController({
    store,
    apiBase,
    router,
    t,
    notify,
    client: { fetch: service.fetch },
    probe,
    sanitize,
    log,
    nextPaint,
  })
  return { login, storage, apiBase, service, router, notify, log, probe }
}

afterEach(() => {
  vi.useRealTimers()
})

describe('opening the login view', () => {
  it('a stored token routes to "/search" at once, without a request and without showing the page', async () => {
    const { login, router, service } = setup({ access_token: 't', apiBaseUrl: BASE }, {})
    await login.open()
    expect(router.replace).toHaveBeenCalledWith('/search')
    expect(service.calls).toHaveLength(0)
    expect(login.ready.value).toBe(false)
  })

  it('a reachable address: version stored, then the agreement shown sanitised', async () => {
    const { login, storage, service } = setup(
      { apiBaseUrl: BASE },
      {
        '/api/ver': json({ ver: '3.1.4' }),
        '/api/agreement': json({
          agreement: '<p>Terms</p><script>window.pwned = 1</script><img src="x" onerror="window.pwned = 2">',
        }),
      },
    )
    await login.open()
    expect(login.ready.value).toBe(true)
    expect(storage.data.get('ver')).toBe('3.1.4')
    expect(login.agreement.visible).toBe(true)
    expect(login.agreement.html).toBe('[safe]<p>Terms</p><img src="x" onerror="window.pwned = 2">')
    expect(service.calls.map((c) => new URL(c.url).pathname)).toEqual(['/api/ver', '/api/ver', '/api/agreement'])
    expect(login.scanVisible.value).toBe(false)
  })

  it('an agreement accepted for this exact address text is not fetched again', async () => {
    const { login, service } = setup(
      { apiBaseUrl: BASE, [`agreement_accepted_${BASE}`]: 'true' },
      { '/api/ver': json({ ver: '1' }) },
    )
    await login.open()
    expect(service.calls.map((c) => new URL(c.url).pathname)).toEqual(['/api/ver', '/api/ver'])
    expect(login.agreement.visible).toBe(false)
  })

  it('an unreachable address starts a port scan and says nothing', async () => {
    const { login, notify, probe } = setup({ apiBaseUrl: BASE, scan_config: '{"startPort":1,"endPort":3}' }, {})
    await login.open()
    expect(login.scanVisible.value).toBe(true)
    await vi.waitFor(() => expect(login.scanState.status).toBe('completed'))
    expect(probe.mock.calls.map((c) => (c as unknown[])[0])).toEqual([1, 2, 3])
    expect(notify.error).not.toHaveBeenCalled()
    expect(notify.warning).not.toHaveBeenCalled()
  })

  it('the form is painted before the scan dialog opens, and the dialog before the first probes', async () => {
    const paints: Array<() => void> = []
    const nextPaint = () => new Promise<void>((resolve) => paints.push(resolve))
    const { login, probe } = setup({ apiBaseUrl: BASE, scan_config: '{"startPort":1,"endPort":2}' }, {}, nextPaint)
    const opened = login.open()
    await vi.waitFor(() => expect(paints).toHaveLength(1))
    expect(login.ready.value).toBe(true)
    expect(login.scanVisible.value).toBe(false)
    paints[0]()
    await opened
    expect(login.scanVisible.value).toBe(true)
    await vi.waitFor(() => expect(paints).toHaveLength(2))
    expect(probe).not.toHaveBeenCalled()
    paints[1]()
    await vi.waitFor(() => expect(login.scanState.status).toBe('completed'))
    expect(probe).toHaveBeenCalledTimes(2)
  })

  it('without a stored address the default one is probed', async () => {
    const { login, service } = setup({}, { '/api/ver': json({ ver: '1' }), '/api/agreement': json({}) })
    await login.open()
    expect(login.form.baseUrl).toBe('http://127.0.0.1:80')
    expect(service.calls[0].url).toBe('http://127.0.0.1:80/api/ver')
  })
})

describe('the address the client was started with', () => {
  const START = 'http://127.0.0.1:9527'
  const paths = (calls: Array<{ url: string }>) => calls.map((c) => c.url.replace(/^http:\/\/[^/]+/, ''))

  it('on an empty profile the form opens filled with it and probes it once; nothing is stored before a login', async () => {
    const { login, storage, service, probe } = setup(
      {},
      { '/api/ver': json({ ver: '2.0' }), '/api/agreement': json({ agreement: 'terms' }) },
      undefined,
      START,
    )
    expect(login.form.baseUrl).toBe(START)
    await login.open()
    expect(service.calls.every((c) => c.url.startsWith(START))).toBe(true)
    expect(paths(service.calls)).toEqual(['/api/ver', '/api/ver', '/api/agreement'])
    expect(login.agreement.visible).toBe(true)
    expect(probe).not.toHaveBeenCalled()
    expect(login.scanVisible.value).toBe(false)
    expect(storage.data.has('apiBaseUrl')).toBe(false)
  })

  it.each([
    ['nothing', {}],
    ['an empty text', { apiBaseUrl: '' }],
  ])('with %s stored, an unreachable start address is probed once and no scan follows', async (_name, initial) => {
    vi.useFakeTimers()
    const { login, service, probe, log, notify } = setup(initial, {}, undefined, START)
    await login.open()
    expect(service.calls.map((c) => c.url)).toEqual([`${START}/api/ver`])
    // Whatever opening left waiting has run.
    await vi.runAllTimersAsync()
    expect(login.scanVisible.value).toBe(false)
    expect(login.scanState.status).toBe('idle')
    expect(probe).not.toHaveBeenCalled()
    expect(notify.error).not.toHaveBeenCalled()
    expect(log.error).toHaveBeenCalledWith('The service the client was started with does not answer:', START)
    // The user can still ask for a scan.
    void login.startScan()
    await vi.waitFor(() => expect(probe).toHaveBeenCalled())
    login.closeScan()
  })

  it("its one probe waits longer than a scan's probe: a slow first answer still counts", async () => {
    vi.useFakeTimers()
    // Answers after 400 ms unless the request is aborted first, as fetch does.
    const slowVersion: Route = (_url, init) =>
      new Promise<Response>((resolve, reject) => {
        const timer = setTimeout(() => resolve(json({ ver: '2.0' })()), 400)
        init.signal?.addEventListener('abort', () => {
          clearTimeout(timer)
          reject(init.signal?.reason)
        })
      })
    const slow = { '/api/ver': slowVersion, '/api/agreement': json({ agreement: 'terms' }) }
    const started = setup({ scan_config: '{"timeout":100}' }, slow, undefined, START)
    const startedOpening = started.login.open()
    await vi.runAllTimersAsync()
    await startedOpening
    expect(started.login.agreement.visible).toBe(true)
    // The same answer is too late for a stored address, whose failed probe starts the scan.
    const stored = setup({ apiBaseUrl: BASE, scan_config: '{"timeout":100,"startPort":1,"endPort":1}' }, slow)
    const storedOpening = stored.login.open()
    await vi.runAllTimersAsync()
    await storedOpening
    expect(stored.login.agreement.visible).toBe(false)
    await vi.waitFor(() => expect(stored.login.scanState.status).toBe('completed'))
  })

  it('a stored address wins: the start address is neither shown nor stored, and the scan stays', async () => {
    const { login, storage, probe, service } = setup(
      { apiBaseUrl: BASE, scan_config: '{"startPort":1,"endPort":2}' },
      {},
      undefined,
      START,
    )
    expect(login.form.baseUrl).toBe(BASE)
    await login.open()
    expect(service.calls.map((c) => c.url)).toEqual([`${BASE}/api/ver`])
    await vi.waitFor(() => expect(login.scanState.status).toBe('completed'))
    expect(probe).toHaveBeenCalledTimes(2)
    expect(storage.data.get('apiBaseUrl')).toBe(BASE)
  })

  it('a login through it stores it, so the session keeps its service', async () => {
    const { login, storage, router } = setup({}, { '/api/login': json({ access_token: 'tok' }) }, undefined, START)
    login.form.username = 'root'
    login.form.password = 'pw'
    await login.login(async () => true)
    expect(storage.data.get('apiBaseUrl')).toBe(START)
    expect(storage.data.get('access_token')).toBe('tok')
    expect(router.push).toHaveBeenCalledWith('/search')
  })

  it('a failed login through it stores nothing', async () => {
    const { login, storage } = setup({}, { '/api/login': json({}, 401) }, undefined, START)
    login.form.username = 'root'
    login.form.password = 'wrong'
    await login.login(async () => true)
    expect(storage.data.has('apiBaseUrl')).toBe(false)
  })
})

describe('the agreement check', () => {
  it.each([
    ['no reply', {}, true],
    ['a reply that is not JSON', { '/api/agreement': () => new Response('<html>') }, true],
    ['a refused status', { '/api/agreement': json({}, 500) }, false],
  ])('%s', async (_name, routes, warned) => {
    const { login, notify } = setup({ apiBaseUrl: BASE }, routes as Record<string, Route>)
    await login.checkAgreement()
    expect(login.agreement.visible).toBe(false)
    expect(login.agreement.loading).toBe(false)
    expect(notify.warning.mock.calls).toEqual(warned ? [['login.agreementLoadFailed']] : [])
  })

  it('a missing agreement is an empty one; accepting stores it for the address text', async () => {
    const { login, storage, notify } = setup({ apiBaseUrl: BASE }, { '/api/agreement': json({}) })
    await login.checkAgreement()
    expect(login.agreement).toMatchObject({ visible: true, html: '[safe]' })
    login.accept()
    expect(storage.data.get(`agreement_accepted_${BASE}`)).toBe('true')
    expect(login.agreement.visible).toBe(false)
    expect(notify.success).toHaveBeenCalledWith('login.agreementAccepted')
    // the same service under another address text asks again
    login.form.baseUrl = 'http://localhost:4000'
    await login.checkAgreement()
    expect(login.agreement.visible).toBe(true)
  })
})

describe('the base address', () => {
  it('a valid address is stored when committed and the version and agreement follow', async () => {
    const { login, storage, apiBase, service } = setup(
      {},
      { '/api/ver': json({ ver: '9' }), '/api/agreement': json({ agreement: 'x' }) },
    )
    login.form.baseUrl = BASE
    login.commitBaseUrl()
    expect(storage.data.get('apiBaseUrl')).toBe(BASE)
    expect(apiBase.url.value).toBe(BASE)
    await vi.waitFor(() => expect(login.agreement.visible).toBe(true))
    expect(storage.data.get('ver')).toBe('9')
    expect(service.calls.every((c) => c.url.startsWith(BASE))).toBe(true)
  })

  it('an address that fails the form rule is not committed', () => {
    const { login, storage, service } = setup({}, {})
    login.form.baseUrl = 'not an address'
    login.commitBaseUrl()
    expect(storage.data.has('apiBaseUrl')).toBe(false)
    expect(service.calls).toHaveLength(0)
  })

  it.each([
    ['http://127.0.0.1', true],
    ['http://127.0.0.1:8080', true],
    ['https://search.example.org:443', true],
    ['http://[::1]:80', true],
    ['http://localhost', true],
    ['', false],
    ['127.0.0.1:80', false],
    ['ftp://127.0.0.1', false],
    ['http://127.0.0.1:80/', false],
    ['http://127.0.0.1:80/api', false],
    ['http://127.0.0.1:70000', false],
    ['http://127.0.0.1:0', false],
    [' http://127.0.0.1', false],
    ['javascript:alert(1)', false],
  ])('%j is a valid base address: %s', (text, valid) => {
    expect(isValidBaseUrl(text)).toBe(valid)
  })
})

describe('using a found service', () => {
  it('makes it the address, closes the scan, says so, then fetches version and agreement', async () => {
    const { login, storage, notify, service } = setup(
      { apiBaseUrl: BASE, scan_config: '{"startPort":1,"endPort":1}' },
      { '/api/ver': json({ ver: '7' }), '/api/agreement': json({ agreement: 'a' }) },
    )
    login.scanState.selected = 'http://127.0.0.1:5555'
    await login.useSelected()
    expect(login.form.baseUrl).toBe('http://127.0.0.1:5555')
    expect(storage.data.get('apiBaseUrl')).toBe('http://127.0.0.1:5555')
    expect(login.scanVisible.value).toBe(false)
    expect(login.scanState.status).toBe('idle')
    expect(notify.success).toHaveBeenCalledWith('login.portFound {"url":"http://127.0.0.1:5555"}')
    expect(service.calls.map((c) => c.url)).toEqual([
      'http://127.0.0.1:5555/api/ver',
      'http://127.0.0.1:5555/api/agreement',
    ])
  })

  it('does nothing without a selection', async () => {
    const { login, notify } = setup({ apiBaseUrl: BASE }, {})
    await login.useSelected()
    expect(notify.success).not.toHaveBeenCalled()
    expect(login.form.baseUrl).toBe(BASE)
  })
})

describe('logging in', () => {
  const valid = async () => true

  it('stores the token and routes to "/search"', async () => {
    const { login, storage, router, service } = setup(
      { apiBaseUrl: BASE },
      { '/api/login': json({ access_token: 'tok' }) },
    )
    login.form.username = 'admin'
    login.form.password = 'pw'
    await login.login(valid)
    expect(storage.data.get('access_token')).toBe('tok')
    expect(router.push).toHaveBeenCalledWith('/search')
    expect(JSON.parse(service.calls[0].init.body as string)).toEqual({ username: 'admin', password: 'pw' })
    expect(login.loggingIn.value).toBe(false)
  })

  it.each([
    ['a refused login', { '/api/login': json({ detail: 'bad' }, 401) }, 'login.loginFailed'],
    ['a 2xx reply without token', { '/api/login': json({}) }, 'login.loginFailed'],
    ['an unreachable service', {}, 'Failed to fetch'],
  ])('%s shows an error and keeps the form', async (_name, routes, message) => {
    const { login, storage, router, notify } = setup({ apiBaseUrl: BASE }, routes as Record<string, Route>)
    login.form.username = 'admin'
    login.form.password = 'wrong'
    await login.login(valid)
    expect(notify.error).toHaveBeenCalledWith(message)
    expect(storage.data.has('access_token')).toBe(false)
    expect(router.push).not.toHaveBeenCalled()
    expect(login.form.password).toBe('wrong')
    expect(login.loggingIn.value).toBe(false)
  })

  it('a login left unanswered ends at its time limit with the failure message', async () => {
    vi.useFakeTimers()
    const never: Route = (_url, init) =>
      new Promise((_resolve, reject) =>
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
      )
    const { login, storage, notify } = setup({ apiBaseUrl: BASE }, { '/api/login': never })
    const done = login.login(valid)
    await vi.advanceTimersByTimeAsync(LOGIN_TIMEOUT_MS - 1)
    expect([login.loggingIn.value, notify.error.mock.calls]).toEqual([true, []])
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect(notify.error).toHaveBeenCalledWith('login.loginFailed')
    expect([login.loggingIn.value, storage.data.has('access_token')]).toEqual([false, false])
  })

  it('sends nothing when a rule fails', async () => {
    const { login, service } = setup({ apiBaseUrl: BASE }, {})
    await login.login(async () => false)
    expect(service.calls).toHaveLength(0)
  })
})
