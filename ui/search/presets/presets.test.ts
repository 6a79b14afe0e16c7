import { describe, expect, it, vi } from 'vitest'
import { createMemoryStorage, PreferenceStore, type StringStorage } from '@/service/preferenceStore'
import {
  createPresetStore,
  MAX_IMPORT_CHARS,
  PRESETS_KEY,
  type ConflictChoice,
  type PageType,
  type PresetRecord,
} from './presetStore'
import {
  contentSearchPresetFields,
  contentSearchPresetParams,
  fileSearchPresetFields,
  fileSearchPresetParams,
  launcherPresetFields,
} from './presetParams'
import { defaultFileSearchOptions } from '../options/fileSearchOptions'
import { defaultContentSearchOptions } from '../options/contentSearchOptions'

const NOW = 1_800_000_000_000

function setup(stored?: unknown, storage?: StringStorage) {
  const memory = createMemoryStorage(
    stored === undefined ? {} : { [PRESETS_KEY]: typeof stored === 'string' ? stored : JSON.stringify(stored) },
  )
  let clock = NOW
  const logs: string[] = []
  const presets = createPresetStore({
    store: new PreferenceStore(storage ?? memory),
    now: () => clock,
    logError: (prefix) => logs.push(String(prefix)),
  })
  const page = (type: PageType) => presets.forPage(type)
  const names = (type: PageType) => page(type).presets.value.map((p) => p.name)
  const saved = () => JSON.parse(memory.data.get(PRESETS_KEY) ?? 'null') as PresetRecord[] | null
  return { presets, page, names, saved, logs, data: memory.data, tick: (ms = 1000) => (clock += ms) }
}

const record = (name: string, pageType: PageType = 'search', extra: Partial<PresetRecord> = {}): PresetRecord => ({
  id: `1_${name}`,
  name,
  pageType,
  createdAt: 1,
  updatedAt: 2,
  params: { mode: 'regex' },
  ...extra,
})

const file = (presets: unknown, more: Record<string, unknown> = {}) =>
  JSON.stringify({ version: 1, exportedAt: 'x', presets, ...more })

describe('saving, renaming and deleting presets', () => {
  it('a new preset goes first with a copy of the parameters, a new id and both times now; the name is cut', () => {
    const s = setup([record('Old')])
    const params = { content_plugin: ['pinyin'] }
    const created = s.page('search').savePreset('  Daily ', params)
    params.content_plugin.push('')
    expect(created).toMatchObject({
      name: 'Daily',
      pageType: 'search',
      createdAt: NOW,
      updatedAt: NOW,
      params: { content_plugin: ['pinyin'] },
    })
    expect(created.id).toMatch(new RegExp(`^${NOW}_[0-9a-z]{1,9}$`))
    expect(s.names('search')).toEqual(['Daily', 'Old'])
    expect(s.saved()!.map((p) => p.name)).toEqual(['Daily', 'Old'])
  })

  it('overwriting keeps the id and the place, replaces name and parameters and refreshes the time', () => {
    const s = setup([record('A'), record('B'), record('C')])
    s.page('search').savePreset('B2', { mode: 'wildcard' }, '1_B')
    expect(s.saved()![1]).toEqual({ ...record('B'), name: 'B2', params: { mode: 'wildcard' }, updatedAt: NOW })
    // An unknown id adds a new preset.
    s.page('search').savePreset('D', {}, 'missing')
    expect(s.names('search')).toEqual(['D', 'A', 'B2', 'C'])
  })

  it('renaming replaces the name and the time; deleting removes the record', () => {
    const s = setup([record('A'), record('B')])
    s.page('search').renamePreset('1_A', ' Z ')
    expect(s.saved()![0]).toMatchObject({ id: '1_A', name: 'Z', updatedAt: NOW, createdAt: 1 })
    s.page('search').deletePreset('1_B')
    expect(s.names('search')).toEqual(['Z'])
  })

  it.each([
    { name: 'Daily', exclude: undefined, want: true },
    { name: ' Daily ', exclude: undefined, want: true },
    { name: 'daily', exclude: undefined, want: false },
    { name: 'Daily', exclude: '1_Daily', want: false },
    { name: 'Weekly', exclude: undefined, want: false },
  ])('"$name" exists in the file-name view (leaving out $exclude): $want', ({ name, exclude, want }) => {
    // A content preset of the same name is no obstacle.
    const s = setup([record('Daily'), record('Weekly', 'contentSearch')])
    expect(s.page('search').isNameExists(name, exclude)).toBe(want)
  })

  it('unique names count up from (1), within the page type', () => {
    const s = setup([record('Daily'), record('Daily (1)'), record('Daily (3)'), record('Daily (2)', 'quickLauncher')])
    expect(s.page('search').generateUniqueName('Daily')).toBe('Daily (2)')
    expect(s.page('search').generateUniqueName('Free')).toBe('Free')
    expect(s.page('quickLauncher').generateUniqueName('Daily (2)')).toBe('Daily (2) (1)')
  })

  it('with 100 presets stored, one more drops the last record whatever its page type', () => {
    const stored = Array.from({ length: 100 }, (_, i) =>
      record(`p${i}`, i === 99 ? 'contentSearch' : 'search', { id: `1_${i}` }),
    )
    const s = setup(stored)
    s.page('quickLauncher').savePreset('new', {})
    expect(s.saved()).toHaveLength(100)
    expect(s.saved()![0]!.name).toBe('new')
    expect(s.names('contentSearch')).toEqual([])
  })

  it('a failed write keeps the presets in memory and logs', () => {
    const storage = createMemoryStorage()
    const s = setup(undefined, {
      ...storage,
      setItem: () => {
        throw new DOMException('quota', 'QuotaExceededError')
      },
    })
    s.page('search').savePreset('Daily', {})
    expect(s.names('search')).toEqual(['Daily'])
    expect(s.logs).toEqual(['Failed to save search presets:'])
  })
})

describe('loading stored presets', () => {
  it.each([
    { name: 'not JSON', stored: '[', want: [], logs: 1 },
    { name: 'not a list', stored: '{"presets":[]}', want: [], logs: 1 },
    {
      name: 'bad records left out',
      stored: [
        record('A'),
        record('B', 'nowhere' as PageType),
        { ...record('C'), name: 5 },
        { ...record('D'), params: null },
        { ...record('E'), id: undefined },
        'x',
      ],
      want: ['A'],
      logs: 1,
    },
    { name: 'a good list', stored: [record('A'), record('B')], want: ['A', 'B'], logs: 0 },
  ])('$name', ({ stored, want, logs }) => {
    const s = setup(stored)
    const before = s.data.get(PRESETS_KEY)
    expect(s.names('search')).toEqual([])
    s.presets.loadPresets()
    expect(s.names('search')).toEqual(want)
    expect(s.logs).toHaveLength(logs)
    if (logs) expect(s.logs[0]).toBe('Failed to load search presets:')
    expect(s.data.get(PRESETS_KEY)).toBe(before)
  })

  it('reads the store once', () => {
    const s = setup([record('A')])
    s.presets.loadPresets()
    s.data.set(PRESETS_KEY, JSON.stringify([record('B')]))
    s.presets.loadPresets()
    expect(s.names('search')).toEqual(['A'])
  })
})

describe('exporting presets', () => {
  it("gives version 1, the time and the page type's records as stored, indented by two spaces", () => {
    const s = setup([record('A'), record('B', 'contentSearch'), record('C', 'search', { extra: 'kept' })])
    const text = s.page('search').exportPresets()
    expect(text).toBe(
      JSON.stringify(
        {
          version: 1,
          exportedAt: new Date(NOW).toISOString(),
          presets: [record('A'), record('C', 'search', { extra: 'kept' })],
        },
        null,
        2,
      ),
    )
    expect(JSON.parse(s.page('search').exportPresets(['1_B'])).presets).toEqual([record('B', 'contentSearch')])
  })
})

describe('importing presets', () => {
  async function importInto(
    stored: PresetRecord[],
    text: string,
    answers: ConflictChoice[] = [],
    type: PageType = 'search',
  ) {
    const s = setup(stored)
    const asked: string[] = []
    const result = await s.page(type).importPresets(text, (p) => {
      asked.push(p.name)
      return Promise.resolve(answers.shift() ?? 'skip')
    })
    return { ...s, result, asked }
  }

  it.each([
    {
      name: 'new names are added first with new ids and times now',
      stored: [record('Old')],
      presets: [record('A'), record('B')],
      answers: [],
      want: { imported: 2, skipped: 0 },
      names: ['B', 'A', 'Old'],
      asked: [],
    },
    {
      name: 'skip counts the conflict as skipped',
      stored: [record('Daily')],
      presets: [record('Daily')],
      answers: ['skip'],
      want: { imported: 0, skipped: 1 },
      names: ['Daily'],
      asked: ['Daily'],
    },
    {
      name: 'rename takes the first free name',
      stored: [record('Daily'), record('Daily (1)')],
      presets: [record('Daily')],
      answers: ['rename'],
      want: { imported: 1, skipped: 0 },
      names: ['Daily (2)', 'Daily', 'Daily (1)'],
      asked: ['Daily'],
    },
    {
      name: 'rename sees names added earlier in the same import',
      stored: [record('Daily')],
      presets: [record('Daily'), record('Daily'), record('Daily (1)')],
      answers: ['rename', 'rename', 'rename'],
      want: { imported: 3, skipped: 0 },
      names: ['Daily (1) (1)', 'Daily (2)', 'Daily (1)', 'Daily'],
      asked: ['Daily', 'Daily', 'Daily (1)'],
    },
    {
      name: 'a foreign page type is passed over without being counted',
      stored: [],
      presets: [record('A', 'contentSearch'), record('B', 'quickLauncher')],
      answers: [],
      want: { imported: 0, skipped: 0 },
      names: [],
      asked: [],
    },
  ] as const)('$name', async ({ stored, presets, answers, want, names, asked }) => {
    const s = await importInto([...stored], file(presets), [...answers])
    expect(s.result).toEqual({ success: true, errors: [], ...want })
    expect(s.names('search')).toEqual(names)
    expect(s.asked).toEqual(asked)
  })

  it('imported copies get new ids and times; overwrite keeps the id and takes the rest from the file', async () => {
    const s = await importInto(
      [record('Daily', 'search', { id: 'keep', createdAt: 5 })],
      file([
        record('Daily', 'search', {
          id: 'theirs',
          createdAt: 7,
          updatedAt: 8,
          params: { mode: 'wildcard' },
          note: 'carried',
        }),
        record('New', 'search', { id: 'theirs2' }),
      ]),
      ['overwrite'],
    )
    const [added, overwritten] = s.page('search').presets.value
    expect(overwritten).toEqual({
      id: 'keep',
      name: 'Daily',
      pageType: 'search',
      createdAt: 7,
      updatedAt: NOW,
      params: { mode: 'wildcard' },
      note: 'carried',
    })
    expect(added).toMatchObject({ name: 'New', createdAt: NOW, updatedAt: NOW })
    expect(added!.id).toMatch(new RegExp(`^${NOW}_`))
    expect(s.saved()).toEqual(s.presets.records.value)
  })

  it('without a handler a conflict is skipped', async () => {
    const s = setup([record('Daily')])
    expect(await s.page('search').importPresets(file([record('Daily')]))).toMatchObject({ success: true, skipped: 1 })
  })

  it('the cap of 100 holds across page types: the oldest records go, whatever view they belong to', async () => {
    const stored = Array.from({ length: 99 }, (_, i) => record(`c${i}`, 'contentSearch', { id: `c${i}` }))
    const s = await importInto(stored, file([record('A'), record('B'), record('C')]))
    expect(s.result.imported).toBe(3)
    expect(s.saved()).toHaveLength(100)
    expect(s.names('search')).toEqual(['C', 'B', 'A'])
    expect(s.names('contentSearch')).toHaveLength(97)
  })

  it.each([
    { name: 'version 2', text: file([record('A')], { version: 2 }), success: true, imported: 1, error: undefined },
    {
      name: 'no version or time',
      text: JSON.stringify({ presets: [record('A')] }),
      success: true,
      imported: 1,
      error: undefined,
    },
    {
      name: 'missing presets',
      text: JSON.stringify({ version: 1 }),
      success: false,
      imported: 0,
      error: 'Invalid format: missing presets array',
    },
    {
      name: 'presets not a list',
      text: file({ 0: record('A') }),
      success: false,
      imported: 0,
      error: 'Invalid format: missing presets array',
    },
    {
      name: 'a top-level list',
      text: JSON.stringify([record('A')]),
      success: false,
      imported: 0,
      error: 'Invalid format: missing presets array',
    },
    { name: 'not JSON', text: '{"presets": [', success: false, imported: 0, error: /^Parse error: / },
    {
      name: 'over 10 MB',
      text: file([record('A')]) + ' '.repeat(MAX_IMPORT_CHARS),
      success: false,
      imported: 0,
      error: /^File too large/,
    },
  ])('$name', async ({ text, success, imported, error }) => {
    const s = await importInto([record('Old')], text)
    expect(s.result.success).toBe(success)
    expect(s.result.imported).toBe(imported)
    if (error === undefined) expect(s.result.errors).toEqual([])
    else expect(s.result.errors).toEqual([expect.stringMatching(error)])
    if (!success) expect(s.saved()).toEqual([record('Old')])
  })

  it('imports only the valid records: names that are not text, bad parameters or times are reported and left out', async () => {
    const s = await importInto(
      [],
      file([
        { ...record('A'), name: 42 },
        { ...record('B'), name: '   ' },
        { ...record('C'), params: 'x' },
        { ...record('D'), createdAt: '1' },
        { ...record('E'), id: 3 },
        record('Good'),
      ]),
    )
    expect(s.result).toMatchObject({ success: true, imported: 1, skipped: 0 })
    expect(s.result.errors).toHaveLength(5)
    expect(s.names('search')).toEqual(['Good'])
  })

  it('prototype keys in a file change no prototype and are not stored', async () => {
    const text = `{"presets":[{"__proto__":{"polluted":1},"constructor":{"prototype":{"polluted":1}},
      "id":"x","name":"P","pageType":"search","createdAt":1,"updatedAt":1,
      "params":{"__proto__":{"polluted":1},"prototype":{"polluted":1},"mode":"regex"}}]}`
    const s = await importInto([], text)
    expect(s.result.imported).toBe(1)
    const [p] = s.page('search').presets.value
    expect(Object.getPrototypeOf(p)).toBe(Object.prototype)
    expect(Object.getPrototypeOf(p!.params)).toBe(Object.prototype)
    expect(Object.keys(p!)).not.toContain('constructor')
    expect(p!.params).toEqual({ mode: 'regex' })
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
    expect(s.data.get(PRESETS_KEY)).not.toMatch(/__proto__|prototype|constructor/)
  })

  it('the import waits for each answer, one conflict after the other', async () => {
    const s = setup([record('A'), record('B')])
    const pending: ((c: ConflictChoice) => void)[] = []
    const done = s
      .page('search')
      .importPresets(file([record('A'), record('B')]), () => new Promise((resolve) => pending.push(resolve)))
    await vi.waitFor(() => expect(pending).toHaveLength(1))
    pending[0]!('rename')
    await vi.waitFor(() => expect(pending).toHaveLength(2))
    pending[1]!('overwrite')
    expect(await done).toMatchObject({ imported: 2 })
    expect(s.names('search')).toEqual(['A (1)', 'A', 'B'])
  })
})

describe('preset parameters of the views', () => {
  it('file-name: dates as ISO text and back; missing fields take their defaults, the text only when held', () => {
    const options = {
      ...defaultFileSearchOptions(),
      search_content: 'x',
      mode: 'regex' as const,
      modified_left: new Date('2024-05-01T10:00:00Z'),
      size_left: 2,
      path: '/data/',
    }
    const params = fileSearchPresetParams(options)
    expect(params).not.toHaveProperty('load_icons')
    expect(params.modified_left).toBe('2024-05-01T10:00:00.000Z')
    const { load_icons: _ignored, ...withoutIcons } = options
    expect(fileSearchPresetFields(JSON.parse(JSON.stringify(params)))).toEqual(withoutIcons)
    const d = defaultFileSearchOptions()
    expect(fileSearchPresetFields({ mode: 'regex' })).toEqual({
      ...d,
      search_content: undefined,
      load_icons: undefined,
      mode: 'regex',
    } as never)
  })

  it.each([
    [
      'file-name',
      fileSearchPresetFields,
      {
        mode: 'glob',
        kind: 9,
        content_plugin: ['pinyin', 'x', 'pinyin'],
        size_left: -1,
        modified_left: 'soon',
        path: 4,
      },
      { mode: 'wildcard', kind: 0, content_plugin: ['pinyin'], size_left: null, modified_left: null, path: '' },
    ],
    [
      'content',
      contentSearchPresetFields,
      { fuzzy_distance: 11, score_top_k: 0.5, file_search_condition: [1], linear: 'yes' },
      { fuzzy_distance: 2, score_top_k: 100, file_search_condition: null, linear: false },
    ],
    [
      'quick launcher',
      launcherPresetFields,
      { kind: '1', content_plugin: 'pinyin', search_content: '' },
      { kind: 0, content_plugin: [''] },
    ],
  ] as const)('%s: values out of their domains take the defaults', (_view, fields, params, want) => {
    const out = fields(params as never) as Record<string, unknown>
    expect(out).toMatchObject(want)
    expect(out).not.toHaveProperty('search_content')
  })

  it('content: the file condition is a copy both ways', () => {
    const condition = { search_content: '*', sort_by: 'size' } as never
    const params = contentSearchPresetParams({ ...defaultContentSearchOptions(), file_search_condition: condition })
    expect(params.file_search_condition).toEqual(condition)
    expect(params.file_search_condition).not.toBe(condition)
    const fields = contentSearchPresetFields(params)
    expect(fields.file_search_condition).toEqual(condition)
    expect(fields.file_search_condition).not.toBe(params.file_search_condition)
  })
})
