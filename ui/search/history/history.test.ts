import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createCatalogue, translate } from '@/frame/i18n'
import { createMemoryStorage, PreferenceStore, type StringStorage } from '@/service/preferenceStore'
import { createHistoryStore, HISTORY_KEYS, type HistoryEntry } from './historyStore'
import { copyJson, formatPresetTime, generateId, relativeTime } from './records'
import { HISTORY_VIEWS, historyFields } from './useSearchHistory'

const KEY = HISTORY_KEYS.search

function setup(stored: Record<string, string> = {}, storage?: StringStorage) {
  const memory = createMemoryStorage(stored)
  const logs: string[] = []
  const history = createHistoryStore({
    store: new PreferenceStore(storage ?? memory),
    key: KEY,
    logError: (prefix) => logs.push(String(prefix)),
  })
  history.loadHistory()
  const texts = () => history.histories.value.map((e) => e.search_content)
  /** A search that stood for `waitMs` before the next one. */
  const search = async (
    text: string,
    total = 3,
    waitMs = 1000,
    params: Record<string, unknown> = { mode: 'wildcard' },
  ) => {
    history.scheduleAdd(text, params, total)
    await vi.advanceTimersByTimeAsync(waitMs)
  }
  return { history, data: memory.data, logs, texts, search }
}

describe('search history recording', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(new Date('2026-03-07T12:00:00Z'))
  })
  afterEach(() => vi.useRealTimers())

  it.each([
    {
      name: 'a burst records only the last search',
      searches: [
        ['rep', 400],
        ['repo', 999],
        ['report', 1000],
      ],
      want: ['report'],
    },
    { name: 'a search waiting less than a second is not recorded', searches: [['rep', 999]], want: [] },
    {
      name: 'a repeated text moves to the front',
      searches: [
        ['report', 1000],
        ['other', 1000],
        ['report', 1000],
      ],
      want: ['report', 'other'],
    },
    {
      name: 'letter case counts',
      searches: [
        ['Report', 1000],
        ['report', 1000],
      ],
      want: ['report', 'Report'],
    },
    {
      name: 'white space is cut',
      searches: [
        ['  report \t', 1000],
        ['report', 1000],
      ],
      want: ['report'],
    },
    { name: 'only white space is not recorded', searches: [['   ', 1000]], want: [] },
  ] as { name: string; searches: [string, number][]; want: string[] }[])('$name', async ({ searches, want }) => {
    const s = setup()
    for (const [text, wait] of searches) await s.search(text, 3, wait)
    expect(s.texts()).toEqual(want)
    expect(JSON.parse(s.data.get(KEY) ?? '[]').map((e: HistoryEntry) => e.search_content)).toEqual(want)
  })

  it('records the count, a copy of the parameters, the time and a generated id; a repeat takes the new count', async () => {
    const s = setup()
    const params = { content_plugin: ['pinyin'], path: '/data/' }
    await s.search('report', 3, 1000, params)
    params.content_plugin.push('')
    await s.search('report', 15)
    const [entry] = s.history.histories.value
    expect(s.history.histories.value).toHaveLength(1)
    expect(entry).toMatchObject({
      search_content: 'report',
      result_count: 15,
      timestamp: Date.now(),
      params: { mode: 'wildcard' },
    })
    expect(entry!.id).toMatch(new RegExp(`^${Date.now()}_[0-9a-z]{1,9}$`))
    s.history.histories.value = []
    s.history.loadHistory()
    expect(s.texts()).toEqual(['report'])
  })

  it('the parameters are copied when the search runs, not when it is recorded', async () => {
    const s = setup()
    const params = { content_plugin: ['pinyin'] }
    s.history.scheduleAdd('report', params, 2)
    params.content_plugin.push('')
    await vi.advanceTimersByTimeAsync(1000)
    expect(s.history.histories.value[0]!.params).toEqual({ content_plugin: ['pinyin'] })
  })

  it('keeps the newest 50: the 51st search drops the oldest', async () => {
    const s = setup()
    for (let i = 1; i <= 51; i++) await s.search(`q${i}`)
    expect(s.texts()).toHaveLength(50)
    expect(s.texts()[0]).toBe('q51')
    expect(s.texts().at(-1)).toBe('q2')
  })

  it('cancelling drops the waiting record', async () => {
    const s = setup()
    s.history.scheduleAdd('report', {}, 2)
    s.history.cancelScheduledAdd()
    await vi.advanceTimersByTimeAsync(2000)
    expect(s.texts()).toEqual([])
    expect(s.data.has(KEY)).toBe(false)
  })

  it('deletes one entry, or all, and saves', async () => {
    const s = setup()
    for (const text of ['a', 'b', 'c']) await s.search(text)
    s.history.deleteHistory(s.history.histories.value[1]!.id)
    expect(s.texts()).toEqual(['c', 'a'])
    expect(JSON.parse(s.data.get(KEY)!)).toHaveLength(2)
    s.history.clearHistory()
    expect(s.texts()).toEqual([])
    expect(s.data.get(KEY)).toBe('[]')
  })

  it('a failed save keeps the list in memory and logs', async () => {
    const memory = createMemoryStorage()
    const full: StringStorage = {
      ...memory,
      setItem: () => {
        throw new DOMException('quota', 'QuotaExceededError')
      },
    }
    const s = setup({}, full)
    await s.search('report')
    expect(s.texts()).toEqual(['report'])
    expect(s.logs).toEqual(['Failed to save search history:'])
  })
})

describe('loading stored history', () => {
  const good = { id: '1_a', search_content: 'report', params: { mode: 'regex' }, result_count: 4, timestamp: 1 }

  it.each([
    { name: 'nothing stored', stored: undefined, want: [], logs: 0 },
    { name: 'not JSON', stored: '[{', want: [], logs: 1 },
    { name: 'not a list', stored: '{"0":{}}', want: [], logs: 1 },
    { name: 'a good list', stored: JSON.stringify([good]), want: ['report'], logs: 0 },
    {
      name: 'bad entries left out',
      stored: JSON.stringify([
        good,
        null,
        { ...good, search_content: 7 },
        { ...good, search_content: ' ' },
        { ...good, result_count: 0 },
        { ...good, result_count: '4' },
        { ...good, params: [] },
        { ...good, id: undefined },
        { ...good, search_content: 'other', timestamp: 1.5 },
      ]),
      want: ['report'],
      logs: 1,
    },
  ])('$name', ({ stored, want, logs }) => {
    const s = setup(stored === undefined ? {} : { [KEY]: stored, other: 'kept' })
    expect(s.texts()).toEqual(want)
    expect(s.logs).toHaveLength(logs)
    if (logs) expect(s.logs[0]).toBe('Failed to load search history:')
    // Loading never writes.
    expect(s.data.get(KEY)).toBe(stored)
  })

  it('prototype keys in stored entries change no prototype', () => {
    const stored = `[{"id":"1_a","search_content":"x","result_count":1,"timestamp":1,
      "params":{"__proto__":{"polluted":true},"constructor":{"prototype":{"polluted":true}},"mode":"regex"}}]`
    const s = setup({ [KEY]: stored })
    const params = s.history.histories.value[0]!.params
    expect(params).toEqual({ mode: 'regex' })
    expect(Object.getPrototypeOf(params)).toBe(Object.prototype)
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
    expect(historyFields(HISTORY_VIEWS.search, s.history.histories.value[0]!)).toEqual({
      search_content: 'x',
      mode: 'regex',
    })
  })
})

describe('applying a history entry', () => {
  const entry = (params: Record<string, unknown>): HistoryEntry => ({
    id: '1_a',
    search_content: 'report',
    params,
    result_count: 1,
    timestamp: 0,
  })

  it.each([
    {
      view: 'search',
      params: {
        mode: 'regex',
        path: '/data/',
        wildcard_options: ['match_prefix'],
        sort_asc: true,
        modified_left: '2020-01-01',
        extCategory: 'audio',
      },
      want: {
        search_content: 'report',
        mode: 'regex',
        path: '/data/',
        wildcard_options: ['match_prefix'],
        sort_asc: true,
      },
    },
    {
      view: 'contentSearch',
      params: { mode: 'fuzzy', fuzzy_distance: 3, snippet: true, kind: 1, score_top_k: 5 },
      want: { search_content: 'report', mode: 'fuzzy', fuzzy_distance: 3, snippet: true },
    },
    {
      view: 'quickLauncher',
      params: { kind: 2, content_plugin: ['pinyin'], mode: 'regex' },
      want: { search_content: 'report', kind: 2, content_plugin: ['pinyin'] },
    },
    {
      view: 'search',
      params: { mode: 5, kind: 7, wildcard_options: 'match_prefix', case_sensitive: 'true', search_content: 'other' },
      want: { search_content: 'report', mode: 'wildcard', kind: 0, wildcard_options: [], case_sensitive: false },
    },
  ] as const)(
    '$view: the text and the history fields the entry holds, out of their domains the defaults',
    ({ view, params, want }) => {
      expect(historyFields(HISTORY_VIEWS[view] as never, entry(params))).toEqual(want)
    },
  )

  it('copies lists, so changing the view leaves the entry alone', () => {
    const e = entry({ content_plugin: ['pinyin'] })
    const fields = historyFields(HISTORY_VIEWS.quickLauncher, e)
    fields.content_plugin!.push('')
    expect(e.params.content_plugin).toEqual(['pinyin'])
  })
})

describe('relative time', () => {
  const now = new Date(2026, 2, 7, 12, 0, 0).getTime()
  const MIN = 60_000
  const HOUR = 60 * MIN
  const DAY = 24 * HOUR
  it.each([
    [0, 'Just now', '刚刚'],
    [MIN - 1, 'Just now', '刚刚'],
    [MIN, '1m ago', '1分钟前'],
    [59 * MIN + 59_999, '59m ago', '59分钟前'],
    [HOUR, '1h ago', '1小时前'],
    [DAY - 1, '23h ago', '23小时前'],
    [DAY, '1d ago', '1天前'],
    [7 * DAY - 1, '6d ago', '6天前'],
    [7 * DAY, '02-28', '02-28'],
    [now - new Date(2025, 11, 3, 9, 0).getTime(), '12-03', '12-03'],
  ])('%d ms ago: "%s" / "%s"', (ago, en, zh) => {
    for (const [locale, expected] of [
      ['en', en],
      ['zh', zh],
    ]) {
      createCatalogue(new PreferenceStore(createMemoryStorage({ locale })))
      expect(relativeTime(now - ago, now, translate), locale).toBe(expected)
    }
  })
})

describe('preset times', () => {
  it.each([
    [new Date(2026, 0, 5, 7, 3).getTime(), '01/05/2026 07:03', '2026-01-05 07:03'],
    [new Date(2025, 11, 31, 23, 59).getTime(), '12/31/2025 23:59', '2025-12-31 23:59'],
  ])('%d: "%s" / "%s"', (time, en, zh) => {
    expect(formatPresetTime(time, 'en')).toBe(en)
    expect(formatPresetTime(time, 'zh')).toBe(zh)
  })
})

describe('records from outside', () => {
  it('generated ids are the time, "_" and up to nine base-36 characters', () => {
    expect(generateId(1700000000000, () => 0.5)).toBe('1700000000000_i')
    expect(generateId(5, Math.random)).toMatch(/^5_[0-9a-z]{1,9}$/)
  })

  it.each([
    ['nesting deeper than 32 levels', JSON.parse('['.repeat(40) + ']'.repeat(40))],
    ['a function', { f: () => 1 }],
    ['an infinite number', { n: Infinity }],
  ])('refuses %s', (_name, value) => {
    expect(copyJson(value)).toBeUndefined()
  })
})
