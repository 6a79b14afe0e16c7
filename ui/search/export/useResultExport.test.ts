import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope, watch } from 'vue'
import { ApiClient } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import { useQuickLauncher } from '@/launchers/quickLauncher/useQuickLauncher'
import { useContentSearch } from '../contentSearch/useContentSearch'
import { useFileSearch, type UseFileSearchOptions } from '../fileSearch/useFileSearch'

/** The dependencies the three views share (no history here). */
type ViewDeps = Omit<UseFileSearchOptions, 'history'>
import type { ExportFetchPage } from './exportResults'
import { useResultExport, type UseResultExportOptions } from './useResultExport'

const STARTED_AT = 1700000000123

/** An export over `fetchPage` of `total` rows, with what it shows, logs and offers recorded. */
function setup(fetchPage: ExportFetchPage, total = 2500, extra: Partial<UseResultExportOptions> = {}) {
  const notices: string[] = []
  const logged: unknown[][] = []
  const offered: string[] = []
  const percents: number[] = []
  const scope = effectScope()
  const exporter = scope.run(() =>
    useResultExport({
      pages: () => fetchPage,
      total: () => total,
      headers: () => ['N', 'S', 'E', 'F', 'Z', 'M'],
      filename: (at) => `view_${at}.tsv`,
      text: (key) => key,
      notify: (kind, text) => notices.push(`${kind}:${text}`),
      offer: (_, filename) => offered.push(filename),
      logError: (...args) => logged.push(args),
      now: () => STARTED_AT,
      ...extra,
    }),
  )!
  watch(exporter.percent, (p) => percents.push(p), { flush: 'sync' })
  return { exporter, notices, logged, offered, percents, stop: () => scope.stop() }
}

const rowsFor = (start: number, end: number) => ({
  data: Array.from({ length: end - start + 1 }, (_, i) => ({ name: `r${start + i}` })),
  total: 2500,
})

/** Page 2 waits for the signal; the others answer at once. */
const holdingSecondPage: ExportFetchPage = (start, end, signal) =>
  start === 1000
    ? new Promise((_, reject) =>
        signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
      )
    : Promise.resolve(rowsFor(start, end))

describe('useResultExport', () => {
  it('shows 40, 80 and 100 percent for 2,500 rows, offers the file under its name and says "Export successful"', async () => {
    const s = setup(async (start, end) => rowsFor(start, end))
    const done = s.exporter.start()
    expect(s.exporter.running.value).toBe(true)
    await done
    expect(s.percents).toEqual([40, 80, 100, 0])
    expect(s.offered).toEqual([`view_${STARTED_AT}.tsv`])
    expect(s.notices).toEqual(['success:exportSuccess'])
    expect(s.exporter.running.value).toBe(false)
  })

  it('a failing page shows "Export failed", logs the failure and offers nothing', async () => {
    const failure = new Error('Export fetch failed')
    const s = setup((start, end) => (start === 1000 ? Promise.reject(failure) : Promise.resolve(rowsFor(start, end))))
    await s.exporter.start()
    expect(s.notices).toEqual(['error:exportFailed'])
    expect(s.logged).toEqual([
      ['Failed to fetch page 1:', failure],
      ['Export error:', failure],
    ])
    expect(s.offered).toEqual([])
    expect(s.exporter.running.value).toBe(false)
  })

  it('Cancel during the second page ends the export with no message and nothing offered', async () => {
    const s = setup(holdingSecondPage)
    const done = s.exporter.start()
    await vi.waitFor(() => expect(s.exporter.percent.value).toBe(40))
    s.exporter.cancel()
    await done
    expect([s.notices, s.logged, s.offered]).toEqual([[], [], []])
    expect(s.exporter.running.value).toBe(false)
  })

  it('runs one export at a time: a second start while one runs asks for nothing', async () => {
    const pages = vi.fn(holdingSecondPage)
    const s = setup(pages)
    const first = s.exporter.start()
    await vi.waitFor(() => expect(pages).toHaveBeenCalledTimes(2))
    await s.exporter.start()
    expect(pages).toHaveBeenCalledTimes(2)
    s.exporter.cancel()
    await first
  })

  it('ends a running export without a message when the view goes away', async () => {
    const s = setup(holdingSecondPage)
    const done = s.exporter.start()
    await vi.waitFor(() => expect(s.exporter.percent.value).toBe(40))
    s.stop()
    await done
    expect([s.notices, s.offered]).toEqual([[], []])
  })

  it('a total of 0 shows "Export failed"', async () => {
    const s = setup(async () => ({ data: [], total: 0 }), 0)
    await s.exporter.start()
    expect(s.notices).toEqual(['error:exportFailed'])
    expect(s.logged).toEqual([['Export error:', new Error('No data to export')]])
  })
})

/** What the view tests read of a result view, and how the user types into it. */
interface ViewUnderTest {
  view: Pick<ReturnType<typeof useFileSearch>, 'pager' | 'exporter'> & { options: { search_content: string } }
  type: (text: string) => void
}

/** Each result view: the composable, its endpoint, file name prefix, headers and messages. */
const VIEWS = [
  {
    name: 'file-name view',
    endpoint: '/api/search',
    prefix: 'search_results',
    headers: [
      'search.exportHeaderName',
      'search.exportHeaderServer',
      'search.exportHeaderExt',
      'search.exportHeaderFullPath',
      'search.exportHeaderSize',
      'search.exportHeaderModified',
    ],
    messages: ['success:search.exportSuccess', 'error:search.exportFailed'],
    create: (deps: ViewDeps): ViewUnderTest => {
      const view = useFileSearch(deps)
      return { view, type: (text) => ((view.options.search_content = text), view.searchChanged()) }
    },
  },
  {
    name: 'content view',
    endpoint: '/api/content_search',
    prefix: 'content_search_results',
    headers: [
      'search.exportHeaderName',
      'search.exportHeaderServer',
      'search.exportHeaderExt',
      'search.exportHeaderFullPath',
      'search.exportHeaderSize',
      'search.exportHeaderModified',
    ],
    messages: ['success:search.exportSuccess', 'error:search.exportFailed'],
    create: (deps: ViewDeps): ViewUnderTest => {
      const view = useContentSearch(deps)
      return { view, type: (text) => ((view.options.search_content = text), view.searchChanged()) }
    },
  },
  {
    name: 'quick launcher',
    endpoint: '/api/quick_launcher',
    prefix: 'quick_launcher_results',
    headers: [
      'launcher.quick.name',
      'launcher.quick.server',
      'launcher.quick.extension',
      'launcher.quick.fullPath',
      'launcher.quick.size',
      'launcher.quick.modified',
    ],
    messages: ['success:launcher.quick.exportSuccess', 'error:launcher.quick.exportFailed'],
    create: (deps: ViewDeps): ViewUnderTest => {
      const view = useQuickLauncher(deps)
      return { view, type: (text) => view.setSearchText(text) }
    },
  },
] as const

describe.each(VIEWS)('the export of the $name', (view) => {
  let stop = () => {}
  afterEach(() => {
    stop()
    vi.restoreAllMocks()
  })

  /** The view over a service of 2,500 rows whose second export page waits for `release` (or fails with `status`). */
  function viewSetup(secondPageStatus = 200) {
    const storage = createMemoryStorage({ access_token: 'tok' })
    const store = new PreferenceStore(storage)
    const bodies: Array<{ url: string; body: Record<string, unknown> }> = []
    let release = () => {}
    const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
      const body = JSON.parse(String(init?.body ?? '{}'))
      bodies.push({ url: String(url), body })
      const { start, end } = body as { start: number; end: number }
      if (start === 1000 && end === 1999) {
        if (secondPageStatus !== 200) return new Response('', { status: secondPageStatus })
        await new Promise<void>((resolve) => (release = resolve))
      }
      return new Response(JSON.stringify(rowsFor(start, end)))
    })
    const api = new ApiClient('http://svc', { fetch: fetch as unknown as typeof globalThis.fetch, store })
    const notices: string[] = []
    const offered: Array<{ blob: Blob; filename: string }> = []
    const scope = effectScope()
    const { view: v, type } = scope.run(() =>
      view.create({
        store,
        api,
        t: (key: string) => key,
        notify: (kind, text) => notices.push(`${kind}:${text}`),
        logError: () => {},
        offerDownload: (blob, filename) => offered.push({ blob, filename }),
      }),
    )!
    stop = () => scope.stop()
    return { v, type, bodies, notices, offered, release: () => release() }
  }

  async function searched(s: ReturnType<typeof viewSetup>) {
    s.type('q')
    await vi.waitFor(() => expect(s.v.pager.total.value).toBe(2500))
    s.bodies.length = 0
  }

  it('asks its own endpoint for every page of the search as it was at the start, and offers its file', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(STARTED_AT)
    const s = viewSetup()
    await searched(s)
    const done = s.v.exporter.start()
    await vi.waitFor(() => expect(s.bodies).toHaveLength(2))
    // The user searches for something else while the export runs: the export keeps its own search.
    s.v.options.search_content = 'other'
    s.release()
    await done
    const exportBodies = s.bodies.filter((b) => b.body.search_content === 'q')
    expect(exportBodies.map((b) => [b.url, b.body.start, b.body.end])).toEqual([
      [`http://svc${view.endpoint}`, 0, 999],
      [`http://svc${view.endpoint}`, 1000, 1999],
      [`http://svc${view.endpoint}`, 2000, 2499],
    ])
    const first = { ...exportBodies[0].body, start: 0, end: 0 }
    expect(exportBodies.map((b) => ({ ...b.body, start: 0, end: 0 }))).toEqual([first, first, first])
    expect(s.notices).toEqual([view.messages[0]])
    const [{ blob, filename }] = s.offered
    expect(filename).toBe(`${view.prefix}_${STARTED_AT}.tsv`)
    const text = new TextDecoder().decode(await blob.arrayBuffer())
    expect(text.split('\n')[0]).toBe(view.headers.join('\t'))
    expect(text.split('\n')).toHaveLength(2501)
  })

  it('a second page answered with a failure status shows the failure message and offers nothing', async () => {
    const s = viewSetup(503)
    await searched(s)
    await s.v.exporter.start()
    expect(s.bodies.map((b) => b.body.start)).toEqual([0, 1000])
    expect(s.notices).toEqual([view.messages[1]])
    expect(s.offered).toEqual([])
  })
})
