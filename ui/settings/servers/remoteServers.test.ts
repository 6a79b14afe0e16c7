import { describe, expect, it, vi } from 'vitest'
import { ApiClient, RequestFailure } from '@/service/apiClient'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import type { MountEntry, RemoteServerEntry, RemoteServerTokens } from '@/service/types'
import {
  completeEntries,
  deleteTree,
  mountRequest,
  readCachedServers,
  showServerReply,
  tickedItems,
  unmountTree,
  type MountRow,
} from './remoteServers'
import { SERVER_HISTORY_KEY, SERVER_HISTORY_LIMIT, readServerHistory, recordServers, withServer } from './serverHistory'
import { useMountServers } from './useMountServers'
import { useRemoteServers } from './useRemoteServers'

const storeWith = (data: Record<string, string> = {}) => {
  const storage = createMemoryStorage(data)
  return { store: new PreferenceStore(storage), storage }
}
const t = (key: string) => `<${key}>`
const entry = (over: Partial<RemoteServerEntry> = {}): RemoteServerEntry => ({
  name: 'far',
  base_url: 'http://far:1',
  protocol: 3,
  username: 'root',
  password: 'pw',
  ...over,
})

describe('recent servers', () => {
  const clock = () => {
    let now = 1000
    return { now: () => now++, random: () => 0.123456789 }
  }

  it('keeps one entry per name and base address, newest first, without passwords', () => {
    const { store, storage } = storeWith()
    const deps = clock()
    recordServers(store, [entry({ name: 'a' }), entry({ name: 'b' })], deps)
    const history = recordServers(store, [entry({ name: 'a', username: 'other' })], deps)
    expect(history.map((e) => [e.name, e.username])).toEqual([
      ['a', 'other'],
      ['b', 'root'],
    ])
    expect(history[0]).toMatchObject({ base_url: 'http://far:1', protocol: 3, timestamp: 1002 })
    expect(history[0]!.id).toMatch(/^1002_[0-9a-z]{9}$/)
    const stored = storage.getItem(SERVER_HISTORY_KEY)!
    expect(stored).not.toContain('pw')
    expect(JSON.parse(stored)[0]).not.toHaveProperty('password')
  })

  it.each([
    ['same name, other address', { name: 'a', base_url: 'http://other' }, 2],
    ['other name, same address', { name: 'z', base_url: 'http://far:1' }, 2],
    ['same name and address', { name: 'a', base_url: 'http://far:1' }, 1],
    ['no name', { name: '', base_url: 'http://x' }, 1],
    ['no base address', { name: 'x', base_url: '' }, 1],
  ])('adding %s gives %i entries', (_case, source, count) => {
    const first = withServer([], { name: 'a', base_url: 'http://far:1' })
    expect(withServer(first, source)).toHaveLength(count)
  })

  it('the 21st distinct server pushes out the oldest', () => {
    let history = withServer([], { name: 's0', base_url: 'u' })
    for (let i = 1; i <= SERVER_HISTORY_LIMIT; i++) history = withServer(history, { name: `s${i}`, base_url: 'u' })
    expect(history).toHaveLength(SERVER_HISTORY_LIMIT)
    expect(history[0]!.name).toBe(`s${SERVER_HISTORY_LIMIT}`)
    expect(history.some((e) => e.name === 's0')).toBe(false)
  })

  it.each([
    ['not JSON', '{oops', [], true],
    ['not a list', '{"a":1}', [], true],
    ['entries of the wrong shape are skipped', '[1,null,{"name":"x"},{"name":"a","base_url":"u"}]', ['a'], false],
  ])('a stored history that is %s', (_case, text, names, logged) => {
    const logError = vi.fn()
    const history = readServerHistory(storeWith({ [SERVER_HISTORY_KEY]: text }).store, { logError })
    expect(history.map((e) => e.name)).toEqual(names)
    expect(logError.mock.calls.map((c) => c[0])).toEqual(logged ? ['Failed to load server history:'] : [])
  })

  it('a stored password is read past and never written back', () => {
    const { store, storage } = storeWith({
      [SERVER_HISTORY_KEY]: JSON.stringify([
        { id: '1_a', name: 'a', base_url: 'u', protocol: 2, username: 'x', password: 'leak', timestamp: 1 },
      ]),
    })
    const [read] = readServerHistory(store)
    expect(read).toEqual({ id: '1_a', name: 'a', base_url: 'u', protocol: 2, username: 'x', timestamp: 1 })
    recordServers(store, [{ name: 'b', base_url: 'v' }])
    expect(storage.getItem(SERVER_HISTORY_KEY)).not.toContain('leak')
  })

  it('a failed write is logged, not thrown', () => {
    const storage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('quota')
      },
      removeItem: () => {},
    }
    const logError = vi.fn()
    expect(recordServers(new PreferenceStore(storage), [entry()], { logError })).toHaveLength(1)
    expect(logError).toHaveBeenCalledWith('Failed to save server history:', expect.any(Error))
  })
})

describe('mount request', () => {
  const row = (over: Partial<MountRow>): MountRow => ({
    name: 'a',
    monitor: true,
    callback_base_url: '',
    callback_protocol: 3,
    ...over,
  })

  it.each([
    ['no rows', [], null],
    ['a row without name', [row({ name: '', monitor: false })], null],
    ['a monitored row without call-back', [row({})], null],
    [
      'an unmonitored row: empty call-back, protocol 3',
      [row({ monitor: false, callback_base_url: 'http://ignored', callback_protocol: 1 })],
      { server_names: [{ name: 'a', monitor: false }], call_back: { base_url: '', protocol: 3 } },
    ],
    [
      'two monitored rows: the call-back of the first only',
      [
        row({ name: 'a', callback_base_url: 'http://one', callback_protocol: 1 }),
        row({ name: 'b', callback_base_url: 'http://two', callback_protocol: 2 }),
      ],
      {
        server_names: [
          { name: 'a', monitor: true },
          { name: 'b', monitor: true },
        ],
        call_back: { base_url: 'http://one', protocol: 1 },
      },
    ],
    [
      'incomplete rows are left out; the first monitored kept row gives the call-back',
      [
        row({ name: 'a', monitor: false }),
        row({ name: 'x' }),
        row({ name: 'b', callback_base_url: 'http://b', callback_protocol: 0 }),
      ],
      {
        server_names: [
          { name: 'a', monitor: false },
          { name: 'b', monitor: true },
        ],
        call_back: { base_url: 'http://b', protocol: 3 },
      },
    ],
  ])('%s', (_case, rows, expected) => {
    expect(mountRequest(rows)).toEqual(expected)
  })
})

describe('remote-server list, cache and trees', () => {
  const tokens: RemoteServerTokens = {
    b: { base_url: 'http://b', protocol: 1 },
    a: { base_url: 'http://a', protocol: 3 },
  }

  it('a reply is listed in member order and cached with base address and protocol only', () => {
    const { store, storage } = storeWith()
    const extra = { ...tokens, c: { base_url: 'http://c', protocol: 2, token: 'secret' } as never }
    expect(showServerReply(store, extra).map((s) => s.name)).toEqual(['b', 'a', 'c'])
    expect(JSON.parse(storage.getItem('remote_servers')!)).toEqual({
      b: { base_url: 'http://b', protocol: 1 },
      a: { base_url: 'http://a', protocol: 3 },
      c: { base_url: 'http://c', protocol: 2 },
    })
    expect(readCachedServers(store)).toEqual(showServerReply(store, extra))
    expect(showServerReply(store, null)).toEqual([])
    expect(storage.getItem('remote_servers')).toBeNull()
  })

  it.each([
    ['missing', undefined, null],
    ['not JSON', '{', null],
    ['a list', '[]', null],
    [
      'values with further members',
      '{"s":{"base_url":"u","protocol":2,"x":1}}',
      [{ name: 's', base_url: 'u', protocol: 2 }],
    ],
    [
      'values of wrong types',
      '{"s":{"base_url":5,"protocol":"z"},"t":null}',
      [
        { name: 's', base_url: '', protocol: 3 },
        { name: 't', base_url: '', protocol: 3 },
      ],
    ],
  ])('a cache that is %s', (_case, text, expected) => {
    expect(readCachedServers(storeWith(text === undefined ? {} : { remote_servers: text }).store)).toEqual(expected)
  })

  it('only ticked server nodes count, and mounted servers cannot be ticked', () => {
    const servers = showServerReply(storeWith().store, tokens)
    const tree = deleteTree(servers, new Set(['a']), { baseUrl: 'Base URL', protocol: 'Protocol' })
    expect(tree[0]!.children!.map((c) => c.label)).toEqual(['Base URL: http://b', 'Protocol: 1'])
    expect(tree[1]).toMatchObject({ mounted: true, disabled: true })
    expect(tree[1]!.children!.every((c) => c.disabled)).toBe(true)
    const allIds = tree.flatMap((n) => [n.id, ...n.children!.map((c) => c.id)])
    expect(tickedItems(servers, tree, allIds).map((s) => s.name)).toEqual(['b'])
    expect(
      tickedItems(
        servers,
        tree,
        tree[0]!.children!.map((c) => c.id),
      ),
    ).toEqual([])
    const mounts: MountEntry[] = [{ name: 'm', success: false }]
    expect(unmountTree(mounts, 'Success')[0]!.children![0]!.label).toBe('Success: false')
  })

  it('only complete add entries are sent, with a known protocol', () => {
    expect(completeEntries([entry({ password: '' }), entry({ name: '' }), entry({ protocol: 9 })])).toEqual([entry()])
  })
})

/** A stand-in for the client's remote-server calls, with settable answers. */
function fakeRemoteApi() {
  const api = {
    remoteServers: vi.fn(async (): Promise<RemoteServerTokens | null> => ({
      a: { base_url: 'http://a', protocol: 3 },
    })),
    addRemoteServers: vi.fn(async (entries: RemoteServerEntry[], _options?: unknown): Promise<RemoteServerTokens> =>
      Object.fromEntries(entries.map((e) => [e.name, { base_url: e.base_url, protocol: e.protocol }])),
    ),
    removeRemoteServers: vi.fn(async (_entries: RemoteServerEntry[]): Promise<RemoteServerTokens | null> => ({})),
    mounts: vi.fn(async (): Promise<MountEntry[]> => []),
    mount: vi.fn(async () => {}),
    unmount: vi.fn(async (_names: string[]) => {}),
  }
  return api
}

function remoteCard(data: Record<string, string> = {}) {
  const { store, storage } = storeWith(data)
  const api = fakeRemoteApi()
  const notify = vi.fn()
  const card = useRemoteServers({ api, store, notify, t })
  return { card, api, notify, store, storage }
}

describe('Remote Servers card', () => {
  it('shows the cache at once and keeps it when the fetch fails', async () => {
    const { card, api, notify } = remoteCard({ remote_servers: '{"cached":{"base_url":"u","protocol":1}}' })
    card.showCached()
    expect(card.servers.value.map((s) => s.name)).toEqual(['cached'])
    api.remoteServers.mockRejectedValueOnce(new RequestFailure('status', 'HTTP 500', { status: 500 }))
    await card.fetchServers()
    expect(card.servers.value.map((s) => s.name)).toEqual(['cached'])
    expect(card.busy.value).toBe(false)
    expect(notify).toHaveBeenCalledWith('error', '<settingsPage.fetchRemoteServersFailed>')
  })

  it('an entry without password sends nothing', async () => {
    const { card, api, notify } = remoteCard()
    card.openAdd()
    Object.assign(card.addEntries[0]!, entry({ password: '' }))
    expect(await card.confirmAdd()).toBe(false)
    expect(api.addRemoteServers).not.toHaveBeenCalled()
    expect(notify).toHaveBeenCalledWith('error', '<search.fillRequiredFields>')
    expect(card.addOpen.value).toBe(true)
  })

  it.each([
    ['a time-out', new RequestFailure('timeout', 'timed out'), '<settings.serverConnectTimeout>'],
    ['a refusal', new RequestFailure('status', 'HTTP 502', { status: 502 }), '<settings.serverAddFailed>'],
    [
      'a reply without servers',
      new RequestFailure('unreadable', 'no remote_server_tokens'),
      '<settings.serverAddFailed>',
    ],
    ['no reply', new RequestFailure('network', 'Failed to fetch'), 'Failed to fetch'],
  ])('an add that fails by %s keeps the dialog, its entries and the history', async (_case, failure, message) => {
    const { card, api, notify, storage } = remoteCard()
    card.openAdd()
    Object.assign(card.addEntries[0]!, entry())
    api.addRemoteServers.mockRejectedValueOnce(failure)
    expect(await card.confirmAdd()).toBe(false)
    expect(notify).toHaveBeenCalledWith('error', message)
    expect(card.addOpen.value).toBe(true)
    expect(card.addEntries[0]).toEqual(entry())
    expect(storage.getItem(SERVER_HISTORY_KEY)).toBeNull()
  })

  it('an add sends the complete entries within 3 s, then lists, caches and remembers them without password', async () => {
    const { card, api, notify, storage } = remoteCard()
    card.openAdd()
    Object.assign(card.addEntries[0]!, entry({ name: 'one' }))
    card.addEntry()
    card.addEntry()
    Object.assign(card.addEntries[2]!, entry({ name: 'two', base_url: 'http://two' }))
    expect(await card.confirmAdd()).toBe(true)
    expect(api.addRemoteServers).toHaveBeenCalledWith(
      [entry({ name: 'one' }), entry({ name: 'two', base_url: 'http://two' })],
      { timeoutMs: 3000 },
    )
    expect(card.servers.value.map((s) => s.name)).toEqual(['one', 'two'])
    expect(Object.keys(JSON.parse(storage.getItem('remote_servers')!))).toEqual(['one', 'two'])
    expect(card.history.value.map((e) => e.name)).toEqual(['two', 'one'])
    expect(storage.getItem(SERVER_HISTORY_KEY)).not.toContain('"pw"')
    expect(card.addOpen.value).toBe(false)
    expect(notify).toHaveBeenCalledWith('success', '<search.remoteServersAddedSuccess>')

    // Reopening starts from one empty entry; a history entry fills only the first form, without password.
    card.openAdd()
    expect(card.addEntries).toHaveLength(1)
    card.addEntry()
    card.addEntry()
    card.addEntries[0]!.password = 'typed'
    card.chooseHistory(card.history.value[1]!)
    expect(card.addEntries[0]).toEqual(entry({ name: 'one', password: '' }))
    expect(card.addEntries.slice(1).every((e) => e.name === '')).toBe(true)

    card.removeHistory(card.history.value[0]!.id)
    expect(readServerHistory(new PreferenceStore(storage)).map((e) => e.name)).toEqual(['one'])
    card.clearHistory()
    expect(JSON.parse(storage.getItem(SERVER_HISTORY_KEY)!)).toEqual([])
  })

  it('a removal carries the removal account; its user name is kept, its password is not', async () => {
    const { card, api, notify, storage } = remoteCard({ settingsRemovalUserPref: 'keeper' })
    await card.fetchServers()
    expect(card.removalAccount.username).toBe('keeper')
    expect(await card.confirmDelete([])).toBe(false)
    expect(notify).toHaveBeenCalledWith('error', '<search.noServersSelected>')
    card.removalAccount.username = 'remover'
    card.removalAccount.password = 'typed-secret'
    card.openDelete()
    expect(await card.confirmDelete(card.servers.value)).toBe(true)
    expect(api.removeRemoteServers).toHaveBeenCalledWith([
      { name: 'a', base_url: 'http://a', protocol: 3, username: 'remover', password: 'typed-secret' },
    ])
    expect(storage.getItem('settingsRemovalUserPref')).toBe('remover')
    expect([...storage.data.values()].join('\n')).not.toContain('typed-secret')
    expect(card.deleteOpen.value).toBe(false)
  })

  it('a removal reply without servers empties the list and removes the cache', async () => {
    const { card, api, storage } = remoteCard()
    await card.fetchServers()
    expect(storage.getItem('remote_servers')).not.toBeNull()
    api.removeRemoteServers.mockResolvedValueOnce(null)
    await card.confirmDelete(card.servers.value)
    expect(card.servers.value).toEqual([])
    expect(storage.getItem('remote_servers')).toBeNull()
  })

  it('a failed removal keeps the dialog and the list', async () => {
    const { card, api, notify } = remoteCard()
    await card.fetchServers()
    card.openDelete()
    api.removeRemoteServers.mockRejectedValueOnce(new RequestFailure('status', 'HTTP 500', { status: 500 }))
    expect(await card.confirmDelete(card.servers.value)).toBe(false)
    expect(notify).toHaveBeenCalledWith('error', '<settingsPage.deleteRemoteServersFailed>')
    expect(card.deleteOpen.value).toBe(true)
    expect(card.servers.value).toHaveLength(1)
  })
})

describe('Mount Servers card', () => {
  function mountCard() {
    const api = fakeRemoteApi()
    const notify = vi.fn()
    return { card: useMountServers({ api, notify, t }), api, notify }
  }

  it('a mount sends the kept rows, closes, and fetches the list again', async () => {
    const { card, api, notify } = mountCard()
    await card.fetchMounts()
    card.openMount()
    Object.assign(card.mountRows[0]!, { name: 'a', monitor: false })
    api.mounts.mockResolvedValueOnce([{ name: 'a', success: true }])
    expect(await card.confirmMount()).toBe(true)
    expect(api.mount).toHaveBeenCalledWith({
      server_names: [{ name: 'a', monitor: false }],
      call_back: { base_url: '', protocol: 3 },
    })
    expect(card.mountOpen.value).toBe(false)
    expect(card.mounts.value).toEqual([{ name: 'a', success: true }])
    expect(api.mounts).toHaveBeenCalledTimes(2)
    expect(notify).toHaveBeenCalledWith('success', '<search.serversMountedSuccess>')
  })

  it.each([
    ['mount', '<settingsPage.mountFailed>'],
    ['unmount', '<settingsPage.unmountFailed>'],
  ] as const)('a failed %s keeps its dialog open and the list unchanged', async (which, message) => {
    const { card, api, notify } = mountCard()
    api.mounts.mockResolvedValueOnce([{ name: 'a', success: true }])
    await card.fetchMounts()
    api[which].mockRejectedValueOnce(new RequestFailure('status', 'HTTP 500', { status: 500 }))
    let ok: boolean
    if (which === 'mount') {
      card.openMount()
      Object.assign(card.mountRows[0]!, { name: 'a', callback_base_url: 'http://cb' })
      ok = await card.confirmMount()
      expect(card.mountOpen.value).toBe(true)
    } else {
      card.openUnmount()
      ok = await card.confirmUnmount(card.mounts.value)
      expect(card.unmountOpen.value).toBe(true)
    }
    expect(ok).toBe(false)
    expect(notify).toHaveBeenCalledWith('error', message)
    expect(card.mounts.value).toEqual([{ name: 'a', success: true }])
    expect(api.mounts).toHaveBeenCalledTimes(1)
  })

  it('unmounting nothing sends nothing; unmounting sends the ticked names', async () => {
    const { card, api, notify } = mountCard()
    expect(await card.confirmUnmount([])).toBe(false)
    expect(notify).toHaveBeenCalledWith('error', '<search.noServersSelected>')
    expect(await card.confirmUnmount([{ name: 'x', success: false }])).toBe(true)
    expect(api.unmount).toHaveBeenCalledWith(['x'])
  })
})

describe('replies of the wrong types fill what they can', () => {
  function clientAnswering(body: unknown) {
    const fetch = (async () =>
      new Response(JSON.stringify(body), { status: 200 })) as unknown as typeof globalThis.fetch
    return new ApiClient('http://s', { fetch, store: storeWith().store })
  }

  it.each([
    ['tokens not an object', { remote_server_tokens: [1] }, {}],
    [
      'values of wrong types',
      { remote_server_tokens: { a: { base_url: 7, protocol: 'x' }, b: null } },
      { a: { base_url: '', protocol: 3 }, b: { base_url: '', protocol: 3 } },
    ],
  ])('remote servers: %s', async (_case, body, expected) => {
    expect(await clientAnswering(body).remoteServers()).toEqual(expected)
  })

  it.each([
    ['a list that is not one', { server_names: 'a' }, []],
    [
      'entries of wrong types',
      { server_names: [{ name: 3, success: 'yes' }, null] },
      [
        { name: '', success: false },
        { name: '', success: false },
      ],
    ],
  ])('mounts: %s', async (_case, body, expected) => {
    expect(await clientAnswering(body).mounts()).toEqual(expected)
  })
})
