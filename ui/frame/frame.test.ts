// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import { useFrameState } from './frameState'
import { createAppRouter, guardTarget, preloadStartView } from './router'
import { installAppNavigateListener, startFrameListeners, type ShellEvents } from './shellEvents'
import { ShellUnavailableError } from './shellBridge'

const Blank = defineComponent({ render: () => h('div') })

function storeWith(initial: Record<string, string> = {}) {
  const storage = createMemoryStorage(initial)
  return { store: new PreferenceStore(storage), storage }
}

/** A shell bridge whose events the test sends. */
function fakeBridge() {
  const handlers = new Map<string, Set<(payload: unknown) => void>>()
  const bridge: ShellEvents = {
    async listen<T>(event: string, handler: (payload: T) => void) {
      const set = handlers.get(event) ?? new Set()
      handlers.set(event, set)
      const wrapped = handler as (payload: unknown) => void
      set.add(wrapped)
      return () => set.delete(wrapped)
    },
  }
  const emit = (event: string, payload: unknown) => handlers.get(event)?.forEach((handler) => handler(payload))
  const count = (event: string) => handlers.get(event)?.size ?? 0
  return { bridge, emit, count }
}

const unavailableBridge: ShellEvents = { listen: () => Promise.reject(new ShellUnavailableError()) }

async function testRouter(path = '/search'): Promise<Router> {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: ['/login', '/search', '/settings', '/quick-launcher'].map((p) => ({ path: p, component: Blank })),
  })
  await router.push(path)
  return router
}

const quietLog = () => ({ log: vi.fn(), info: vi.fn(), warn: vi.fn() })

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
  document.documentElement.className = ''
})

describe('route guard', () => {
  it.each([
    [true, {}, { name: 'Login' }],
    [true, { access_token: 'revoked-but-stored' }, true],
    [false, {}, true],
  ])('needs login %s with %j', (requiresLogin, initial, expected) => {
    expect(guardTarget(requiresLogin, storeWith(initial).store)).toEqual(expected)
  })

  it('a protected route shows the login view without a token and opens with one', async () => {
    const { store } = storeWith()
    const router = createAppRouter(store, createMemoryHistory())
    router.getRoutes().forEach((route) => {
      route.components = { default: Blank }
    })
    await router.push('/settings')
    expect(router.currentRoute.value.name).toBe('Login')
    await router.push('/')
    expect(router.currentRoute.value.path).toBe('/login')
    store.set('access_token', 'x')
    await router.push('/settings')
    expect(router.currentRoute.value.path).toBe('/settings')
  })

  it('"/" redirects to "/login", every view but login needs it, and an unknown path matches nothing', async () => {
    const { store } = storeWith()
    const router = createAppRouter(store, createMemoryHistory())
    expect(router.resolve('/').matched[0].redirect).toBe('/login')
    expect(router.resolve('/no-such-view').matched).toHaveLength(0)
    for (const path of ['/search', '/content-search', '/quick-launcher', '/launcher-panel', '/settings']) {
      expect(router.resolve(path).meta.requiresLogin, path).toBe(true)
    }
    expect(router.resolve('/login').meta.requiresLogin).toBeUndefined()
  })
})

describe('start view preload', () => {
  function loaders() {
    const loaded: string[] = []
    const lazy = (name: string) => () => {
      loaded.push(name)
      return Promise.resolve({ default: Blank })
    }
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [
        { path: '/', redirect: '/login' },
        { path: '/login', name: 'Login', component: lazy('login') },
        { path: '/search', component: lazy('search'), meta: { requiresLogin: true } },
        { path: '/about', component: Blank },
      ],
    })
    return { router, loaded }
  }

  it.each([
    ['/', {}, ['login']],
    ['/login', {}, ['login']],
    ['/search', {}, ['login']], // the guard will send it to the login view
    ['/search?eyJ0ZXh0IjoiYSJ9', { access_token: 't' }, ['search']],
    ['/about', {}, []], // not a lazy view: nothing to load
    ['/no-such-view', {}, []],
  ])('%s with %j loads %j', (location, initial, expected) => {
    const { router, loaded } = loaders()
    preloadStartView(router, storeWith(initial).store, location)
    expect(loaded).toEqual(expected)
  })

  it('a view that fails to load is left to the navigation, which reports it', async () => {
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [{ path: '/login', name: 'Login', component: () => Promise.reject(new Error('offline')) }],
    })
    expect(() => preloadStartView(router, storeWith().store, '/login')).not.toThrow()
    await new Promise((resolve) => setTimeout(resolve, 0)) // no unhandled rejection is left behind
  })
})

describe('frame state', () => {
  function frame(
    initial: Record<string, string>,
    respond: () => Response | Promise<Response>,
    baseUrl = 'http://127.0.0.1:9',
  ) {
    const { store, storage } = storeWith(initial)
    const fetch = vi.fn(async () => respond())
    const log = { error: vi.fn() }
    const base = { url: baseUrl }
    const state = useFrameState({
      store,
      apiBaseUrl: () => base.url,
      root: document.documentElement,
      client: { fetch: fetch as unknown as typeof globalThis.fetch },
      log,
    })
    return { state, storage, fetch, log, base }
  }

  it('toggling the theme twice from light leaves "light" stored and no class', () => {
    const { state, storage } = frame({}, () => new Response('{}'))
    state.restoreTheme()
    expect(document.documentElement.classList.contains('dark')).toBe(false)
    state.toggleTheme()
    expect(document.documentElement.classList.contains('dark')).toBe(true)
    expect(storage.data.get('theme')).toBe('dark')
    state.toggleTheme()
    expect(document.documentElement.classList.contains('dark')).toBe(false)
    expect(storage.data.get('theme')).toBe('light')
  })

  it('a stored "dark" turns the theme on at start without storing', () => {
    const { state, storage } = frame({ theme: 'dark' }, () => new Response('{}'))
    const set = vi.spyOn(storage, 'setItem')
    state.restoreTheme()
    expect(set).not.toHaveBeenCalled()
    expect(state.dark.value).toBe(true)
    expect(document.documentElement.classList.contains('dark')).toBe(true)
  })

  it('refresh shows the stored version, then the service version, bypassing caches and without token', async () => {
    const { state, storage, fetch } = frame({ ver: '1.0', access_token: 't' }, () => new Response('{"ver":"2.0"}'))
    const pending = state.refresh()
    expect(state.version.value).toBe('1.0')
    expect(state.loggedIn.value).toBe(true)
    await pending
    expect(state.version.value).toBe('2.0')
    expect(storage.data.get('ver')).toBe('2.0')
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit]
    expect(url).toBe('http://127.0.0.1:9/api/ver')
    expect(init.cache).toBe('no-store')
    expect(init.headers).not.toHaveProperty('Authorization')
  })

  it.each([
    ['a refused status, silently', () => new Response('{"ver":"x"}', { status: 500 }), false],
    ['no reply, with a console error', () => Promise.reject(new TypeError('Failed to fetch')), true],
    ['a reply that is not JSON, with a console error', () => new Response('<html>'), true],
  ])('the display stays as stored after %s', async (_name, respond, logged) => {
    const { state, storage, log } = frame({ ver: '1.0' }, respond)
    await state.refresh()
    expect(state.version.value).toBe('1.0')
    expect(storage.data.get('ver')).toBe('1.0')
    expect(log.error.mock.calls.length > 0).toBe(logged)
    if (logged) expect(log.error.mock.calls[0][0]).toBe('Failed to fetch /api/ver:')
  })

  it('no request without a base address', async () => {
    const { state, fetch } = frame({}, () => new Response('{}'), '')
    await state.refresh()
    expect(fetch).not.toHaveBeenCalled()
    expect(state.version.value).toBe('')
  })

  it.each([
    ['a logout', (f: ReturnType<typeof frame>) => f.state.logout(), undefined, ''],
    [
      'a change of the base address',
      (f: ReturnType<typeof frame>) => (f.base.url = 'http://127.0.0.1:10'),
      '1.0',
      '1.0',
    ],
  ])('a version reply held until after %s is dropped', async (_name, change, stored, shown) => {
    let answer: (reply: Response) => void = () => {}
    const f = frame({ ver: '1.0', access_token: 't' }, () => new Promise<Response>((resolve) => (answer = resolve)))
    const pending = f.state.refresh()
    await vi.waitFor(() => expect(f.fetch).toHaveBeenCalledTimes(1))
    change(f)
    answer(new Response('{"ver":"2.0"}'))
    await pending
    expect(f.storage.data.get('ver')).toBe(stored)
    expect(f.state.version.value).toBe(shown)
  })

  it('a version request started after the logout stores its reply', async () => {
    const { state, storage } = frame({ ver: '1.0', access_token: 't' }, () => new Response('{"ver":"2.0"}'))
    state.logout()
    await state.refresh()
    expect(storage.data.get('ver')).toBe('2.0')
  })

  it('logout clears token, version and remote servers only', () => {
    const { state, storage } = frame(
      { access_token: 't', ver: '1', remote_servers: '{}', theme: 'dark', locale: 'en' },
      () => new Response('{}'),
    )
    state.logout()
    expect([...storage.data.keys()].sort()).toEqual(['locale', 'theme'])
    expect(state.loggedIn.value).toBe(false)
  })
})

describe('shell events of the root view', () => {
  beforeEach(() => {
    vi.useFakeTimers()
  })

  async function listeners(path = '/search', current = path) {
    const shell = fakeBridge()
    const router = await testRouter(path)
    const reload = vi.fn()
    const log = quietLog()
    let currentPath = current
    const stop = await startFrameListeners({
      bridge: shell.bridge,
      router,
      currentPath: () => currentPath,
      reload,
      log,
    })
    router.afterEach((to) => {
      currentPath = to.path
    })
    return { shell, router, reload, log, stop }
  }

  it('"trigger-text-select" presses Alt+"/" on the document 200 ms later', async () => {
    const { shell } = await listeners()
    const pressed: KeyboardEvent[] = []
    document.addEventListener('keydown', (event) => pressed.push(event))
    shell.emit('trigger-text-select', null)
    await vi.advanceTimersByTimeAsync(199)
    expect(pressed).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(pressed).toHaveLength(1)
    expect(pressed[0]).toMatchObject({
      key: '/',
      code: 'Slash',
      altKey: true,
      ctrlKey: false,
      shiftKey: false,
      metaKey: false,
      bubbles: true,
      cancelable: true,
    })
  })

  it('"navigate" to another route pushes it and focuses the search input 100 ms after', async () => {
    document.body.innerHTML =
      '<input id="other"><div class="search-input"><input id="target"></div><input autofocus id="later">'
    const { shell, router } = await listeners('/search')
    shell.emit('navigate', '/quick-launcher')
    await vi.advanceTimersByTimeAsync(0)
    expect(router.currentRoute.value.path).toBe('/quick-launcher')
    await vi.advanceTimersByTimeAsync(99)
    expect(document.activeElement?.id).not.toBe('target')
    await vi.advanceTimersByTimeAsync(1)
    expect(document.activeElement?.id).toBe('target')
  })

  it('with the application-level listener on the same event, the route opens with its query and the input is focused', async () => {
    document.body.innerHTML = '<div class="search-input"><input id="target"></div>'
    const shell = fakeBridge()
    const router = await testRouter('/search')
    const log = quietLog()
    await installAppNavigateListener(shell.bridge, router, log)
    await startFrameListeners({ bridge: shell.bridge, router, currentPath: () => router.currentRoute.value.path, log })
    shell.emit('navigate', `/quick-launcher?${btoa('{"search_content":"x"}')}`)
    await vi.advanceTimersByTimeAsync(150)
    expect(router.currentRoute.value.path).toBe('/quick-launcher')
    expect(router.currentRoute.value.query).toEqual({ search_content: 'x' })
    expect(document.activeElement?.id).toBe('target')
    expect(log.warn).not.toHaveBeenCalled()
  })

  it('focuses an input labelled "Search Content"', async () => {
    document.body.innerHTML = '<input id="a"><input aria-label="Search Content" id="content">'
    const { shell } = await listeners('/search')
    shell.emit('navigate', '/settings')
    await vi.advanceTimersByTimeAsync(100)
    expect(document.activeElement?.id).toBe('content')
  })

  it.each([
    ['the current path', '/search'],
    ['an empty payload', ''],
    ['a payload that is not text', 42],
  ])('"navigate" with %s changes nothing', async (_name, payload) => {
    const { shell, router } = await listeners('/search')
    const push = vi.spyOn(router, 'push')
    shell.emit('navigate', payload)
    await vi.advanceTimersByTimeAsync(200)
    expect(push).not.toHaveBeenCalled()
  })

  it('"navigate-with-params" for another route pushes it carrying the parameter', async () => {
    const { shell, router, reload } = await listeners('/settings')
    shell.emit('navigate-with-params', { route: '/search', params: 'eyJwYXRoIjoiQzpcXGEifQ==' })
    await vi.advanceTimersByTimeAsync(0)
    expect(router.currentRoute.value.path).toBe('/search')
    expect(router.currentRoute.value.query).toEqual({ 'eyJwYXRoIjoiQzpcXGEifQ==': '' })
    expect(reload).not.toHaveBeenCalled()
  })

  it('"navigate-with-params" for the shown route puts the parameter in the address and reloads', async () => {
    const { shell, reload } = await listeners('/search')
    const replace = vi.spyOn(window.history, 'replaceState')
    shell.emit('navigate-with-params', { route: '/search', params: 'e30=' })
    expect(replace).toHaveBeenCalledTimes(1)
    expect(replace.mock.calls[0][2]).toBe(`${window.location.origin}/search?e30%3D=`)
    expect(reload).toHaveBeenCalledTimes(1)
  })

  it('"navigate-with-params" without route or params does nothing', async () => {
    const { shell, reload, router } = await listeners('/search')
    const push = vi.spyOn(router, 'push')
    shell.emit('navigate-with-params', { route: '/settings' })
    shell.emit('navigate-with-params', null)
    expect(push).not.toHaveBeenCalled()
    expect(reload).not.toHaveBeenCalled()
  })

  it('stopping removes the three listeners and drops pending key presses', async () => {
    const { shell, stop } = await listeners()
    const pressed = vi.fn()
    document.addEventListener('keydown', pressed)
    shell.emit('trigger-text-select', null)
    stop()
    await vi.advanceTimersByTimeAsync(500)
    expect(pressed).not.toHaveBeenCalled()
    expect(['navigate', 'navigate-with-params', 'trigger-text-select'].map(shell.count)).toEqual([0, 0, 0])
  })

  it('outside the shell it writes a note and carries on', async () => {
    const router = await testRouter()
    const log = quietLog()
    const stop = await startFrameListeners({ bridge: unavailableBridge, router, currentPath: () => '/search', log })
    expect(log.info).toHaveBeenCalledTimes(1)
    expect(() => stop()).not.toThrow()
  })
})

describe('application-level "navigate" listener', () => {
  it('pushes the path with the decoded query, also for the current path', async () => {
    const shell = fakeBridge()
    const router = await testRouter('/search')
    const log = quietLog()
    expect(await installAppNavigateListener(shell.bridge, router, log)).toBe(true)
    const payload = `/search?${btoa(JSON.stringify({ search_content: 'x' }))}`
    shell.emit('navigate', payload)
    await vi.waitFor(() => expect(router.currentRoute.value.query).toEqual({ search_content: 'x' }))
    expect(log.log).toHaveBeenCalledWith('navigate:', payload)
  })

  it('a parameter that does not decode warns and opens the path with an empty query', async () => {
    const shell = fakeBridge()
    const router = await testRouter('/search')
    const log = quietLog()
    await installAppNavigateListener(shell.bridge, router, log)
    shell.emit('navigate', '/settings?***')
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/settings'))
    expect(router.currentRoute.value.query).toEqual({})
    expect(log.warn.mock.calls[0][0]).toBe('Failed to parse route parameters:')
  })

  it('a navigation the router refuses warns', async () => {
    const shell = fakeBridge()
    const router = await testRouter('/search')
    router.beforeEach(() => false)
    const log = quietLog()
    await installAppNavigateListener(shell.bridge, router, log)
    shell.emit('navigate', '/settings')
    await vi.waitFor(() => expect(log.warn).toHaveBeenCalled())
    expect(log.warn.mock.calls[0][0]).toBe('Navigation failed:')
  })

  it('resolves to false outside the shell', async () => {
    expect(await installAppNavigateListener(unavailableBridge, await testRouter(), quietLog())).toBe(false)
  })
})
