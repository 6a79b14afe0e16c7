import { describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { ApiClient } from '@/service/apiClient'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import { fetchIconMap, fetchServerIcons, loadRowIcons, releaseIcons, type IconRow } from './fetchIcons'
import { IconRegistry } from './iconRegistry'
import { useFileIcons } from './useFileIcons'

const PNG = btoa('\x89PNG-bytes')

interface Sent {
  server: string | undefined
  body: { paths: string[]; size: number }
}

type ServerReply = (paths: string[]) => { status: number; body: string }

/** Replies per x-proxy; by default every path gets a successful icon. */
function setup(replies: Record<string, ServerReply> = {}) {
  const sent: Sent[] = []
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    expect(String(url)).toBe('http://svc/api/icons_vec')
    expect(init?.method).toBe('POST')
    const headers = init?.headers as Record<string, string>
    expect(headers.Authorization).toBe('tok')
    expect(headers['Content-Type']).toBe('application/json')
    const body = JSON.parse(String(init?.body))
    sent.push({ server: headers['x-proxy'], body })
    const reply = replies[headers['x-proxy']]?.(body.paths) ?? {
      status: 200,
      body: JSON.stringify({ icons: body.paths.map(() => ({ status: 'success', format: 'png', data: PNG })) }),
    }
    return new Response(reply.body, { status: reply.status })
  })
  const api = new ApiClient('http://svc', {
    fetch: fetch as typeof globalThis.fetch,
    store: new PreferenceStore(createMemoryStorage({ access_token: 'tok' })),
  })
  let next = 0
  const blobs = new Map<string, Blob>()
  const revoked: string[] = []
  const registry = new IconRegistry({
    create: (blob) => {
      const url = `blob:icon-${++next}`
      blobs.set(url, blob)
      return url
    },
    revoke: (url) => void revoked.push(url),
  })
  const log = vi.fn()
  return { api, sent, registry, blobs, revoked, log, deps: { registry, log } }
}

function row(full_path: string, server_name = 'local'): IconRow & { name: string } {
  return { name: full_path, full_path, server_name }
}

describe('fetching icons per server', () => {
  it('sends one request per server in order of first occurrence, "local" routed too, each path once', async () => {
    const s = setup()
    const rows = [row('/a'), row('/r1', 'remote'), row('/b'), row('/a'), row('/r2', 'remote')]
    const map = await fetchIconMap(s.api, rows, 32, s.deps)
    expect(s.sent).toEqual([
      { server: 'local', body: { paths: ['/a', '/b'], size: 32 } },
      { server: 'remote', body: { paths: ['/r1', '/r2'], size: 32 } },
    ])
    expect([...map.keys()]).toEqual(['/a', '/b', '/r1', '/r2'])
    expect(s.registry.size).toBe(4)
  })

  it('sends nothing for no rows', async () => {
    const s = setup()
    expect((await fetchIconMap(s.api, [], 32, s.deps)).size).toBe(0)
    expect((await fetchServerIcons(s.api, [], 32, s.deps)).size).toBe(0)
    expect(s.sent).toEqual([])
  })

  it("keeps the later server's address for a path on two servers", async () => {
    const s = setup()
    const map = await fetchIconMap(s.api, [row('/same', 'one'), row('/same', 'two')], 32, s.deps)
    expect(map.get('/same')).toBe('blob:icon-2')
    expect(s.registry.has('blob:icon-1')).toBe(true)
  })

  it('skips failed, undecodable and missing items and makes a png of an item without format', async () => {
    const s = setup({
      local: () => ({
        status: 200,
        body: JSON.stringify({
          icons: [
            { status: 'success', data: PNG },
            { status: 'not_found', format: 'png', data: PNG },
            { status: 'success', format: 'png', data: '***not base64***' },
            { status: 'success', format: 'svg+xml', data: btoa('<svg/>') },
            null,
            { status: 'success', format: 'png', data: PNG },
          ],
        }),
      }),
    })
    const map = await fetchServerIcons(s.api, [row('/1'), row('/2'), row('/3'), row('/4'), row('/5')], 32, s.deps)
    expect([...map.keys()]).toEqual(['/1', '/4'])
    expect(s.blobs.get(map.get('/1')!)?.type).toBe('image/png')
    expect(s.blobs.get(map.get('/4')!)?.type).toBe('image/svg+xml')
    expect(new Uint8Array(await s.blobs.get(map.get('/4')!)!.arrayBuffer())).toEqual(new TextEncoder().encode('<svg/>'))
    expect(s.registry.size).toBe(2)
  })

  it.each([
    ['a service error', { status: 500, body: 'boom' }, 'Failed to fetch batch icons: 500'],
    ['a reply that is not JSON', { status: 200, body: '<html>' }, 'unreadable reply'],
  ])('gives an empty map for %s and logs it without throwing', async (_name, reply, logged) => {
    const s = setup({ remote: () => reply })
    const map = await fetchIconMap(s.api, [row('/a'), row('/r', 'remote')], 32, s.deps)
    expect([...map.keys()]).toEqual(['/a'])
    expect(s.log).toHaveBeenCalledWith(
      'Error fetching batch icons:',
      expect.objectContaining({ message: expect.stringContaining(logged) }),
    )
  })

  it('gives an empty map for a reply whose icons is not a list', async () => {
    const s = setup({ local: () => ({ status: 200, body: '{"icons":{"0":1}}' }) })
    expect((await fetchServerIcons(s.api, [row('/a')], 32, s.deps)).size).toBe(0)
  })
})

describe('setting row icons', () => {
  it("sets each row's icon, the same address for repeated paths", async () => {
    const s = setup({
      local: (paths) => ({
        status: 200,
        body: JSON.stringify({
          icons: paths.map((p) => (p === '/x' ? { status: 'fail' } : { status: 'success', data: PNG })),
        }),
      }),
    })
    const rows = [row('/a'), row('/a'), row('/x')]
    await loadRowIcons(s.api, rows, true, 32, s.deps)
    expect(rows.map((r) => r.icon)).toEqual(['blob:icon-1', 'blob:icon-1', null])
  })

  it.each([
    ['icons off', true, false],
    ['no client', false, true],
  ])('only clears the icons with %s', async (_name, withApi, enabled) => {
    const s = setup()
    const rows = [{ ...row('/a'), icon: 'blob:old' }]
    await loadRowIcons(withApi ? s.api : null, rows, enabled, 32, s.deps)
    expect(rows[0].icon).toBeNull()
    expect(s.sent).toEqual([])
  })

  it('releases every address of the registry', async () => {
    const s = setup()
    await fetchIconMap(s.api, [row('/a'), row('/b', 'r')], 32, s.deps)
    releaseIcons(s.registry)
    expect(s.registry.size).toBe(0)
    expect(s.revoked.sort()).toEqual(['blob:icon-1', 'blob:icon-2'])
  })
})

describe("a view's icons", () => {
  function view(s: ReturnType<typeof setup>, enabled = true) {
    const scope = effectScope()
    const icons = scope.run(() =>
      useFileIcons({ api: s.api, enabled: () => enabled, registry: s.registry, log: s.log }),
    )!
    return { icons, scope }
  }

  it('holds the icons of the page on screen only, however many pages it shows', async () => {
    const s = setup()
    const { icons } = view(s)
    for (let page = 0; page < 50; page++) {
      const rows = Array.from({ length: 10 }, (_, i) => row(`/p${page}/${i}`, i % 2 ? 'local' : 'remote'))
      await icons.loadPageIcons(rows)
      expect(rows.every((r) => r.icon && s.registry.has(r.icon))).toBe(true)
    }
    expect(s.sent).toHaveLength(100)
    expect(s.registry.size).toBe(10)
    expect(icons.heldCount).toBe(10)
    expect(s.revoked).toHaveLength(490)
  })

  it('releases the addresses of a page overtaken by a later one', async () => {
    const s = setup()
    let releaseSlow!: () => void
    const gate = new Promise<void>((resolve) => (releaseSlow = resolve))
    const slowFetch = s.api.icons.bind(s.api)
    let first = true
    s.api.icons = async (...args) => {
      if (first) {
        first = false
        await gate
      }
      return slowFetch(...args)
    }
    const { icons } = view(s)
    const older = [row('/old')]
    const newer = [row('/new')]
    const olderDone = icons.loadPageIcons(older)
    await icons.loadPageIcons(newer)
    releaseSlow()
    await olderDone
    expect(older[0].icon).toBeNull()
    expect(newer[0].icon).toBeTruthy()
    expect(s.registry.size).toBe(1)
    expect(s.registry.has(newer[0].icon!)).toBe(true)
  })

  it('removes and releases icons when switched off and fetches them again when switched on', async () => {
    const s = setup()
    const { icons } = view(s)
    const rows = [row('/a'), row('/b', 'r')]
    await icons.loadPageIcons(rows)
    await icons.loadRowIcons(rows, false)
    expect(rows.map((r) => r.icon)).toEqual([null, null])
    expect(s.registry.size).toBe(0)
    expect(s.sent).toHaveLength(2)
    await icons.loadRowIcons(rows, true)
    expect(s.sent).toHaveLength(4)
    expect(rows.every((r) => r.icon)).toBe(true)
  })

  it('sends nothing with the switch off', async () => {
    const s = setup()
    const { icons } = view(s, false)
    const rows = [row('/a')]
    await icons.loadPageIcons(rows)
    expect(s.sent).toEqual([])
    expect(rows[0].icon).toBeNull()
  })

  it('releases its own addresses, and only those, when its scope ends', async () => {
    const s = setup()
    const a = view(s)
    const b = view(s)
    await a.icons.loadPageIcons([row('/a')])
    await b.icons.loadPageIcons([row('/b')])
    a.scope.stop()
    expect(s.registry.size).toBe(1)
    expect(s.revoked).toEqual(['blob:icon-1'])
    b.scope.stop()
    expect(s.registry.size).toBe(0)
  })

  it('shows a page without icons when the service fails, with no exception', async () => {
    const s = setup({ local: () => ({ status: 200, body: 'not json' }) })
    const { icons } = view(s)
    const rows = [row('/a')]
    await expect(icons.loadPageIcons(rows)).resolves.toBe(rows)
    expect(rows[0].icon).toBeNull()
  })
})
