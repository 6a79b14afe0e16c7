import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { ApiClient } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import { useFileSearch } from './useFileSearch'

/** A stand-in service answering every search with `total` rows named after the request's window. */
function setup(
  stored: Record<string, string> = {},
  reply: (body: Record<string, unknown>) => Response | null = () => null,
) {
  const storage = createMemoryStorage({ access_token: 'tok', ...stored })
  const store = new PreferenceStore(storage)
  const bodies: Record<string, unknown>[] = []
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    const body = JSON.parse(String(init?.body ?? '{}'))
    if (String(url).endsWith('/api/icons_vec')) return new Response(JSON.stringify({ icons: [] }))
    bodies.push(body)
    const custom = reply(body)
    if (custom) return custom
    const start = body.start as number
    const data = [0, 1].map((i) => ({
      name: `r${start + i}`,
      full_path: `/r${start + i}`,
      server_name: 'local',
      size: 1,
      modified: 0,
      folder: false,
    }))
    return new Response(JSON.stringify({ data, total: 42 }))
  })
  const api = new ApiClient('http://svc', { fetch: fetch as unknown as typeof globalThis.fetch, store })
  const notices: string[] = []
  const scope = effectScope()
  const fs = scope.run(() =>
    useFileSearch({
      store,
      api,
      t: (key) => (key === 'search.searchFailed' ? 'Search failed' : key),
      notify: (kind, text) => notices.push(`${kind}:${text}`),
      logError: () => {},
    }),
  )!
  const type = (text: string) => {
    fs.options.search_content = text
    fs.searchChanged()
  }
  return { fs, data: storage.data, bodies, notices, type, stop: () => scope.stop() }
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('file-name search state', () => {
  let stop = () => {}
  afterEach(() => stop())

  it('searches on a non-empty text with the rewritten text and the page window; an empty text sends nothing', async () => {
    const s = setup({ pageSizePref: '20' })
    stop = s.stop
    s.type('')
    s.type('a b')
    await vi.waitFor(() => expect(s.fs.run.rows.value).toHaveLength(2))
    expect(s.bodies).toHaveLength(1)
    expect(s.bodies[0]).toMatchObject({ search_content: 'a<and>b', start: 0, end: 19 })
    expect(s.data.get('kindPref')).toBe('0')
    s.type('')
    expect(s.fs.run.rows.value).toEqual([])
    expect(s.fs.run.total.value).toBe(0)
  })

  it('a header click saves the sort, moves the indicator and searches from page 1; a cleared sort is ascending', async () => {
    const s = setup()
    stop = s.stop
    s.type('q')
    await vi.waitFor(() => expect(s.bodies).toHaveLength(1))
    await settled()
    s.fs.win.goToPage(3)
    await vi.waitFor(() => expect(s.bodies).toHaveLength(2))
    await settled()
    s.fs.sortByHeader('size', null)
    await vi.waitFor(() => expect(s.bodies).toHaveLength(3))
    expect(s.bodies[2]).toMatchObject({ sort_by: 'size', sort_asc: true, start: 0 })
    expect(s.fs.headerSort.value).toEqual({ key: 'size', asc: true })
    expect([s.data.get('sortByPref'), s.data.get('sortAscPref')]).toEqual(['size', 'true'])
    // the Sort By list changes the fields but not the indicator
    s.fs.options.sort_by = 'name'
    s.fs.changeOption('sort_by')
    expect(s.fs.headerSort.value).toEqual({ key: 'size', asc: true })
  })

  it('reset removes the view keys, keeps the display settings and empties the search', async () => {
    const s = setup({
      modePref: 'regex',
      sortByPref: 'size',
      advancedExpression: 'true',
      pageSelection: 'true',
      pageSizePref: '50',
      search_history_file: '[]',
    })
    stop = s.stop
    expect(s.fs.headerSort.value).toEqual({ key: 'size', asc: false })
    s.type('q')
    await vi.waitFor(() => expect(s.fs.run.rows.value).toHaveLength(2))
    s.fs.reset()
    expect(s.fs.options.mode).toBe('wildcard')
    expect(s.fs.options.search_content).toBe('')
    expect(s.fs.headerSort.value).toEqual({ key: 'modified', asc: false })
    expect([s.fs.advancedExpression.value, s.fs.pageSelection.value, s.fs.pageSize.value]).toEqual([false, false, 50])
    expect(s.fs.run.rows.value).toEqual([])
    expect(Object.fromEntries(s.data)).toEqual({
      access_token: 'tok',
      pageSizePref: '50',
      search_history_file: '[]',
      kindPref: '0',
    })
  })

  it('fields set from outside save only the wildcard list and the kind', async () => {
    const s = setup()
    stop = s.stop
    s.fs.setFields({ search_content: 'x', mode: 'regex', kind: 1, wildcard_options: ['match_prefix'] })
    await vi.waitFor(() => expect(s.bodies).toHaveLength(1))
    expect(s.bodies[0]).toMatchObject({ search_content: 'x', mode: 'regex', kind: 1 })
    expect(Object.fromEntries(s.data)).toEqual({
      access_token: 'tok',
      kindPref: '1',
      wildcardOptions: '["match_prefix"]',
    })
  })

  it('a failed search keeps the rows and says so; the advanced-expression switch only saves', async () => {
    let fail = false
    const s = setup({}, () => (fail ? new Response('nope', { status: 500 }) : null))
    stop = s.stop
    s.type('q')
    await vi.waitFor(() => expect(s.fs.run.rows.value).toHaveLength(2))
    await settled()
    fail = true
    s.type('qq')
    await vi.waitFor(() => expect(s.notices).toEqual(['error:Search failed']))
    expect(s.fs.run.rows.value.map((r) => r.name)).toEqual(['r0', 'r1'])
    expect(s.fs.run.total.value).toBe(42)
    s.fs.setAdvancedExpression(true)
    await settled()
    expect(s.bodies).toHaveLength(2)
    expect(s.data.get('advancedExpression')).toBe('true')
  })

  it('a page-size choice is clamped, saved and fetches page 1; font size and row height only save', async () => {
    const s = setup()
    stop = s.stop
    s.type('q')
    await vi.waitFor(() => expect(s.bodies).toHaveLength(1))
    await settled()
    s.fs.setPageSize('5000')
    await vi.waitFor(() => expect(s.bodies).toHaveLength(2))
    expect(s.bodies[1]).toMatchObject({ start: 0, end: 999 })
    s.fs.setFontSize('abc')
    s.fs.setRowHeight('-3')
    await settled()
    expect(s.bodies).toHaveLength(2)
    expect([s.data.get('pageSizePref'), s.data.get('fontSizePref'), s.data.get('rowHeightPref')]).toEqual([
      '1000',
      '14',
      '10',
    ])
  })

  it('opening parameters fill the record and search', async () => {
    const s = setup()
    stop = s.stop
    const name = btoa(
      JSON.stringify({ search_content: 'report', kind: 2, extCategory: 'document', size_left: 1048576 }),
    )
    s.fs.applyOpeningParams(`?${encodeURIComponent(name)}=`)
    await vi.waitFor(() => expect(s.bodies).toHaveLength(1))
    expect(s.bodies[0]).toMatchObject({ search_content: 'report', kind: 2, size_left: 1048576 })
    expect((s.bodies[0].ext as string[]).length).toBe(69)
    expect(s.fs.options.size_left).toBe(1)
  })
})
