import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { ApiClient, dateToFileTime } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import { EXT_CATEGORY_LISTS } from '../options/extCategories'
import { defaultFileSearchOptions, type FileSearchOptions } from '../options/fileSearchOptions'
import { categoryOfExtensions, conditionFromFileOptions, fileOptionsFromCondition } from './fileCondition'
import { readFromView, type EmbeddedFileSearch } from '../fileSearch/embeddedSearch'
import { formatScore } from './scoreFormat'
import { useContentSearch } from './useContentSearch'

const settled = () => new Promise((resolve) => setTimeout(resolve, 0))

/** A content view against a stand-in service; `rows` gives each reply's rows. */
function setup(stored: Record<string, string> = {}, rows: () => unknown[] = () => [{ name: 'a', full_path: '/a' }]) {
  const storage = createMemoryStorage({ access_token: 'tok', ...stored })
  const store = new PreferenceStore(storage)
  const bodies: Record<string, unknown>[] = []
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    if (String(url).endsWith('/api/icons_vec')) return new Response(JSON.stringify({ icons: [] }))
    bodies.push(JSON.parse(String(init?.body)))
    const data = rows()
    return new Response(JSON.stringify({ data, total: data.length }))
  })
  const api = new ApiClient('http://svc', { fetch: fetch as unknown as typeof globalThis.fetch, store })
  const notices: string[] = []
  const scope = effectScope()
  const cs = scope.run(() =>
    useContentSearch({
      store,
      api,
      t: (key) => key,
      notify: (kind, text) => notices.push(`${kind}:${text}`),
      logError: () => {},
    }),
  )!
  const type = (text: string) => {
    cs.options.search_content = text
    cs.searchChanged()
  }
  const last = () => bodies[bodies.length - 1]
  return { cs, data: storage.data, bodies, last, notices, type, stop: () => scope.stop() }
}

describe('content search options', () => {
  let stop = () => {}
  afterEach(() => stop())

  it.each([
    ['linear on in prefix mode switches to regex and saves it', { contentModePref: 'prefix' }, true, 'regex', 'regex'],
    ['linear on in fuzzy mode switches to regex', { contentModePref: 'fuzzy' }, true, 'regex', 'regex'],
    ['linear on keeps wildcard', { contentModePref: 'wildcard' }, true, 'wildcard', 'wildcard'],
    ['linear off keeps the mode', { contentModePref: 'regex', contentLinearPref: 'true' }, false, 'regex', 'regex'],
  ])('%s', async (_name, stored, linear, mode, storedMode) => {
    const s = setup(stored)
    stop = s.stop
    s.type('q')
    s.cs.setLinear(linear)
    await vi.waitFor(() => expect(s.last()).toMatchObject({ linear, mode }))
    expect([s.data.get('contentLinearPref'), s.data.get('contentModePref')]).toEqual([String(linear), storedMode])
  })

  it('sends the fuzzy distance and top-k whatever the mode and sort', async () => {
    const s = setup({ contentModePref: 'regular', contentSortByPref: 'none', contentFuzzyDistancePref: '4' })
    stop = s.stop
    s.type('q')
    await vi.waitFor(() => expect(s.bodies).toHaveLength(1))
    expect(s.last()).toMatchObject({ mode: 'regular', sort_by: 'none', fuzzy_distance: 4, score_top_k: 100 })
  })

  it.each([
    ['sorted by score, rows without scores', 'score', [{ name: 'a' }], true],
    [
      'sorted by none, rows with scores',
      'none',
      [
        { name: 'a', score: 0 },
        { name: 'b', score: 2.5 },
      ],
      true,
    ],
    ['sorted by none, rows without scores', 'none', [{ name: 'a' }], false],
    ['sorted by none, rows scored 0 only', 'none', [{ name: 'a', score: 0 }], false],
    ['sorted by file, scores as text', 'file', [{ name: 'a', score: '3.25' }], true],
  ])('the Score column, %s', async (_name, sortBy, rows, shown) => {
    const s = setup({ contentSortByPref: sortBy }, () => rows)
    stop = s.stop
    s.type('q')
    await vi.waitFor(() => expect(s.cs.run.rows.value).toHaveLength(rows.length))
    expect(s.cs.scoreShown.value).toBe(shown)
  })

  it('switching sort to none with no scored rows hides the Score column; the header indicator clears', async () => {
    const s = setup()
    stop = s.stop
    s.type('q')
    s.cs.sortByHeader('size', 'descending')
    expect(s.cs.headerSort.value).toEqual({ key: 'size', asc: false })
    s.cs.setSortBy('none')
    await vi.waitFor(() => expect(s.last()).toMatchObject({ sort_by: 'none' }))
    expect([s.cs.headerSort.value, s.cs.scoreShown.value]).toEqual([null, false])
  })

  it.each([
    [
      'Size with no condition creates the default one ascending',
      {},
      'size',
      null,
      {
        sort_by: 'size',
        sort_asc: true,
        search_content: '*',
        mode: 'wildcard',
        content_plugin: [''],
        start: 0,
        end: 1,
      },
    ],
    ['Name descending', {}, 'name', 'descending', { sort_by: 'name', sort_asc: false }],
    [
      'Modified changes only the order of a stored condition',
      {
        contentFileSearchCondition: JSON.stringify({
          search_content: 'r*',
          mode: 'regex',
          sort_by: 'name',
          sort_asc: false,
          kind: 2,
        }),
      },
      'modified',
      'ascending',
      { search_content: 'r*', mode: 'regex', kind: 2, sort_by: 'modified', sort_asc: true },
    ],
  ] as const)('a header click on %s', async (_name, stored, key, direction, condition) => {
    const s = setup({ ...stored, contentSortAscPref: 'false' })
    stop = s.stop
    s.type('q')
    s.cs.sortByHeader(key, direction)
    await vi.waitFor(() =>
      expect(s.last()).toMatchObject({ sort_by: 'file', sort_asc: false, file_search_condition: condition }),
    )
    expect(JSON.parse(s.data.get('contentFileSearchCondition')!)).toMatchObject(condition)
    expect(s.data.get('contentSortByPref')).toBe('file')
    expect(s.cs.headerSort.value).toEqual({ key, asc: direction !== 'descending' })
  })

  it.each([
    ['cleared', null, false],
    ['ascending', 'ascending', true],
  ] as const)('a Score header click (%s) sorts by score and clears the indicator', async (_name, direction, asc) => {
    const s = setup({ contentSortByPref: 'file' })
    stop = s.stop
    s.type('q')
    s.cs.sortByHeader('name', 'ascending')
    s.cs.sortByHeader('score', direction)
    await vi.waitFor(() => expect(s.last()).toMatchObject({ sort_by: 'score', sort_asc: asc }))
    expect(s.last().file_search_condition).toBeUndefined()
    expect([s.data.get('contentSortByPref'), s.data.get('contentSortAscPref'), s.cs.headerSort.value]).toEqual([
      'score',
      String(asc),
      null,
    ])
  })

  it('advanced expression saves, and searches again only with a text', async () => {
    const s = setup()
    stop = s.stop
    s.cs.setAdvancedExpression(true)
    await settled()
    expect(s.bodies).toHaveLength(0)
    s.type('a b')
    await vi.waitFor(() => expect(s.last()).toMatchObject({ search_content: 'a b' }))
    s.cs.setAdvancedExpression(false)
    await vi.waitFor(() => expect(s.last()).toMatchObject({ search_content: 'a<and>b' }))
    expect(s.data.get('contentAdvancedExpression')).toBe('false')
  })

  it('a stored condition that does not parse is ignored', () => {
    const s = setup({ contentFileSearchCondition: '{not json', contentSortByPref: 'file' })
    stop = s.stop
    expect(s.cs.options.file_search_condition).toBeNull()
  })

  it('reset removes the content keys, keeps the display settings and page selection, and shows nothing', async () => {
    const kept = {
      contentPageSelection: 'true',
      contentPageSizePref: '20',
      contentFontSizePref: '16',
      contentRowHeightPref: '32',
      contentAdvancedCollapse: '["1"]',
    }
    const s = setup(
      {
        ...kept,
        contentSortByPref: 'none',
        contentSnippetPref: 'true',
        contentAdvancedExpression: 'true',
        search_history_content: '[]',
      },
      () => [{ name: 'a', score: 1 }],
    )
    stop = s.stop
    s.type('q')
    s.cs.sortByHeader('size', 'ascending')
    await vi.waitFor(() => expect(s.cs.run.rows.value).toHaveLength(1))
    s.cs.reset()
    expect(Object.fromEntries(s.data)).toEqual({ access_token: 'tok', ...kept, search_history_content: '[]' })
    expect([s.cs.options.search_content, s.cs.options.sort_by, s.cs.options.file_search_condition]).toEqual([
      '',
      'score',
      null,
    ])
    expect([s.cs.run.rows.value, s.cs.run.total.value, s.cs.win.page.value]).toEqual([[], 0, 1])
    expect([
      s.cs.scoreShown.value,
      s.cs.advancedExpression.value,
      s.cs.headerSort.value,
      s.cs.pageSelection.value,
    ]).toEqual([false, false, null, true])
  })
})

describe('saving the file condition', () => {
  let stop = () => {}
  afterEach(() => stop())

  const fileOptions = (fields: Partial<FileSearchOptions>): FileSearchOptions => ({
    ...defaultFileSearchOptions(),
    ...fields,
  })
  // A record one of whose fields throws when read (an invalid date no longer does: it is left out).
  const unreadable = (options: FileSearchOptions, key: keyof FileSearchOptions) =>
    Object.defineProperty(options, key, {
      enumerable: true,
      get: () => {
        throw new Error(`${key} unreadable`)
      },
    })
  const conditionRules = { recordOf: conditionFromFileOptions }
  /** What the dialog's Save does: the condition the embedded view stands for goes to the view, or why there is none. */
  function save(cs: ReturnType<typeof setup>['cs'], embedded: EmbeddedFileSearch | null): boolean {
    const read = readFromView(embedded, conditionRules)
    if ('record' in read) return cs.saveFileCondition(read.record)
    cs.fileConditionFailed(read.failure)
    return false
  }
  const view = (options: FileSearchOptions | null, advancedExpression = false): EmbeddedFileSearch => ({
    options,
    advancedExpression,
    setFields: () => {},
  })

  it.each([
    ['no file-name view', null, 'error:contentSearch.searchFormNotAvailable'],
    ['a view without a record', view(null), 'error:contentSearch.unableToGetSearchFormData'],
    [
      'a record that cannot be built',
      view(unreadable(fileOptions({}), 'path')),
      'error:contentSearch.failedToSaveFileSearchCondition',
    ],
  ])('with %s, says so and keeps the previous condition', (_name, embedded, notice) => {
    const previous = { search_content: 'keep', sort_by: 'name' }
    const s = setup({ contentFileSearchCondition: JSON.stringify(previous) })
    stop = s.stop
    expect(save(s.cs, embedded)).toBe(false)
    expect(s.notices).toEqual([notice])
    expect(s.cs.options.file_search_condition).toEqual(previous)
    expect(JSON.parse(s.data.get('contentFileSearchCondition')!)).toEqual(previous)
  })

  it('a condition the store refuses is not kept', () => {
    const previous = { search_content: 'keep', sort_by: 'name' }
    const s = setup({ contentFileSearchCondition: JSON.stringify(previous) })
    stop = s.stop
    vi.spyOn(s.data, 'set').mockImplementation(() => {
      throw new Error('quota')
    })
    expect(s.cs.saveFileCondition(conditionFromFileOptions(fileOptions({ search_content: 'new' }), false))).toBe(false)
    expect(s.notices).toEqual(['error:contentSearch.failedToSaveFileSearchCondition'])
    expect(s.cs.options.file_search_condition).toEqual(previous)
  })

  it.each([
    [
      'rewrites the text and path with advanced expression off',
      false,
      { search_content: 'foo<and>bar', path: '/a<and>b' },
    ],
    ['keeps them as typed with it on', true, { search_content: 'foo bar', path: '/a b' }],
  ])('%s, stores it, says so and runs again with it', async (_name, advanced, expected) => {
    const s = setup({ contentSortByPref: 'file' })
    stop = s.stop
    s.type('q')
    const saved = save(s.cs, view(fileOptions({ search_content: 'foo bar', path: '/a b', size_left: 2 }), advanced))
    expect(saved).toBe(true)
    expect(s.notices).toEqual(['success:contentSearch.fileSearchConditionSaved'])
    const condition = { ...expected, start: 0, end: 1, size_left: 2 * 1048576 }
    expect(JSON.parse(s.data.get('contentFileSearchCondition')!)).toMatchObject(condition)
    await vi.waitFor(() => expect(s.last()).toMatchObject({ sort_by: 'file', file_search_condition: condition }))
  })
})

describe('loading a stored condition into the file-name view', () => {
  const when = new Date(Date.UTC(2024, 2, 1))

  it('gives every field its default when the condition is empty', () => {
    expect(fileOptionsFromCondition({})).toEqual({
      search_content: '',
      mode: 'wildcard',
      case_sensitive: false,
      search_by: 'name',
      sort_by: 'modified',
      sort_asc: true,
      content_plugin: [''],
      kind: 0,
      path: '',
      path_mode: 'wildcard',
    })
  })

  it.each([
    [
      'wildcard flags that are true',
      { wildcard_param: { match_prefix: true, ignore_punctuation: true, match_suffix: false } },
      { wildcard_options: ['match_prefix', 'ignore_punctuation'] },
    ],
    [
      'a listed category, in any order',
      { ext: [...EXT_CATEGORY_LISTS.audio].reverse() },
      { extCategory: 'audio', customExts: '' },
    ],
    ['other extensions as custom', { ext: ['txt', 'md'] }, { extCategory: 'custom', customExts: 'txt,md' }],
    [
      'dates from file times',
      { modified_left: dateToFileTime(when), modified_right: String(dateToFileTime(when)) },
      { modified_left: when, modified_right: when },
    ],
    ['sizes in megabytes', { size_left: 3 * 1048576, size_right: 524288 }, { size_left: 3, size_right: 0.5 }],
    ['a descending sort', { sort_by: 'size', sort_asc: false }, { sort_by: 'size', sort_asc: false }],
  ])('reads %s', (_name, condition, expected) => {
    expect(fileOptionsFromCondition(condition as never)).toMatchObject(expected)
  })

  it('leaves out what it cannot read: bad times, sizes, and values outside their domains', () => {
    const fields = fileOptionsFromCondition({
      modified_left: 'soon',
      size_left: 'big',
      mode: 'glob',
      kind: 7,
      content_plugin: ['x', 'pinyin'],
    } as never)
    expect(fields).not.toHaveProperty('modified_left')
    expect(fields).not.toHaveProperty('size_left')
    expect(fields).toMatchObject({ mode: 'wildcard', kind: 0, content_plugin: ['pinyin'] })
  })

  it('a saved condition loads back into the same record', () => {
    const options: FileSearchOptions = {
      ...defaultFileSearchOptions(),
      search_content: 'report',
      mode: 'wildcard',
      sort_by: 'size',
      sort_asc: false,
      kind: 2,
      extCategory: 'image',
      path: '/srv',
      wildcard_options: ['match_prefix'],
      modified_left: when,
      size_right: 4,
    }
    const loaded = {
      ...defaultFileSearchOptions(),
      ...fileOptionsFromCondition(conditionFromFileOptions(options, true)),
    }
    expect(loaded).toEqual(options)
  })

  it('a category needs the same number of extensions', () => {
    expect(categoryOfExtensions([...EXT_CATEGORY_LISTS.image, 'txt'])).toBe('custom')
    expect(categoryOfExtensions(EXT_CATEGORY_LISTS.image.slice(1))).toBe('custom')
  })
})

describe('score format', () => {
  it.each([
    [1.005, '1.00'],
    [12.5, '12.50'],
    [0, ''],
    [undefined, ''],
    [Number.NaN, ''],
  ])('%j shows as %j', (score, text) => {
    expect(formatScore(score)).toBe(text)
  })
})
