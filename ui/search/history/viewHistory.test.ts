// History as the three views record and apply it: the views' own search runs report to the recorder, and an
// applied entry becomes the next request.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { ApiClient } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import { useFileSearch } from '../fileSearch/useFileSearch'
import { useContentSearch } from '../contentSearch/useContentSearch'
import { useQuickLauncher } from '@/launchers/quickLauncher/useQuickLauncher'
import type { PageType } from '../presets/presetStore'
import { HISTORY_KEYS, type HistoryEntry } from './historyStore'
import { HISTORY_VIEWS, historyFields, useSearchHistory } from './useSearchHistory'

const VIEWS = {
  search: useFileSearch,
  contentSearch: useContentSearch,
  quickLauncher: useQuickLauncher,
} as const

/** A view over a stand-in service whose total is the number in the search text, or 42. */
function setup(pageType: PageType, stored: Record<string, string> = {}) {
  const storage = createMemoryStorage({ access_token: 'tok', ...stored })
  const store = new PreferenceStore(storage)
  const bodies: Record<string, unknown>[] = []
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    if (String(url).endsWith('/api/icons_vec')) return new Response(JSON.stringify({ icons: [] }))
    const body = JSON.parse(String(init?.body ?? '{}'))
    bodies.push(body)
    const total = /\d+/.test(body.search_content) ? Number(/\d+/.exec(body.search_content)![0]) : 42
    const data =
      total === 0 ? [] : [{ name: 'r', full_path: '/r', server_name: 'local', size: 1, modified: 0, folder: false }]
    return new Response(JSON.stringify({ data, total }))
  })
  const api = new ApiClient('http://svc', { fetch: fetch as unknown as typeof globalThis.fetch, store })
  const scope = effectScope()
  const { history, view } = scope.run(() => {
    const history = useSearchHistory({ store, pageType, logError: () => {} })
    const deps = {
      store,
      api,
      t: (key: string) => key,
      notify: () => {},
      history: history.recorder,
      logError: () => {},
    }
    return { history, view: VIEWS[pageType](deps) }
  })!
  const type = (text: string) => {
    view.options.search_content = text
    view.startSearch()
  }
  const texts = () => history.histories.value.map((e) => [e.search_content, e.result_count])
  return { history, view, bodies, type, texts, data: storage.data, stop: () => scope.stop() }
}

describe('history recorded by the views', () => {
  let stop = () => {}
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => {
    stop()
    vi.useRealTimers()
  })

  it.each(Object.keys(VIEWS) as PageType[])(
    '%s: only the last of a burst, only first windows with results',
    async (pageType) => {
      const s = setup(pageType, { quickLauncherPageSizePref: '20', pageSizePref: '20', contentPageSizePref: '20' })
      stop = s.stop
      s.type('rep 5')
      await vi.advanceTimersByTimeAsync(500)
      s.type('report 15')
      await vi.advanceTimersByTimeAsync(1000)
      expect(s.texts()).toEqual([['report 15', 15]])
      // A later page never records; a search without results neither.
      s.view.win.goToPage(2)
      await vi.advanceTimersByTimeAsync(1500)
      expect(s.bodies.at(-1)).toMatchObject({ start: 20 })
      s.type('none 0')
      await vi.advanceTimersByTimeAsync(1500)
      expect(s.texts()).toEqual([['report 15', 15]])
      // Closing the view drops a waiting record.
      s.type('late 3')
      await vi.advanceTimersByTimeAsync(10)
      s.stop()
      await vi.advanceTimersByTimeAsync(1500)
      expect(JSON.parse(s.data.get(HISTORY_KEYS[pageType])!)).toHaveLength(1)
    },
  )

  it("the file-name entry carries the view's history parameters and not its dates", async () => {
    const s = setup('search', {
      modePref: 'regex',
      modifiedFromPref: '2024-01-01T00:00:00.000Z',
      contentPlugins: '["pinyin"]',
    })
    stop = s.stop
    ;(s.view.options as { path: string }).path = '/data/'
    s.type('report')
    await vi.advanceTimersByTimeAsync(1000)
    expect(s.history.histories.value[0]!.params).toEqual({
      mode: 'regex',
      search_by: 'name',
      case_sensitive: false,
      sort_by: 'modified',
      sort_asc: false,
      content_plugin: ['pinyin'],
      kind: 0,
      path: '/data/',
      path_mode: 'wildcard',
      wildcard_options: [],
    })
  })
})

describe('applying a history entry in the views', () => {
  let stop = () => {}
  afterEach(() => stop())
  const entry = (params: Record<string, unknown>): HistoryEntry => ({
    id: '1_a',
    search_content: 'report',
    params,
    result_count: 3,
    timestamp: 0,
  })

  it.each([
    {
      pageType: 'search',
      stored: { modifiedFromPref: '2024-01-01T00:00:00.000Z', modePref: 'wildcard' },
      params: { path: '/data/', mode: 'regex', kind: 2, wildcard_options: ['match_prefix'] },
      body: { search_content: 'report', path: '/data/', mode: 'regex', kind: 2 },
      // The dates are not part of an entry: the limit stays. Only the kind and the wildcard list are saved.
      kept: { modified_left: new Date('2024-01-01T00:00:00.000Z') },
      saved: { modePref: 'wildcard', kindPref: '2', wildcardOptions: '["match_prefix"]' },
    },
    {
      pageType: 'contentSearch',
      stored: { contentScoreTopKPref: '7' },
      params: { mode: 'prefix', snippet: true, snippet_radius: 40 },
      body: { search_content: 'report', mode: 'prefix', snippet: true, snippet_radius: 40 },
      kept: { score_top_k: 7 },
      saved: { contentModePref: undefined, contentSnippetPref: undefined },
    },
    {
      pageType: 'quickLauncher',
      stored: { quickLauncherContentPlugins: '["pinyin"]' },
      params: { kind: 1 },
      body: { search_content: 'report', kind: 1 },
      kept: { content_plugin: ['pinyin'] },
      saved: { quickLauncherKindPref: '1' },
    },
  ] as const)(
    "$pageType: the text and the entry's fields are searched; other fields keep their values",
    async ({ pageType, stored, params, body, kept, saved }) => {
      const s = setup(pageType, stored as unknown as Record<string, string>)
      stop = s.stop
      s.view.setFields(historyFields(HISTORY_VIEWS[pageType] as never, entry(params)) as never)
      await vi.waitFor(() => expect(s.bodies).toHaveLength(1))
      expect(s.bodies[0]).toMatchObject(body)
      expect(s.view.options).toMatchObject(kept)
      for (const [key, value] of Object.entries(saved)) expect(s.data.get(key)).toBe(value ?? undefined)
    },
  )
})
