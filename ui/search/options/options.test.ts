import { describe, expect, it } from 'vitest'
import { dateToFileTime } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import {
  defaultContentSearchOptions,
  loadContentSearchOptions,
  setLinear,
  type ContentSearchOptions,
} from './contentSearchOptions'
import { clampSetting, FONT_SIZE, PAGE_SIZE, ROW_HEIGHT } from './displaySettings'
import {
  extensionOf,
  formatDate,
  formatModifiedForClipboard,
  formatSize,
  getRowExtension,
} from '@/service/displayFormats'
import { EXT_CATEGORY_LISTS, parseCustomExts } from './extCategories'
import { loadLauncherSearchOptions } from './launcherSearchOptions'
import {
  buildContentSearchRequest,
  buildLauncherRequest,
  buildSearchRequest,
  rewriteExpression,
} from './requestBuilders'
import { KEPT_ON_RESET, removeViewKeys, RESET_KEYS } from './resetKeys'
import { readFlag, readFlagDefaultOn, writeFlag } from './storedValues'
import {
  chooseExtCategory,
  defaultFileSearchOptions,
  loadFileSearchOptions,
  mergePluginSelection,
  saveFileSearchOption,
  togglePlugin,
  type FileSearchOptions,
} from './fileSearchOptions'

function storeWith(values: Record<string, string> = {}) {
  const storage = createMemoryStorage(values)
  return { store: new PreferenceStore(storage), data: storage.data }
}

describe('rewriteExpression', () => {
  it.each([
    ['foo  bar', 'foo<and>bar'],
    [' a&b ', 'a<and>b'],
    ['x|y', 'x<or>y'],
    ['a | b', 'a<and><or><and>b'],
    ['!tmp', '<not>tmp'],
    ['(a|b) c', '<left>a<or>b<right><and>c'],
    ['a & b', 'a<and><and><and>b'],
    ['D:\\My Files', 'D:\\My<and>Files'],
    ['tab\there\nnext', 'tab<and>here<and>next'],
    ['', ''],
    ['   ', ''],
  ])('%j becomes %j', (typed, sent) => {
    expect(rewriteExpression(typed)).toBe(sent)
  })
})

function options(overrides: Partial<FileSearchOptions> = {}): FileSearchOptions {
  return { ...defaultFileSearchOptions(), search_content: 'q', ...overrides }
}

describe('buildSearchRequest', () => {
  const base = {
    search_content: 'q',
    mode: 'wildcard',
    case_sensitive: false,
    search_by: 'name',
    sort_by: 'modified',
    sort_asc: false,
    content_plugin: [''],
    kind: 0,
    start: 0,
    end: 9,
  }
  const jan = new Date(Date.UTC(2024, 0, 1))
  it.each<[string, Partial<FileSearchOptions>, boolean, Record<string, unknown>]>([
    ['defaults send only the fixed fields', {}, false, base],
    [
      'text and path are rewritten',
      { search_content: ' a b ', path: 'D:\\My Files' },
      false,
      {
        ...base,
        search_content: 'a<and>b',
        path: 'D:\\My<and>Files',
        path_mode: 'wildcard',
      },
    ],
    [
      'advanced expression sends both unchanged',
      { search_content: ' a b ', path: 'D:\\My Files', path_mode: 'regex' },
      true,
      {
        ...base,
        search_content: ' a b ',
        path: 'D:\\My Files',
        path_mode: 'regex',
      },
    ],
    ['an empty plugin list is sent empty', { content_plugin: [] }, false, { ...base, content_plugin: [] }],
    [
      'wildcard options in regex mode send no wildcard_param',
      { mode: 'regex', wildcard_options: ['match_prefix'] },
      false,
      {
        ...base,
        mode: 'regex',
      },
    ],
    [
      'one wildcard option gives the six flags',
      { wildcard_options: ['match_prefix'] },
      false,
      {
        ...base,
        wildcard_param: {
          match_prefix: true,
          match_suffix: false,
          match_whole_word: false,
          match_diacritics: false,
          ignore_punctuation: false,
          ignore_whitespace: false,
        },
      },
    ],
    ['kind 2 without a category sends an empty ext list', { kind: 2 }, false, { ...base, kind: 2, ext: [] }],
    ['kind 1 sends no ext whatever the category', { kind: 1, extCategory: 'audio' }, false, { ...base, kind: 1 }],
    ['kind 0 sends no ext whatever the category', { kind: 0, extCategory: 'custom', customExts: 'a' }, false, base],
    [
      'custom extensions are trimmed and empty pieces dropped',
      { kind: 2, extCategory: 'custom', customExts: ' jpg, ,png ,' },
      false,
      {
        ...base,
        kind: 2,
        ext: ['jpg', 'png'],
      },
    ],
    [
      'a category sends its list',
      { kind: 2, extCategory: 'executable' },
      false,
      {
        ...base,
        kind: 2,
        ext: ['bat', 'cmd', 'exe', 'msi', 'msp', 'msu', 'ps1', 'scr', 'vbs'],
      },
    ],
    [
      'dates become file times',
      { modified_left: jan, modified_right: jan },
      false,
      {
        ...base,
        modified_left: 133485408000000000,
        modified_right: 133485408000000000,
      },
    ],
    [
      'sizes become unrounded byte counts, 0 included',
      { size_left: 0, size_right: 1.5 },
      false,
      {
        ...base,
        size_left: 0,
        size_right: 1572864,
      },
    ],
  ])('%s', (_name, overrides, advancedExpression, expected) => {
    const request = buildSearchRequest(options(overrides), 0, 9, { advancedExpression })
    expect(request).toEqual(expected)
    // the order of the body's members is part of the wire form
    expect(Object.keys(request)).toEqual(Object.keys(expected))
  })

  it('never sends the view-only fields', () => {
    const request = buildSearchRequest(
      options({ kind: 2, extCategory: 'custom', customExts: 'a', wildcard_options: ['match_suffix'] }),
      5,
      14,
    )
    for (const field of ['extCategory', 'customExts', 'wildcard_options', 'load_icons'])
      expect(request).not.toHaveProperty(field)
    expect([request.start, request.end]).toEqual([5, 14])
  })
})

describe('buildContentSearchRequest and buildLauncherRequest', () => {
  const condition = buildSearchRequest(options(), 0, 9)
  const content = (o: Partial<ContentSearchOptions>) => ({
    ...defaultContentSearchOptions(),
    search_content: 'a b',
    ...o,
  })
  it.each<[string, Partial<ContentSearchOptions>, boolean, Record<string, unknown>]>([
    ['defaults, rewritten text, no condition', {}, false, {}],
    ['advanced expression keeps the text', {}, true, { search_content: 'a b' }],
    [
      'the condition goes only with sort by file',
      { sort_by: 'file', file_search_condition: condition },
      false,
      {
        sort_by: 'file',
        file_search_condition: condition,
      },
    ],
    ['a condition with another sort stays home', { sort_by: 'score', file_search_condition: condition }, false, {}],
  ])('%s', (_name, overrides, advancedExpression, differences) => {
    const expected = {
      linear: false,
      search_content: 'a<and>b',
      mode: 'regular',
      fuzzy_distance: 2,
      score_top_k: 100,
      sort_by: 'score',
      sort_asc: false,
      snippet: false,
      snippet_radius: 100,
      start: 20,
      end: 29,
      ...differences,
    }
    const request = buildContentSearchRequest(content(overrides), 20, 29, { advancedExpression })
    expect(request).toEqual(expected)
    expect(Object.keys(request)).toEqual(Object.keys(expected))
  })

  it('the launcher always rewrites and fixes the match settings', () => {
    const request = buildLauncherRequest(
      { search_content: ' a|b ', content_plugin: ['pinyin'], kind: 1, load_icons: true },
      0,
      9,
    )
    expect(request).toEqual({
      search_content: 'a<or>b',
      mode: 'wildcard',
      case_sensitive: false,
      search_by: 'full_path',
      sort_by: 'modified',
      sort_asc: false,
      content_plugin: ['pinyin'],
      kind: 1,
      start: 0,
      end: 9,
    })
    expect(Object.keys(request)).toEqual([
      'search_content',
      'mode',
      'case_sensitive',
      'search_by',
      'sort_by',
      'sort_asc',
      'content_plugin',
      'kind',
      'start',
      'end',
    ])
  })
})

describe('loading the records', () => {
  it('gives the defaults with nothing stored', () => {
    const { store } = storeWith()
    expect(loadFileSearchOptions(store)).toEqual(defaultFileSearchOptions())
    expect(loadContentSearchOptions(store)).toEqual(defaultContentSearchOptions())
    expect(loadLauncherSearchOptions(store)).toEqual({
      search_content: '',
      content_plugin: [''],
      kind: 0,
      load_icons: true,
    })
  })

  it('reads each stored form and falls back on what does not parse', () => {
    const { store } = storeWith({
      modePref: 'regex',
      searchByPref: 'full_path',
      caseSensitivePref: 'TRUE',
      sortByPref: 'size',
      sortAscPref: 'true',
      contentPlugins: '["pinyin","","pinyin","bogus"]',
      kindPref: '2x',
      extCategory: 'custom',
      customExts: 'a,b',
      modifiedFromPref: '2024-05-01T08:30:00.000Z',
      modifiedToPref: 'yesterday',
      sizeFromPref: '1.5',
      sizeToPref: 'big',
      loadIcons: 'no',
      pathModePref: 'glob',
      wildcardOptions: '{not a list',
    })
    expect(loadFileSearchOptions(store)).toEqual({
      ...defaultFileSearchOptions(),
      mode: 'regex',
      search_by: 'full_path',
      case_sensitive: false,
      sort_by: 'size',
      sort_asc: true,
      content_plugin: ['pinyin', ''],
      kind: 2,
      extCategory: 'custom',
      customExts: 'a,b',
      modified_left: new Date('2024-05-01T08:30:00.000Z'),
      modified_right: null,
      size_left: 1.5,
      size_right: null,
      load_icons: true,
      path_mode: 'wildcard',
      wildcard_options: [],
    })
    // icons read as off only for the exact text "false"
    expect(loadFileSearchOptions(storeWith({ loadIcons: 'false' }).store).load_icons).toBe(false)
    // the custom text is loaded only with the custom category
    expect(loadFileSearchOptions(storeWith({ extCategory: 'audio', customExts: 'x' }).store).customExts).toBe('')
  })

  it('content record: out-of-range numbers and a condition that is not an object give the defaults', () => {
    const { store } = storeWith({
      contentFuzzyDistancePref: '11',
      contentScoreTopKPref: '0',
      contentFileSearchCondition: '[1]',
      contentModePref: 'wildcard',
    })
    const loaded = loadContentSearchOptions(store)
    expect([loaded.fuzzy_distance, loaded.score_top_k, loaded.file_search_condition, loaded.mode]).toEqual([
      2,
      100,
      null,
      'wildcard',
    ])
  })
})

describe('sizes and dates the service would refuse', () => {
  const MAX_BYTES = 2 ** 63
  // The service takes file times from 1601 up to about 1.8e19 ticks.
  const MAX_TICKS = 1.8e19

  it.each([
    ['a size beyond a double once in bytes', { sizeFromPref: '1e308' }, { size_left: null }],
    ['an infinite size', { sizeToPref: 'Infinity' }, { size_right: null }],
    ['the largest size', { sizeFromPref: String(2 ** 43) }, { size_left: 2 ** 43 }],
    ['a date in year 1', { modifiedFromPref: '0001-01-01T00:00:00.000Z' }, { modified_left: null }],
    ['a date in year 275760', { modifiedToPref: '+275760-09-13T00:00:00.000Z' }, { modified_right: null }],
    [
      'the first day of 1601',
      { modifiedFromPref: '1601-01-01T00:00:00.000Z' },
      { modified_left: new Date(Date.UTC(1601, 0, 1)) },
    ],
  ])('stored: %s', (_name, stored, expected) => {
    expect(loadFileSearchOptions(storeWith(stored).store)).toMatchObject(expected)
  })

  it.each([
    ['huge sizes', { size_left: 1e308, size_right: Number.POSITIVE_INFINITY }],
    ['negative sizes', { size_left: -5, size_right: -Infinity }],
    [
      'dates before 1601 and after 9999',
      { modified_left: new Date(Date.UTC(1, 0, 1) - 1e12), modified_right: new Date(8.64e15) },
    ],
    ['an invalid date', { modified_left: new Date(Number.NaN), modified_right: new Date(Number.NaN) }],
  ])('a request built from %s is one the service takes', (_name, fields) => {
    const request = buildSearchRequest(
      { ...defaultFileSearchOptions(), ...(fields as Partial<FileSearchOptions>) },
      0,
      99,
    )
    for (const key of ['size_left', 'size_right'] as const) {
      if (key in request) expect(request[key]).toSatisfy((bytes: number) => bytes >= 0 && bytes <= MAX_BYTES)
    }
    for (const key of ['modified_left', 'modified_right'] as const) {
      if (key in request) expect(request[key]).toSatisfy((ticks: number) => ticks >= 0 && ticks < MAX_TICKS)
    }
    // JSON never turns a value into null
    expect(JSON.stringify(request)).not.toContain('null')
  })

  it('clamps a huge typed size to the largest and keeps an in-range one exactly', () => {
    const huge = buildSearchRequest({ ...defaultFileSearchOptions(), size_left: 1e308, size_right: 3 }, 0, 9)
    expect([huge.size_left, huge.size_right]).toEqual([MAX_BYTES, 3 * 1048576])
  })
})

describe('saving rules', () => {
  it('stores each field in its stored form and removes cleared values', () => {
    const { store, data } = storeWith({ sizeFromPref: '3', modifiedFromPref: '2024-01-01T00:00:00.000Z' })
    const o = options({
      case_sensitive: true,
      content_plugin: ['pinyin', ''],
      kind: 1,
      modified_right: new Date(Date.UTC(2024, 4, 1, 8, 30)),
    })
    for (const field of [
      'case_sensitive',
      'content_plugin',
      'kind',
      'size_left',
      'modified_left',
      'modified_right',
    ] as const) {
      saveFileSearchOption(store, o, field)
    }
    expect(Object.fromEntries(data)).toEqual({
      caseSensitivePref: 'true',
      contentPlugins: '["pinyin",""]',
      kindPref: '1',
      modifiedToPref: '2024-05-01T08:30:00.000Z',
    })
  })

  it('choosing custom reloads its text; another category empties it and removes the key', () => {
    const { store, data } = storeWith({ customExts: 'md,txt' })
    const o = options()
    chooseExtCategory(store, o, 'custom')
    expect(o.customExts).toBe('md,txt')
    chooseExtCategory(store, o, 'image')
    expect(o.customExts).toBe('')
    expect(data.has('customExts')).toBe(false)
    expect(data.get('extCategory')).toBe('image')
  })

  it('linear on forces regex unless the mode is offered; off keeps the mode', () => {
    const { store, data } = storeWith()
    const o = defaultContentSearchOptions()
    setLinear(store, o, true)
    expect([o.mode, data.get('contentModePref'), data.get('contentLinearPref')]).toEqual(['regex', 'regex', 'true'])
    o.mode = 'wildcard'
    setLinear(store, o, false)
    setLinear(store, o, true)
    expect(o.mode).toBe('wildcard')
  })

  it('plugins keep the order in which they were switched on', () => {
    expect(togglePlugin([''], 'pinyin')).toEqual(['', 'pinyin'])
    expect(togglePlugin(['', 'pinyin'], '')).toEqual(['pinyin'])
    expect(mergePluginSelection(['pinyin'], ['', 'pinyin'])).toEqual(['pinyin', ''])
    expect(mergePluginSelection(['pinyin', ''], [''])).toEqual([''])
  })

  it('reset removes the view keys and keeps the display settings, history and presets', () => {
    const all = [...RESET_KEYS.search, ...KEPT_ON_RESET.search, 'search_history_file', 'search_presets']
    const { store, data } = storeWith(Object.fromEntries(all.map((k) => [k, 'x'])))
    removeViewKeys(store, 'search')
    expect([...data.keys()].sort()).toEqual([
      'fontSizePref',
      'pageSizePref',
      'rowHeightPref',
      'search_history_file',
      'search_presets',
    ])
  })
})

describe('reset keys', () => {
  it.each([
    [
      'search',
      'advancedExpression modePref kindPref extCategory customExts caseSensitivePref searchByPref sortByPref sortAscPref contentPlugins modifiedFromPref modifiedToPref sizeFromPref sizeToPref loadIcons pathModePref wildcardOptions pageSelection',
      'pageSizePref fontSizePref rowHeightPref',
    ],
    [
      'contentSearch',
      'contentLinearPref contentModePref contentFuzzyDistancePref contentScoreTopKPref contentSortByPref contentSortAscPref contentSnippetPref contentSnippetRadiusPref contentFileSearchCondition contentAdvancedExpression contentLoadIcons',
      'contentPageSelection contentPageSizePref contentFontSizePref contentRowHeightPref contentAdvancedCollapse',
    ],
    [
      'quickLauncher',
      'quickLauncherContentPlugins quickLauncherPageSizePref quickLauncherKindPref quickLauncherLoadIcons',
      'quickLauncherPageSelection quickLauncherFontSizePref quickLauncherRowHeightPref',
    ],
  ] as const)('the %s view removes exactly its option keys and keeps its display settings', (view, removed, kept) => {
    expect([...RESET_KEYS[view]].sort()).toEqual(removed.split(' ').sort())
    expect([...KEPT_ON_RESET[view]].sort()).toEqual(kept.split(' ').sort())
  })
})

describe('display settings', () => {
  it.each([
    ['0', 10, 14, 40],
    ['5000', 1000, 30, 100],
    ['-3', 1, 8, 10],
    ['abc', 10, 14, 40],
    ['2.5', 10, 14, 40],
    ['', 10, 14, 40],
    [' 20 ', 20, 20, 20],
    [50, 50, 30, 50],
  ])('typed %j gives page size %i, font size %i, row height %i', (typed, pageSize, fontSize, rowHeight) => {
    expect(clampSetting(PAGE_SIZE, typed)).toBe(pageSize)
    expect(clampSetting(FONT_SIZE, typed)).toBe(fontSize)
    expect(clampSetting(ROW_HEIGHT, typed)).toBe(rowHeight)
  })
})

describe('display formats', () => {
  it.each([
    [0, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.00 KB'],
    [1536, '1.50 KB'],
    [1048575, '1024.00 KB'],
    [1048576, '1.00 MB'],
    [1073741824, '1.00 GB'],
    [5 * 1073741824 * 1024, '5120.00 GB'],
    [Number.NaN, ''],
  ])('formatSize(%i) is %j', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text)
  })

  it.each([
    ['archive.tar.gz', 'gz'],
    ['README', ''],
    ['name.', ''],
    ['.profile', 'profile'],
    ['Photo.JPG', 'jpg'],
    ['dir.d/file', ''],
    ['a/b.C', 'c'],
  ])('extension of %j is %j', (name, ext) => {
    expect(extensionOf(name)).toBe(ext)
  })

  it('a folder has no extension and a row without a name gives none', () => {
    expect(getRowExtension({ name: 'pics.jpg', folder: true })).toBe('')
    expect(getRowExtension({ name: 'pics.jpg', folder: false })).toBe('jpg')
    expect(getRowExtension({})).toBe('')
  })

  it('formats the table time as the platform does, and nothing for a row without one', () => {
    const date = new Date(2024, 0, 5, 9, 3, 7)
    for (const locale of ['en-US', 'de-DE', 'zh-CN'])
      expect(formatDate(dateToFileTime(date), locale)).toBe(date.toLocaleString(locale))
    expect(formatDate('', 'en-US')).toBe('')
    expect(formatDate(undefined)).toBe('')
  })

  it('formats the clipboard time without leading zeros, from a number or a decimal text', () => {
    const ticks = dateToFileTime(new Date(2024, 0, 5, 9, 3, 7))
    expect(formatModifiedForClipboard(ticks)).toBe('2024/1/5 9:3:7')
    expect(formatModifiedForClipboard(String(ticks))).toBe('2024/1/5 9:3:7')
    expect(formatModifiedForClipboard(dateToFileTime(new Date(2023, 11, 31, 23, 59, 0)))).toBe('2023/12/31 23:59:0')
    expect(formatModifiedForClipboard(undefined)).toBe('')
    expect(formatModifiedForClipboard('soon')).toBe('')
  })
})

describe('extension categories', () => {
  it.each([
    ['audio', 40],
    ['compressed', 43],
    ['document', 69],
    ['executable', 9],
    ['image', 34],
    ['video', 75],
  ] as const)('%s holds %i distinct lower-case extensions', (category, count) => {
    const list = EXT_CATEGORY_LISTS[category]
    expect(list).toHaveLength(count)
    expect(new Set(list).size).toBe(count)
    for (const ext of list) expect(ext).toMatch(/^[a-z0-9]+$/)
  })

  it('compressed holds r00 to r29; ps1 is both a document and an executable', () => {
    expect(EXT_CATEGORY_LISTS.compressed).toContain('r00')
    expect(EXT_CATEGORY_LISTS.compressed).toContain('r29')
    expect(EXT_CATEGORY_LISTS.compressed).not.toContain('r30')
    expect(EXT_CATEGORY_LISTS.document).toContain('ps1')
    expect(EXT_CATEGORY_LISTS.executable).toContain('ps1')
    expect(parseCustomExts('')).toEqual([])
  })
})

describe('stored flags', () => {
  it.each([
    ['true', true, true],
    ['false', false, false],
    ['yes', false, true],
    [null, false, true],
  ])('%j reads as %j (default off) and %j (default on)', (stored, off, on) => {
    const store = new PreferenceStore(createMemoryStorage(stored === null ? {} : { f: stored }))
    expect([readFlag(store, 'f'), readFlagDefaultOn(store, 'f')]).toEqual([off, on])
    writeFlag(store, 'f', !off)
    expect(store.get('f')).toBe(String(!off))
  })
})
