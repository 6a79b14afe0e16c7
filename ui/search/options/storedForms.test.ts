// Stored forms kept readable: the fixture holds what the option writers, the preset store and the history
// recorder wrote for a few records (every preference key of the three records, each preset page type and each
// history list), and what the readers gave back from it. Writers must keep writing the same texts, and readers
// must keep reading those texts into the same records.
// To write the fixture again from the code as it is: WRITE_STORED_FORMS=1 npx vitest run search/options/storedForms
import { readFileSync, writeFileSync } from 'node:fs'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { ApiClient } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import type { SearchRequest } from '@/service/types'
import { useQuickLauncher } from '@/launchers/quickLauncher/useQuickLauncher'
import { useContentSearch } from '../contentSearch/useContentSearch'
import { useFileSearch } from '../fileSearch/useFileSearch'
import { HISTORY_KEYS } from '../history/historyStore'
import { HISTORY_VIEWS, historyFields, useSearchHistory } from '../history/useSearchHistory'
import {
  contentSearchPresetFields,
  contentSearchPresetParams,
  fileSearchPresetFields,
  fileSearchPresetParams,
  launcherPresetFields,
  launcherPresetParams,
} from '../presets/presetParams'
import { createPresetStore, PRESETS_KEY, readPresetRecord, type PageType } from '../presets/presetStore'
import {
  ContentPrefKeys,
  defaultContentSearchOptions,
  loadContentSearchOptions,
  saveContentSearchOption,
  type ContentSearchOptions,
} from './contentSearchOptions'
import {
  defaultFileSearchOptions,
  FileSearchPrefKeys,
  loadFileSearchOptions,
  saveFileSearchOption,
  type FileSearchOptions,
} from './fileSearchOptions'
import {
  defaultLauncherSearchOptions,
  LauncherPrefKeys,
  loadLauncherSearchOptions,
  saveLauncherSearchOption,
  type LauncherSearchOptions,
} from './launcherSearchOptions'
import { buildContentSearchRequest, buildLauncherRequest, buildSearchRequest } from './requestBuilders'

const FIXTURE = new URL('./storedForms.fixture.json', import.meta.url)
const NOW = 1_800_000_000_000

const condition: SearchRequest = {
  search_content: 'a<and>b',
  mode: 'wildcard',
  case_sensitive: false,
  search_by: 'name',
  sort_by: 'size',
  sort_asc: true,
  content_plugin: ['pinyin'],
  kind: 2,
  start: 0,
  end: 1,
  path: '/data/',
  path_mode: 'regex',
  wildcard_param: {
    match_prefix: true,
    match_suffix: false,
    match_whole_word: false,
    match_diacritics: false,
    ignore_punctuation: false,
    ignore_whitespace: true,
  },
  ext: ['txt', 'md'],
  modified_left: 133485408000000000,
  size_left: 1572864,
}

const FILE_RECORDS: Record<string, FileSearchOptions> = {
  defaults: defaultFileSearchOptions(),
  everyField: {
    search_content: 'report q1',
    mode: 'regex',
    search_by: 'full_path',
    case_sensitive: true,
    sort_by: 'size',
    sort_asc: true,
    content_plugin: ['pinyin', ''],
    kind: 2,
    extCategory: 'custom',
    customExts: ' jpg, ,png',
    modified_left: new Date('2024-05-01T08:30:00.000Z'),
    modified_right: new Date('2025-01-02T03:04:05.678Z'),
    size_left: 1.5,
    size_right: 0,
    load_icons: false,
    path: '/data/',
    path_mode: 'regex',
    wildcard_options: ['match_suffix', 'match_prefix'],
  },
  listedCategory: {
    ...defaultFileSearchOptions(),
    search_content: 'x',
    kind: 1,
    extCategory: 'document',
    content_plugin: [],
    size_right: 2048,
    modified_right: new Date('2023-12-31T23:59:59.999Z'),
    wildcard_options: ['ignore_whitespace'],
  },
}

const CONTENT_RECORDS: Record<string, ContentSearchOptions> = {
  defaults: defaultContentSearchOptions(),
  everyField: {
    search_content: 'needle',
    linear: true,
    mode: 'wildcard',
    fuzzy_distance: 7,
    score_top_k: 25,
    sort_by: 'file',
    sort_asc: true,
    snippet: true,
    snippet_radius: 30,
    file_search_condition: condition,
    load_icons: false,
  },
  fuzzy: { ...defaultContentSearchOptions(), search_content: 'x', mode: 'fuzzy', fuzzy_distance: 1, sort_by: 'none' },
}

const LAUNCHER_RECORDS: Record<string, LauncherSearchOptions> = {
  defaults: defaultLauncherSearchOptions(),
  everyField: { search_content: 'term', content_plugin: ['pinyin_first_letter', 'pinyin'], kind: 2, load_icons: false },
  noPlugins: { search_content: 'y', content_plugin: [], kind: 1, load_icons: true },
}

type Json = ReturnType<typeof JSON.parse>
const json = (value: unknown): Json => JSON.parse(JSON.stringify(value))

interface StoreCase {
  /** The preference store after every stored field was saved. */
  stored: Record<string, string>
  /** The record the loader built from it. */
  read: Json
  /** The request body the record stands for. */
  request: Json
}
interface PresetCase {
  stored: string
  read: Json
}
interface HistoryCase {
  stored: string
  read: Json
}
interface Fixture {
  store: Record<PageType, Record<string, StoreCase>>
  presets: Record<PageType, Record<string, PresetCase>>
  history: Record<PageType, Record<string, HistoryCase>>
}

const RECORDS = { search: FILE_RECORDS, contentSearch: CONTENT_RECORDS, quickLauncher: LAUNCHER_RECORDS } as const

const STORE = {
  search: {
    keys: Object.keys(FileSearchPrefKeys) as (keyof typeof FileSearchPrefKeys)[],
    save: (store: PreferenceStore, o: unknown, f: string) =>
      saveFileSearchOption(store, o as FileSearchOptions, f as never),
    load: loadFileSearchOptions,
    request: (o: unknown) => buildSearchRequest(o as FileSearchOptions, 0, 9),
  },
  contentSearch: {
    keys: Object.keys(ContentPrefKeys) as (keyof typeof ContentPrefKeys)[],
    save: (store: PreferenceStore, o: unknown, f: string) =>
      saveContentSearchOption(store, o as ContentSearchOptions, f as never),
    load: loadContentSearchOptions,
    request: (o: unknown) => buildContentSearchRequest(o as ContentSearchOptions, 0, 9),
  },
  quickLauncher: {
    keys: Object.keys(LauncherPrefKeys) as (keyof typeof LauncherPrefKeys)[],
    save: (store: PreferenceStore, o: unknown, f: string) =>
      saveLauncherSearchOption(store, o as LauncherSearchOptions, f as never),
    load: loadLauncherSearchOptions,
    request: (o: unknown) => buildLauncherRequest(o as LauncherSearchOptions, 0, 9),
  },
}

const PRESETS = {
  search: { write: (o: unknown) => fileSearchPresetParams(o as FileSearchOptions), read: fileSearchPresetFields },
  contentSearch: {
    write: (o: unknown) => contentSearchPresetParams(o as ContentSearchOptions),
    read: contentSearchPresetFields,
  },
  quickLauncher: {
    write: (o: unknown) => launcherPresetParams(o as LauncherSearchOptions),
    read: launcherPresetFields,
  },
}

const VIEWS = { search: useFileSearch, contentSearch: useContentSearch, quickLauncher: useQuickLauncher } as const
const PAGE_TYPES = Object.keys(RECORDS) as PageType[]

function memoryStore(values: Record<string, string> = {}) {
  const storage = createMemoryStorage(values)
  return { store: new PreferenceStore(storage), data: storage.data }
}

function writeStore(pageType: PageType, record: object): Record<string, string> {
  const { store, data } = memoryStore()
  for (const field of STORE[pageType].keys) STORE[pageType].save(store, record, field)
  return Object.fromEntries(data)
}

function writePreset(pageType: PageType, record: object): string {
  const { store, data } = memoryStore()
  createPresetStore({ store, now: () => NOW, random: () => 0.5 })
    .forPage(pageType)
    .savePreset('kept', PRESETS[pageType].write(record))
  return data.get(PRESETS_KEY)!
}

function readPreset(pageType: PageType, stored: string): Json {
  const records = JSON.parse(stored) as unknown[]
  const preset = readPresetRecord(records[0])
  if (typeof preset === 'string') throw new Error(preset)
  return json(PRESETS[pageType].read(preset.params))
}

/** The list a view's recorder wrote after a search of the record found something. */
async function writeHistory(pageType: PageType, record: object): Promise<string> {
  const { store, data } = memoryStore({ access_token: 'tok' })
  const fetch = async (url: string | URL | Request) =>
    String(url).endsWith('/api/icons_vec')
      ? new Response(JSON.stringify({ icons: [] }))
      : new Response(
          JSON.stringify({
            data: [{ name: 'r', full_path: '/r', server_name: 'local', size: 1, modified: 0 }],
            total: 3,
          }),
        )
  const api = new ApiClient('http://svc', { fetch: fetch as typeof globalThis.fetch, store })
  const scope = effectScope()
  scope.run(() => {
    const history = useSearchHistory({ store, pageType, logError: () => {} })
    const deps = {
      store,
      api,
      t: (key: string) => key,
      notify: () => {},
      history: history.recorder,
      logError: () => {},
    }
    const view = VIEWS[pageType](deps as never)
    Object.assign(view.options, structuredClone(record), {
      search_content: (record as { search_content: string }).search_content || 'term',
    })
    view.startSearch()
  })
  await vi.advanceTimersByTimeAsync(1500)
  scope.stop()
  return data.get(HISTORY_KEYS[pageType])!
}

function readHistory(pageType: PageType, stored: string): Json {
  const entries = JSON.parse(stored)
  return json(historyFields(HISTORY_VIEWS[pageType] as never, entries[0]))
}

/** History entries carry their recording time and a random id: the parts a reader looks at are compared. */
const historyPart = (stored: string) =>
  (JSON.parse(stored) as Json[]).map(({ search_content, params, result_count }) => ({
    search_content,
    params,
    result_count,
  }))

async function capture(): Promise<Fixture> {
  const fixture = { store: {}, presets: {}, history: {} } as Fixture
  for (const pageType of PAGE_TYPES) {
    fixture.store[pageType] = {}
    fixture.presets[pageType] = {}
    fixture.history[pageType] = {}
    for (const [name, record] of Object.entries(RECORDS[pageType])) {
      const stored = writeStore(pageType, record)
      const read = json(STORE[pageType].load(memoryStore(stored).store))
      fixture.store[pageType][name] = { stored, read, request: STORE[pageType].request(record) }
      const preset = writePreset(pageType, record)
      fixture.presets[pageType][name] = { stored: preset, read: readPreset(pageType, preset) }
      const history = await writeHistory(pageType, record)
      fixture.history[pageType][name] = { stored: history, read: readHistory(pageType, history) }
    }
  }
  return fixture
}

describe('stored forms written before stay readable', () => {
  beforeEach(() => vi.useFakeTimers({ now: NOW }))
  afterEach(() => vi.useRealTimers())

  it('the fixture matches what the writers write now', async () => {
    const now = await capture()
    if (process.env.WRITE_STORED_FORMS) writeFileSync(FIXTURE, `${JSON.stringify(now, null, 2)}\n`)
    const fixture = JSON.parse(readFileSync(FIXTURE, 'utf8')) as Fixture
    for (const pageType of PAGE_TYPES) {
      for (const name of Object.keys(RECORDS[pageType])) {
        expect(now.store[pageType][name]!.stored, `${pageType} ${name}`).toEqual(fixture.store[pageType][name]!.stored)
        // Compared as text, so that the order of the members counts too.
        expect(JSON.stringify(now.store[pageType][name]!.request)).toBe(
          JSON.stringify(fixture.store[pageType][name]!.request),
        )
        // The same members and values; their order within `params` follows the table of fields.
        expect(JSON.parse(now.presets[pageType][name]!.stored), `${pageType} ${name}`).toEqual(
          JSON.parse(fixture.presets[pageType][name]!.stored),
        )
        expect(historyPart(now.history[pageType][name]!.stored), `${pageType} ${name}`).toEqual(
          historyPart(fixture.history[pageType][name]!.stored),
        )
      }
    }
  })

  const fixture = JSON.parse(readFileSync(FIXTURE, 'utf8')) as Fixture
  const cases = PAGE_TYPES.flatMap((pageType) =>
    Object.keys(RECORDS[pageType]).map((name) => [pageType, name] as const),
  )

  it.each(cases)('%s %s: the stored keys read into the same record', (pageType, name) => {
    const { stored, read } = fixture.store[pageType][name]!
    expect(json(STORE[pageType].load(memoryStore(stored).store))).toEqual(read)
  })

  it.each(cases)('%s %s: the stored preset applies the same fields', (pageType, name) => {
    const { stored, read } = fixture.presets[pageType][name]!
    expect(readPreset(pageType, stored)).toEqual(read)
  })

  it.each(cases)('%s %s: the stored history entry applies the same fields', (pageType, name) => {
    const { stored, read } = fixture.history[pageType][name]!
    expect(readHistory(pageType, stored)).toEqual(read)
  })
})
