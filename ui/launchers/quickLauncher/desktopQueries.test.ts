import { describe, expect, it, vi } from 'vitest'
import { ApiClient } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import { readRemembered, REMEMBERED_KEY, setLearning } from '../frecency/rememberedStore'
import { ANSWER_DESKTOP_QUERY, DESKTOP_OPEN_EVENT, DESKTOP_QUERY_EVENT, installDesktopQueries } from './desktopQueries'

const row = {
  name: 'a.txt',
  server_name: 'local',
  full_path: '/d/a.txt',
  ext: 'txt',
  size: 3,
  modified: '133485408000000000',
  folder: false,
}

/** The page's side: a bridge that records answers, a service that records requests. */
async function setup(
  stored: Record<string, string>,
  reply: () => Response | Promise<Response> = () => new Response(JSON.stringify({ data: [row, row], total: 2 })),
) {
  const store = new PreferenceStore(createMemoryStorage(stored))
  const requests: Array<{ url: string; body: Record<string, unknown>; proxy?: string }> = []
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    requests.push({
      url: String(url),
      body: JSON.parse(String(init?.body ?? '{}')),
      proxy: (init?.headers as Record<string, string> | undefined)?.['x-proxy'],
    })
    return reply()
  })
  const listeners = new Map<string, (payload: unknown) => void>()
  const answers: unknown[] = []
  const bridge = {
    listen: async <T>(event: string, handler: (payload: T) => void) => {
      listeners.set(event, handler as (payload: unknown) => void)
      return () => listeners.delete(event)
    },
    invoke: async <T>(command: string, args?: Record<string, unknown>) => {
      expect(command).toBe(ANSWER_DESKTOP_QUERY)
      answers.push(args)
      return true as T
    },
  }
  const warn = vi.fn()
  const api = () => new ApiClient('http://svc', { fetch: fetch as unknown as typeof globalThis.fetch, store })
  expect(await installDesktopQueries({ bridge, store, api, log: { warn } })).toBe(true)
  const send = (event: string, payload: unknown) => listeners.get(event)!(payload)
  return { requests, answers, send, warn, store }
}

describe('desktop queries', () => {
  it("runs the quick launcher's request with its stored options and answers the rows", async () => {
    const s = await setup({
      access_token: 'tok',
      quickLauncherKindPref: '2',
      quickLauncherContentPlugins: '["pinyin"]',
    })
    s.send(DESKTOP_QUERY_EVENT, { id: 7, text: 'a b', limit: 2 })
    await vi.waitFor(() => expect(s.answers).toHaveLength(1))
    expect(s.requests).toHaveLength(1)
    expect(s.requests[0].url).toBe('http://svc/api/quick_launcher')
    expect(s.requests[0].body).toMatchObject({
      search_content: 'a<and>b',
      kind: 2,
      content_plugin: ['pinyin'],
      start: 0,
      end: 1,
    })
    const { ext: _ext, ...wire } = row
    expect(s.answers[0]).toEqual({ id: 7, rows: [wire, wire] })
  })

  it('sends nothing to the service while no one is logged in', async () => {
    const s = await setup({})
    s.send(DESKTOP_QUERY_EVENT, { id: 1, text: 'x', limit: 20 })
    s.send(DESKTOP_OPEN_EVENT, { server_name: 'local', full_path: '/d/a.txt' })
    await vi.waitFor(() => expect(s.answers).toHaveLength(1))
    expect(s.answers[0]).toMatchObject({ id: 1, error: 'not-logged-in' })
    expect(s.requests).toEqual([])
  })

  it.each([
    ['a status 500', () => new Response('boom', { status: 500 })],
    ['a reply that is not JSON', () => new Response('<html>')],
  ])('answers the failure of %s with its message', async (_name, reply) => {
    const s = await setup({ access_token: 'tok' }, reply)
    s.send(DESKTOP_QUERY_EVENT, { id: 3, text: 'x', limit: 5 })
    await vi.waitFor(() => expect(s.answers).toHaveLength(1))
    expect(s.answers[0]).toMatchObject({ id: 3, error: 'failed' })
    expect((s.answers[0] as { message: string }).message).not.toBe('')
  })

  it('ignores payloads that are not a query, and caps the limit', async () => {
    const s = await setup({ access_token: 'tok' })
    for (const bad of [null, 'x', { id: '1', text: 'x', limit: 1 }, { id: 1, text: 2, limit: 1 }, { id: 1, text: 'x' }])
      s.send(DESKTOP_QUERY_EVENT, bad)
    expect(s.warn).toHaveBeenCalledTimes(5)
    s.send(DESKTOP_QUERY_EVENT, { id: 2, text: 'x', limit: 5000 })
    await vi.waitFor(() => expect(s.answers).toHaveLength(1))
    expect(s.requests[0].body).toMatchObject({ start: 0, end: 999 })
  })

  it("opens a row as the launcher's Enter does, through the row's server", async () => {
    const s = await setup({ access_token: 'tok' }, () => new Response('{}'))
    s.send(DESKTOP_OPEN_EVENT, { server_name: 'remote', full_path: '/d/a.txt' })
    s.send(DESKTOP_OPEN_EVENT, { full_path: 7 })
    await vi.waitFor(() => expect(s.requests).toHaveLength(1))
    expect(s.requests[0].url).toBe('http://svc/api/openfile')
    expect(s.requests[0].body).toEqual({ path: '/d/a.txt', work_folder: '/d', admin: false })
    expect(s.requests[0].proxy).toBe('remote')
  })

  describe('with remembered opens', () => {
    const use = (full_path: string, count: number) => ({
      server_name: 'local',
      full_path,
      name: full_path.split('/').pop(),
      folder: false,
      count,
      uses: Array.from({ length: count }, () => Date.now()),
    })
    const other = { ...row, full_path: '/d/other.txt', name: 'other.txt' }
    const stored = {
      access_token: 'tok',
      [REMEMBERED_KEY]: JSON.stringify([use('/d/a.txt', 3), use('/d/gone.txt', 5), use('/elsewhere/x.txt', 9)]),
    }
    const reply = () => new Response(JSON.stringify({ data: [other, row], total: 2 }))
    const paths = (answer: unknown) => (answer as { rows: Array<{ full_path: string }> }).rows.map((r) => r.full_path)

    it('puts the remembered matches first, then the rows, without duplicates', async () => {
      const s = await setup(stored, reply)
      s.send(DESKTOP_QUERY_EVENT, { id: 1, text: '/d', limit: 10 })
      await vi.waitFor(() => expect(s.answers).toHaveLength(1))
      expect(paths(s.answers[0])).toEqual(['/d/gone.txt', '/d/a.txt', '/d/other.txt'])
      // the one the service still returned is its row; the one it did not is made from what was remembered
      const rows = (s.answers[0] as { rows: Array<Record<string, unknown>> }).rows
      expect(rows[1]).toMatchObject({ size: 3, modified: row.modified })
      expect(rows[0]).toMatchObject({ name: 'gone.txt', size: 0, modified: '', folder: false })
    })

    it.each([
      ['the query says history: false', { history: false }, () => {}],
      ['learning is switched off', {}, (store: PreferenceStore) => setLearning(store, false)],
    ])("gives the service's order alone when %s", async (_name, flag, prepare) => {
      const s = await setup(stored, reply)
      prepare(s.store)
      s.send(DESKTOP_QUERY_EVENT, { id: 1, text: '/d', limit: 10, ...flag })
      await vi.waitFor(() => expect(s.answers).toHaveLength(1))
      expect(paths(s.answers[0])).toEqual(['/d/other.txt', '/d/a.txt'])
    })

    it('remembers an activated row once the service opened it, and not when it failed', async () => {
      let status = 200
      const s = await setup({ access_token: 'tok' }, () => new Response('{}', { status }))
      s.send(DESKTOP_OPEN_EVENT, { server_name: 'remote', full_path: '/d/Plan.txt', name: 'Plan.txt', folder: false })
      await vi.waitFor(() => expect(readRemembered({ store: s.store })).toHaveLength(1))
      expect(readRemembered({ store: s.store })[0]).toMatchObject({
        server_name: 'remote',
        full_path: '/d/Plan.txt',
        name: 'Plan.txt',
        count: 1,
      })
      status = 500
      s.send(DESKTOP_OPEN_EVENT, { server_name: 'remote', full_path: '/d/x/' })
      await vi.waitFor(() => expect(s.warn).toHaveBeenCalled())
      expect(readRemembered({ store: s.store })).toHaveLength(1)
    })
  })
})
