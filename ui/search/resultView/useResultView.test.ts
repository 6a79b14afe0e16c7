import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { ApiClient, RequestFailure } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import type { SearchWindow } from '../scheduler/searchScheduler'
import { normalizePage, type ResultRow } from './rows'
import { useResultView } from './useResultView'

const KEYS = { pageSelection: 'vSel', pageSize: 'vPage', fontSize: 'vFont', rowHeight: 'vRow' }
const PNG = btoa('\x89PNG')
const settled = () => new Promise((resolve) => setTimeout(resolve, 0))

/** A view over a fake `fetchPage` that answers each window with two rows named after its start. */
function setup(
  stored: Record<string, string> = {},
  page: (window: SearchWindow) => Promise<unknown> | unknown = () => null,
) {
  const storage = createMemoryStorage({ access_token: 'tok', ...stored })
  const store = new PreferenceStore(storage)
  const iconRequests: string[][] = []
  const fetch = vi.fn(async (_url: string | URL | Request, init?: RequestInit) => {
    const paths = JSON.parse(String(init?.body)).paths as string[]
    iconRequests.push(paths)
    return new Response(JSON.stringify({ icons: paths.map(() => ({ status: 'success', format: 'png', data: PNG })) }))
  })
  const api = new ApiClient('http://svc', { fetch: fetch as unknown as typeof globalThis.fetch, store })
  let text = ''
  let icons = false
  const windows: SearchWindow[] = []
  const notices: string[] = []
  const shown: number[] = []
  const fetchPage = vi.fn(async (window: SearchWindow) => {
    windows.push(window)
    const custom = await page(window)
    if (custom !== null) return normalizePage(custom as never, window.start)
    const data = [0, 1].map((i) => ({
      name: `r${window.start + i}`,
      full_path: `/r${window.start + i}`,
      server_name: 'local',
      size: 1,
      modified: 0,
      folder: false,
    }))
    return normalizePage({ data, total: 42 }, window.start)
  })
  const scope = effectScope()
  const view = scope.run(() =>
    useResultView<ResultRow>({
      store,
      api,
      keys: KEYS,
      searchText: () => text,
      fetchPage,
      loadIcons: () => icons,
      failedText: () => 'Search failed',
      notify: (kind, message) => notices.push(`${kind}:${message}`),
      onFirstWindow: (total) => shown.push(total),
      initialSort: { key: 'modified', asc: false },
      logError: () => {},
    }),
  )!
  const type = (value: string) => {
    text = value
    view.startSearch()
  }
  return {
    view,
    data: storage.data,
    windows,
    notices,
    shown,
    type,
    iconRequests,
    fetchPage,
    setIcons: (on: boolean) => (icons = on),
    stop: () => scope.stop(),
  }
}

describe('useResultView', () => {
  let stop = () => {}
  afterEach(() => stop())

  it('runs a search from page 1 in the stored page size, moves pages, and shows nothing for an empty text', async () => {
    const s = setup({ vPage: '20' })
    stop = s.stop
    s.type('a')
    await vi.waitFor(() => expect(s.view.run.rows.value.map((r) => r.name)).toEqual(['r0', 'r1']))
    expect(s.windows).toEqual([{ start: 0, end: 19 }])
    expect([s.view.run.total.value, s.shown]).toEqual([42, [42]])
    s.view.win.goToPage(3)
    await vi.waitFor(() => expect(s.view.run.rows.value[0].name).toBe('r40'))
    expect(s.windows[1]).toEqual({ start: 40, end: 59 })
    expect(s.view.pager.page.value).toBe(3)
    s.type('')
    expect([s.view.run.rows.value, s.view.run.total.value, s.view.win.page.value]).toEqual([[], 0, 1])
    await settled()
    expect(s.fetchPage).toHaveBeenCalledTimes(2)
  })

  it('keeps the display settings in its own keys; a new page size fetches page 1', async () => {
    const s = setup({ vFont: '99', vRow: 'x', vSel: 'true' })
    stop = s.stop
    expect([s.view.fontSize.value, s.view.rowHeight.value, s.view.pageSelection.value, s.view.pageSize.value]).toEqual([
      30,
      40,
      true,
      10,
    ])
    s.type('a')
    await vi.waitFor(() => expect(s.windows).toHaveLength(1))
    await settled()
    s.view.setPageSize('50')
    await vi.waitFor(() => expect(s.windows).toHaveLength(2))
    expect(s.windows[1]).toEqual({ start: 0, end: 49 })
    s.view.setPageSelection(false)
    s.view.setRowHeight('24')
    expect(Object.fromEntries([...s.data].filter(([k]) => k.startsWith('v')))).toEqual({
      vFont: '99',
      vRow: '24',
      vSel: 'false',
      vPage: '50',
    })
  })

  it.each([
    [
      'a request failure with the service text shows that text',
      () => Promise.reject(new RequestFailure('status', 'x', { status: 500, serviceMessage: 'disk gone' })),
      ['error:disk gone'],
    ],
    ['any other failure shows the view text', () => Promise.reject(new TypeError('boom')), ['error:Search failed']],
    [
      'a cancelled request shows nothing',
      () => Promise.reject(new RequestFailure('cancelled', 'request cancelled')),
      [],
    ],
  ])('%s and keeps the rows shown', async (_name, failure, notices) => {
    let fail = false
    const s = setup({}, () => (fail ? failure() : null))
    stop = s.stop
    s.type('a')
    await vi.waitFor(() => expect(s.view.run.rows.value).toHaveLength(2))
    await settled()
    fail = true
    s.type('ab')
    await vi.waitFor(() => expect(s.view.run.loading.value).toBe(false))
    await settled()
    expect(s.notices).toEqual(notices)
    expect(s.view.run.rows.value.map((r) => r.name)).toEqual(['r0', 'r1'])
  })

  it('shows a page whose reply lacks a total or carries odd rows', async () => {
    const s = setup({}, () => ({ data: [{ name: 'x', score: '1.5', snippet: 7 }, null] }))
    stop = s.stop
    s.type('a')
    await vi.waitFor(() => expect(s.view.run.rows.value).toHaveLength(2))
    expect(s.view.run.total.value).toBe(2)
    expect(s.view.run.rows.value[0]).toMatchObject({ name: 'x', score: 1.5 })
    expect(s.view.run.rows.value[0].snippet).toBeUndefined()
  })

  it('fetches icons for a page with icons on, and switching them off drops them while searching again', async () => {
    const s = setup()
    stop = s.stop
    s.setIcons(true)
    s.type('a')
    await vi.waitFor(() => expect(s.view.run.rows.value[0]?.icon).toMatch(/^blob:/))
    expect(s.iconRequests).toEqual([['/r0', '/r1']])
    s.setIcons(false)
    await s.view.reloadIcons(false)
    expect(s.view.run.rows.value.every((r) => !r.icon)).toBe(true)
    await vi.waitFor(() => expect(s.windows).toHaveLength(2))
  })

  it("the header indicator starts as given and is the view's to change", () => {
    const s = setup()
    stop = s.stop
    expect(s.view.headerSort.value).toEqual({ key: 'modified', asc: false })
    s.view.headerSort.value = null
    expect(s.view.headerSort.value).toBeNull()
  })

  it('cleans up when its scope ends: the run under way is dropped and icon addresses released', async () => {
    const revoke = vi.spyOn(URL, 'revokeObjectURL')
    let release: () => void = () => {}
    const s = setup({}, (window) =>
      window.start === 0 && s.windows.length > 1
        ? new Promise((r) => (release = () => r({ data: [{ name: 'late' }], total: 1 })))
        : null,
    )
    s.setIcons(true)
    s.type('a')
    await vi.waitFor(() => expect(s.view.run.rows.value[0]?.icon).toMatch(/^blob:/))
    await settled()
    s.type('b')
    await vi.waitFor(() => expect(s.windows).toHaveLength(2))
    s.stop()
    expect(revoke).toHaveBeenCalledTimes(2)
    release()
    await settled()
    await settled()
    expect(s.view.run.rows.value.map((r) => r.name)).toEqual(['r0', 'r1'])
    expect(s.iconRequests).toHaveLength(1)
    revoke.mockRestore()
  })
})
