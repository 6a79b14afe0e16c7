import { describe, expect, it, vi } from 'vitest'
import { ApiClient } from '@/service/apiClient'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import type { FileEntry } from '@/service/types'
import type { FileList } from '../menu/entries'
import type { LauncherItemTarget } from '../targets'
import { metaDataText } from './metaData'
import { useFileActions, type UseFileActionsOptions } from './useFileActions'

// The frame's messages load the UI kit's style sheets, which plain Node cannot import; every test here
// passes its own notifier.
vi.mock('@/frame/notify', () => ({ notify: {}, showNotice: () => {} }))

const BASE = 'http://svc.test:8080'
const TOKEN = 'tok-123'

interface Sent {
  url: string
  method: string
  headers: Record<string, string>
  body: unknown
}

type Reply = { status: number; statusText?: string; body?: string } | Error

/** A real ApiClient over a fake fetch that records each request and answers with the given replies. */
function setup(
  list: FileList = 'search',
  replies: Reply[] = [{ status: 200, body: '{}' }],
  extra: Partial<UseFileActionsOptions> = {},
) {
  const sent: Sent[] = []
  const queue = [...replies]
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    sent.push({
      url: String(url),
      method: init?.method ?? 'GET',
      headers: { ...(init?.headers as Record<string, string>) },
      body: init?.body === undefined ? undefined : JSON.parse(String(init.body)),
    })
    const reply = queue.length > 1 ? queue.shift()! : queue[0]
    if (reply instanceof Error) throw reply
    return new Response(reply.body ?? '', { status: reply.status, statusText: reply.statusText ?? '' })
  })
  const store = new PreferenceStore(createMemoryStorage({ access_token: TOKEN }))
  const api = new ApiClient(BASE, { fetch: fetch as typeof globalThis.fetch, store, now: () => 1700000000000 })
  const notices: Array<[string, string]> = []
  const closeMenu = vi.fn()
  const opened: Array<[string, string]> = []
  const clipboard: string[] = []
  const actions = useFileActions({
    api,
    list,
    t: (key) => `«${key}»`,
    notify: (kind, text) => void notices.push([kind, text]),
    closeMenu,
    openWindow: (url, target) => void opened.push([url, target]),
    writeClipboard: async (text) => void clipboard.push(text),
    ...extra,
  })
  return { actions, sent, notices, closeMenu, opened, clipboard }
}

function row(full_path: string, server_name = 'local', extra: Partial<FileEntry> = {}): FileEntry {
  const name = full_path.split(/[\\/]/).pop() ?? ''
  return { name, server_name, full_path, ext: '', size: 1536, modified: 133485408000000000, folder: false, ...extra }
}

function launcherItem(path: string, extra: Partial<LauncherItemTarget> = {}): LauncherItemTarget {
  return { name: 'Tool', path, isFolder: false, needsPath: false, ...extra }
}

describe('open and open as administrator', () => {
  it.each([
    ['C:\\Tools\\run.exe', 'srv 1', false, 'C:\\Tools', [['success', '«search.running»']]],
    ['/notes.txt', 'local', false, '', [['success', '«search.running»']]],
    [
      '/usr/local/bin/tool',
      'local',
      true,
      '/usr/local/bin',
      [
        ['success', '«search.runningAsAdmin»'],
        ['warning', '«search.adminOpenUnixWarning»'],
      ],
    ],
    ['D:\\tool.exe', 'win', true, 'D:', [['success', '«search.runningAsAdmin»']]],
  ])('%s on %s (admin %s) sends work folder %s', async (path, server, admin, work, notices) => {
    const s = setup()
    await s.actions.handleRun(row(path, server), admin)
    expect(s.sent).toEqual([
      {
        url: `${BASE}/api/openfile`,
        method: 'POST',
        headers: { Authorization: TOKEN, 'x-proxy': server, 'Content-Type': 'application/json' },
        body: { path, work_folder: work, admin },
      },
    ])
    expect(s.notices).toEqual(notices)
    expect(s.closeMenu).toHaveBeenCalled()
  })

  it.each([
    [false, { status: 500 }, '«search.runFailed»'],
    [true, { status: 401 }, '«search.runAsAdminFailed»'],
    [false, new TypeError('Failed to fetch'), 'Failed to fetch'],
    [true, new TypeError(''), '«search.runAsAdminFailed»'],
  ])('admin %s with reply %j shows %s and no warning', async (admin, reply, text) => {
    const s = setup('search', [reply])
    await s.actions.handleRun(row('/usr/bin/tool'), admin)
    expect(s.notices).toEqual([['error', text]])
  })

  it('sends a launcher item unrouted, warns without a path and locates a folder', async () => {
    const s = setup('launcherPanel')
    await s.actions.handleRun(launcherItem('/opt/tool'), false)
    expect(s.sent[0].headers['x-proxy']).toBeUndefined()
    expect(s.sent[0].body).toEqual({ path: '/opt/tool', work_folder: '/opt', admin: false })
    await s.actions.handleRun(launcherItem('Tool', { needsPath: true }))
    expect(s.sent).toHaveLength(1)
    expect(s.notices.at(-1)).toEqual(['warning', '«fileActions.pleaseSetFullPath»'])
    await s.actions.handleRun(launcherItem('/srv/docs', { isFolder: true }))
    expect(s.sent[1].url).toBe(`${BASE}/api/locate/?path=%2Fsrv%2Fdocs`)
  })
})

describe('show in folder', () => {
  it('sends the percent-encoded path routed to the row\'s server, "local" included', async () => {
    const s = setup()
    await s.actions.handleLocate(row('/a b/c#1.txt'))
    expect(s.sent).toEqual([
      {
        url: `${BASE}/api/locate/?path=%2Fa%20b%2Fc%231.txt`,
        method: 'GET',
        headers: { Authorization: TOKEN, 'x-proxy': 'local' },
        body: undefined,
      },
    ])
    expect(s.notices).toEqual([['success', '«search.locateRequestSent»']])
  })

  it.each([
    [{ status: 404 }, '«search.locateFailed»'],
    [
      new TypeError('NetworkError when attempting to fetch resource.'),
      'NetworkError when attempting to fetch resource.',
    ],
  ])('reports %j as %s', async (reply, text) => {
    const s = setup('search', [reply])
    await s.actions.handleLocate(row('/x'))
    expect(s.notices).toEqual([['error', text]])
  })

  it('warns for a launcher item that needs a path and sends nothing', async () => {
    const s = setup('launcherPanel')
    await s.actions.handleLocate(launcherItem('Tool', { needsPath: true }))
    expect(s.sent).toEqual([])
    expect(s.notices).toEqual([['warning', '«fileActions.pleaseSetFullPath»']])
  })
})

describe('download', () => {
  it('opens the routed address of a row without stamp in a new target', () => {
    const s = setup()
    s.actions.handleDownload(row('/a b/c.txt', 'srv 1'))
    expect(s.opened).toEqual([
      [`${BASE}/api/download/%2Fa%20b%2Fc.txt?Authorization=${TOKEN}&x-proxy=srv%201`, '_blank'],
    ])
    expect(s.sent).toEqual([])
    expect(s.notices).toEqual([])
    expect(s.closeMenu).toHaveBeenCalled()
  })

  it('opens an unrouted stamped address for a launcher item', () => {
    const s = setup('launcherPanel')
    s.actions.handleDownload(launcherItem('/opt/a.bin'))
    expect(s.opened).toEqual([[`${BASE}/api/download/%2Fopt%2Fa.bin?Authorization=${TOKEN}&t=1700000000000`, '_blank']])
  })

  it.each([
    [new Error('blocked'), 'blocked'],
    [new Error(''), '«search.downloadFailed»'],
  ])('reports a failure to open at once (%s)', (error, text) => {
    const s = setup('search', undefined, {
      openWindow: () => {
        throw error
      },
    })
    s.actions.handleDownload(row('/x'))
    expect(s.notices).toEqual([['error', text]])
  })
})

describe('copy and cut on the service machine', () => {
  it.each([
    ['copy', 1, '«search.clipboardCopied»'],
    ['cut', 2, '«search.clipboardCut»'],
  ] as const)('%s sends operation %s without x-proxy even for a remote row', async (verb, operation, word) => {
    const s = setup('contentSearch')
    const target = row('/srv/docs/plan.txt', 'remote-a')
    await (verb === 'copy' ? s.actions.handleCopy(target) : s.actions.handleCut(target))
    expect(s.sent).toEqual([
      {
        url: `${BASE}/api/clipboard`,
        method: 'POST',
        headers: { Authorization: TOKEN, 'Content-Type': 'application/json' },
        body: { files: ['/srv/docs/plan.txt'], operation },
      },
    ])
    expect(s.notices).toEqual([['success', `${word}: /srv/docs/plan.txt`]])
  })

  it.each([
    ["the service's message", { status: 403, body: '{"message":"Access denied"}' }, 'Failed to copy: Access denied'],
    [
      'a reply without message',
      { status: 500, statusText: 'Internal Server Error', body: '{}' },
      'Failed to copy: Clipboard operation failed: Internal Server Error',
    ],
    ['no reply', new TypeError('Failed to fetch'), 'Failed to copy: Failed to fetch'],
  ])('reports %s', async (_name, reply, text) => {
    const s = setup('search', [reply])
    await s.actions.handleCopy(row('/x'))
    expect(s.notices).toEqual([['error', text]])
  })

  it('refuses an empty path without a request', async () => {
    const s = setup()
    await s.actions.handleCut(row(''))
    expect(s.sent).toEqual([])
    expect(s.notices).toEqual([['error', '«fileActions.pathMissing»']])
  })
})

describe('narrowing to the folder', () => {
  it.each<[FileList, FileEntry, string]>([
    ['search', row('/b.txt'), ''],
    ['search', row('C:\\x\\y.txt'), 'C:\\x\\'],
    ['search', row('/srv/docs', 'local', { folder: true }), '/srv/docs/'],
    ['quickLauncher', row('/srv/a/b.txt'), '/srv/a'],
    ['quickLauncher', row('/srv/docs', 'local', { folder: true }), '/srv/docs'],
  ])('%s on %j hands over %s', (list, target, folder) => {
    const onEnterFolder = vi.fn()
    const s = setup(list, undefined, { onEnterFolder })
    s.actions.handleEnterFolder(target)
    expect(onEnterFolder).toHaveBeenCalledWith(folder)
    expect(s.closeMenu).toHaveBeenCalled()
  })
})

describe('preview request', () => {
  it('hands over a row as it is and a launcher item as a local record', () => {
    const onPreview = vi.fn()
    const s = setup('launcherPanel', undefined, { onPreview })
    const r = row('/srv/a.txt', 'remote')
    s.actions.handlePreview(r)
    s.actions.handlePreview(launcherItem('/opt/readme.md'))
    s.actions.handlePreview(launcherItem('x', { needsPath: true }))
    expect(onPreview.mock.calls).toEqual([
      [r],
      [{ name: 'Tool', full_path: '/opt/readme.md', server_name: 'local', folder: false }],
    ])
    expect(s.notices).toEqual([['warning', '«fileActions.pleaseSetFullPath»']])
  })
})

describe('copy meta data and copy path', () => {
  it('writes the metadata and reports it', async () => {
    const s = setup()
    await s.actions.handleCopyMetaData(
      row('/srv/a.txt', 'local', { modified: new Date(2024, 0, 5, 9, 3, 7).getTime() * 10000 + 116444736000000000 }),
    )
    expect(s.clipboard).toEqual([
      'Name: a.txt\nServer: local\nFull Path: /srv/a.txt\nSize: 1.50 KB\nModified: 2024/1/5 9:3:7',
    ])
    expect(s.notices).toEqual([['success', '«search.metaDataCopied»']])
  })

  it('reports a refused clipboard write', async () => {
    const s = setup('search', undefined, {
      writeClipboard: async () => {
        throw new Error('denied')
      },
    })
    await s.actions.handleCopyMetaData(row('/x'))
    expect(s.notices).toEqual([['error', '«search.metaDataCopyFailed»']])
  })

  it("copies a launcher item's path, silently on refusal", async () => {
    const s = setup('launcherPanel')
    await s.actions.handleCopyPath(launcherItem('/opt/tool'))
    expect(s.clipboard).toEqual(['/opt/tool'])
    expect(s.notices).toEqual([['success', '«fileActions.pathCopied»']])
    const refused = setup('launcherPanel', undefined, {
      writeClipboard: async () => {
        throw new Error('no')
      },
    })
    await refused.actions.handleCopyPath(launcherItem('/opt/tool'))
    expect(refused.notices).toEqual([])
  })

  it.each([
    ['a zero score', { score: 0 }, true, false, []],
    ['score 3.14159', { score: 3.14159 }, true, false, ['Score: 3.14']],
    [
      'a snippet with tags and snippets on',
      { score: 1, snippet: 'the <b>word</b> here' },
      true,
      true,
      ['Score: 1.00', 'Snippet: the word here'],
    ],
    ['a snippet with snippets off', { snippet: 'x <b>y</b>' }, true, false, []],
    ['score and snippet outside content search', { score: 2, snippet: 'x' }, false, true, []],
    ['a "<" with no ">" after it', { snippet: '<b>x</b> 1 < 2' }, true, true, ['Snippet: x 1 < 2']],
  ])('content lines for %s', (_name, extra, contentSearch, snippetEnabled, lines) => {
    const text = metaDataText(row('/a', 'local', extra), { contentSearch, snippetEnabled })
    expect(text.split('\n').slice(5)).toEqual(lines)
    expect(text.endsWith('\n')).toBe(false)
  })

  it('shows a name holding HTML as it is and survives missing fields', () => {
    const text = metaDataText({ name: '<img src=x>', server_name: 'local', full_path: '/<img src=x>' } as FileEntry)
    expect(text).toBe('Name: <img src=x>\nServer: local\nFull Path: /<img src=x>\nSize: 0 B\nModified: ')
  })
})

describe('menu entries', () => {
  it('run their actions and close the menu', async () => {
    const onSetPath = vi.fn()
    const onRemove = vi.fn()
    const s = setup('launcherPanel', undefined, { onSetPath, onRemove })
    const item = launcherItem('/opt/tool')
    s.actions.runMenuEntry('setPath', item)
    s.actions.runMenuEntry('remove', item)
    s.actions.runMenuEntry('copy', item)
    await vi.waitFor(() => expect(s.notices).toHaveLength(1))
    expect(onSetPath).toHaveBeenCalledWith(item)
    expect(onRemove).toHaveBeenCalledWith(item)
    expect(s.sent[0].body).toEqual({ files: ['/opt/tool'], operation: 1 })
    expect(s.closeMenu).toHaveBeenCalledTimes(3)
  })
})
