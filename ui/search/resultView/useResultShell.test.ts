import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick } from 'vue'
import { ApiClient } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import { useQuickLauncher } from '@/launchers/quickLauncher/useQuickLauncher'
import { useContentSearch } from '../contentSearch/useContentSearch'
import { useFileSearch } from '../fileSearch/useFileSearch'
import type { HistoryEntry } from '../history/historyStore'
import type { PresetRecord } from '../presets/presetStore'
import { standardColumns } from './columns'
import { useResultShell } from './useResultShell'

/** Real views over a stand-in service that answers every search with one row; `sent` holds the bodies. */
function serviceAndStore(stored: Record<string, string> = {}) {
  const storage = createMemoryStorage({ access_token: 'tok', ...stored })
  const store = new PreferenceStore(storage)
  const sent: Record<string, unknown>[] = []
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    if (String(url).endsWith('/api/icons_vec')) return new Response(JSON.stringify({ icons: [] }))
    sent.push({ url: String(url), ...JSON.parse(String(init?.body ?? '{}')) })
    return new Response(JSON.stringify({ data: [{ name: 'a', full_path: '/a', server_name: 'local' }], total: 1 }))
  })
  const api = new ApiClient('http://svc', { fetch: fetch as unknown as typeof globalThis.fetch, store })
  return { store, api, sent, data: storage.data }
}

const t = (key: string) => `<${key}>`
const entry = (search_content: string, params: Record<string, unknown>): HistoryEntry =>
  ({ id: '1', search_content, params, total: 1, timestamp: 0 }) as unknown as HistoryEntry
const preset = (params: Record<string, unknown>): PresetRecord =>
  ({ id: 'p', name: 'p', pageType: 'search', params }) as unknown as PresetRecord

describe('result view shell', () => {
  let stop = () => {}
  afterEach(() => stop())

  function shellOf<T>(
    make: (env: ReturnType<typeof serviceAndStore>, notices: string[]) => T,
    stored: Record<string, string> = {},
  ) {
    const env = serviceAndStore(stored)
    const notices: string[] = []
    const scope = effectScope()
    const shell = scope.run(() => make(env, notices))!
    stop = () => scope.stop()
    return { shell, notices, ...env }
  }
  const deps = (env: ReturnType<typeof serviceAndStore>, notices: string[]) => ({
    store: env.store,
    api: env.api,
    notify: (kind: string, text: string) => void notices.push(`${kind}:${text}`),
  })

  it('applies a history entry and a preset to the quick launcher and searches with them; preset params follow the record', async () => {
    const s = shellOf((env, notices) =>
      useResultShell({
        pageType: 'quickLauncher',
        t,
        create: (d) => useQuickLauncher({ ...d, t }),
        ...deps(env, notices),
      }),
    )
    const tools = s.shell.tools!
    tools.applyHistory(entry('report', { kind: 2, content_plugin: ['pinyin'] }))
    await vi.waitFor(() => expect(s.sent).toHaveLength(1))
    expect(s.sent[0]).toMatchObject({ url: 'http://svc/api/quick_launcher', search_content: 'report' })
    expect(s.shell.view.options).toMatchObject({ kind: 2, content_plugin: ['pinyin'] })
    tools.applyPreset(preset({ search_content: 'memo', kind: 1 }))
    expect(s.shell.view.options).toMatchObject({ search_content: 'memo', kind: 1, content_plugin: [''] })
    expect(tools.params()).toEqual({ search_content: 'memo', content_plugin: [''], kind: 1 })
  })

  it('gives the plugin and kind keys to the views that have them', () => {
    const s = shellOf((env, notices) => ({
      file: useResultShell({
        pageType: 'search',
        t,
        create: (d) => useFileSearch({ ...d, t }),
        ...deps(env, notices),
      }),
      content: useResultShell({
        pageType: 'contentSearch',
        t,
        create: (d) => useContentSearch({ ...d, t }),
        ...deps(env, notices),
      }),
    }))
    const { file, content } = s.shell
    expect(Object.keys(content.ownKeys)).toEqual([])
    expect(file.ownKeys.togglePlugin2!()).toBe(true)
    expect(file.ownKeys.cycleKind!()).toBe(true)
    expect(file.view.options).toMatchObject({ content_plugin: ['', 'pinyin'], kind: 1 })
    expect(s.data.get('contentPlugins')).toBe(JSON.stringify(['', 'pinyin']))
  })

  it("resets with the view's own message and gives the search field the focus", () => {
    const s = shellOf(
      (env, notices) =>
        useResultShell({
          pageType: 'search',
          t,
          create: (d) => useFileSearch({ ...d, t }),
          ...deps(env, notices),
        }),
      { modePref: 'regex', searchContentPref: 'x' },
    )
    const focusAndSelect = vi.fn()
    s.shell.searchField.value = { focusAndSelect }
    s.shell.resetView()
    expect(s.notices).toEqual(['success:<search.reset>'])
    expect(focusAndSelect).toHaveBeenCalledTimes(1)
    expect(s.shell.view.options.mode).toBe('wildcard')
    expect(s.data.has('modePref')).toBe(false)
  })

  it.each([
    ['on its own', false, 1],
    ['embedded in another view', true, 0],
  ])(
    'a file-name view %s reads its opening parameters and focuses its field when it opens',
    async (_case, embedded, searches) => {
      const s = shellOf((env, notices) =>
        useResultShell({
          pageType: 'search',
          t,
          embedded,
          create: (d) => useFileSearch({ ...d, t }),
          ...deps(env, notices),
        }),
      )
      const focusAndSelect = vi.fn()
      s.shell.searchField.value = { focusAndSelect }
      const param = btoa(JSON.stringify({ search_content: 'from-the-address' }))
      s.shell.opened(`?${param}=`)
      await nextTick()
      expect(focusAndSelect).toHaveBeenCalledTimes(1)
      expect(s.shell.tools === null).toBe(embedded)
      await vi.waitFor(() => expect(s.sent).toHaveLength(searches))
      expect(s.shell.view.options.search_content).toBe(embedded ? '' : 'from-the-address')
    },
  )

  it('records history only outside another view', async () => {
    vi.useFakeTimers()
    try {
      const s = shellOf((env, notices) => ({
        alone: useResultShell({
          pageType: 'search',
          t,
          create: (d) => useFileSearch({ ...d, t }),
          ...deps(env, notices),
        }),
        embedded: useResultShell({
          pageType: 'search',
          t,
          embedded: true,
          create: (d) => useFileSearch({ ...d, t }),
          ...deps(env, notices),
        }),
      }))
      s.shell.embedded.view.setSearchText('inner')
      s.shell.alone.view.setSearchText('outer')
      await vi.advanceTimersByTimeAsync(1500)
      expect(s.sent).toHaveLength(2)
      const stored = JSON.parse(s.data.get('search_history_file') ?? '[]') as { search_content: string }[]
      expect(stored.map((e) => e.search_content)).toEqual(['outer'])
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('standard columns', () => {
  const row = {
    name: 'a',
    server_name: 'local',
    full_path: '/a',
    ext: 'txt',
    size: 1,
    modified: 0,
    folder: false,
    icon: 'blob:a',
  }

  it.each([
    [
      'file-name view',
      { sortable: true, extensions: true },
      ['name', 'server_name', 'ext', 'full_path', 'size', 'modified'],
      ['name', 'ext', 'full_path', 'size', 'modified'],
    ],
    [
      'content view',
      { sortable: true, extensions: false },
      ['name', 'server_name', 'full_path', 'size', 'modified'],
      ['name', 'full_path', 'size', 'modified'],
    ],
    [
      'quick launcher',
      { sortable: false, extensions: true },
      ['name', 'server_name', 'ext', 'full_path', 'size', 'modified'],
      [],
    ],
  ])('the %s: its columns in order, and which headers sort', (_view, flags, keys, sortable) => {
    const columns = standardColumns({ text: t, loadIcons: true, ...flags })
    expect(columns.map((c) => c.key)).toEqual(keys)
    expect(columns.filter((c) => c.sortable).map((c) => c.key)).toEqual(sortable)
    expect(columns[0]!.label).toBe('<name>')
  })

  it.each([
    ['icons on, a fetched icon', true, row, { src: 'blob:a' }],
    ['icons off', false, row, { glyph: 'file' }],
    ['icons on, a folder without icon', true, { ...row, icon: null, folder: true }, { glyph: 'folder' }],
  ])('the Name cell shows %s', (_case, loadIcons, shown, icon) => {
    const name = standardColumns({ text: t, loadIcons, sortable: true, extensions: true })[0]!
    expect(name.icon!(shown)).toEqual(icon)
  })
})
