// Every preference key the client reads at start and in the search views, each stored in four broken forms.
// The key that is broken must read as its default, with one console line; every other key must read as stored;
// nothing is written; and no object's prototype changes. (The session's texts, the token, the base address and
// the version, are taken as any text; the shortcut overrides have their own table beside their registry.)
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { LOCALE_KEY, storedLocale } from '@/frame/i18n'
import { storedDark, THEME_KEY } from '@/frame/theme'
import { ContentPrefKeys, ContentViewKeys, loadContentSearchOptions } from '@/search/options/contentSearchOptions'
import { FONT_SIZE, loadSetting, PAGE_SIZE, ROW_HEIGHT, type DisplaySetting } from '@/search/options/displaySettings'
import { FileSearchPrefKeys, FileSearchViewKeys, loadFileSearchOptions } from '@/search/options/fileSearchOptions'
import { LauncherPrefKeys, LauncherViewKeys, loadLauncherSearchOptions } from '@/search/options/launcherSearchOptions'
import { loadScanConfig, SCAN_CONFIG_KEY } from './login/scanConfig'
import { createMemoryStorage, PreferenceStore } from './preferenceStore'

type Loader = (store: PreferenceStore) => Record<string, unknown>

const displaySettings =
  (keys: { pageSize: string; fontSize: string; rowHeight: string }): Loader =>
  (store) => {
    const read = (key: string, setting: DisplaySetting) => loadSetting(store, key, setting)
    return {
      [keys.pageSize]: read(keys.pageSize, PAGE_SIZE),
      [keys.fontSize]: read(keys.fontSize, FONT_SIZE),
      [keys.rowHeight]: read(keys.rowHeight, ROW_HEIGHT),
    }
  }

/**
 * The keys, as the code reads them: the loader that reads each, the field it fills, and a stored value other
 * than the default. (The custom extensions are free text: every text is a valid one.)
 */
const READERS: Array<{ loader: Loader; name: string; keys: Record<string, { key: string; valid: string }> }> = [
  {
    name: 'theme',
    loader: (store) => ({ dark: storedDark(store) }),
    keys: { dark: { key: THEME_KEY, valid: 'dark' } },
  },
  {
    name: 'language',
    loader: (store) => ({ locale: storedLocale(store) }),
    keys: { locale: { key: LOCALE_KEY, valid: 'en' } },
  },
  {
    name: 'port scan',
    loader: (store) => ({ scan: loadScanConfig(store) }),
    keys: { scan: { key: SCAN_CONFIG_KEY, valid: '{"startPort":100,"endPort":200,"timeout":500}' } },
  },
  {
    name: 'file-name options',
    loader: loadFileSearchOptions as unknown as Loader,
    keys: {
      mode: { key: FileSearchPrefKeys.mode, valid: 'regex' },
      search_by: { key: FileSearchPrefKeys.search_by, valid: 'full_path' },
      case_sensitive: { key: FileSearchPrefKeys.case_sensitive, valid: 'true' },
      sort_by: { key: FileSearchPrefKeys.sort_by, valid: 'size' },
      sort_asc: { key: FileSearchPrefKeys.sort_asc, valid: 'true' },
      content_plugin: { key: FileSearchPrefKeys.content_plugin, valid: '["pinyin"]' },
      kind: { key: FileSearchPrefKeys.kind, valid: '2' },
      extCategory: { key: FileSearchPrefKeys.extCategory, valid: 'audio' },
      modified_left: { key: FileSearchPrefKeys.modified_left, valid: '2024-05-01T00:00:00.000Z' },
      modified_right: { key: FileSearchPrefKeys.modified_right, valid: '2024-06-01T00:00:00.000Z' },
      size_left: { key: FileSearchPrefKeys.size_left, valid: '1.5' },
      size_right: { key: FileSearchPrefKeys.size_right, valid: '20' },
      load_icons: { key: FileSearchPrefKeys.load_icons, valid: 'false' },
      path_mode: { key: FileSearchPrefKeys.path_mode, valid: 'regex' },
      wildcard_options: { key: FileSearchPrefKeys.wildcard_options, valid: '["match_prefix"]' },
    },
  },
  {
    name: 'content options',
    loader: loadContentSearchOptions as unknown as Loader,
    keys: {
      linear: { key: ContentPrefKeys.linear, valid: 'true' },
      mode: { key: ContentPrefKeys.mode, valid: 'fuzzy' },
      fuzzy_distance: { key: ContentPrefKeys.fuzzy_distance, valid: '3' },
      score_top_k: { key: ContentPrefKeys.score_top_k, valid: '50' },
      sort_by: { key: ContentPrefKeys.sort_by, valid: 'file' },
      sort_asc: { key: ContentPrefKeys.sort_asc, valid: 'true' },
      snippet: { key: ContentPrefKeys.snippet, valid: 'true' },
      snippet_radius: { key: ContentPrefKeys.snippet_radius, valid: '40' },
      file_search_condition: {
        key: ContentPrefKeys.file_search_condition,
        valid: '{"search_content":"a","sort_by":"name","start":0,"end":1}',
      },
      load_icons: { key: ContentPrefKeys.load_icons, valid: 'false' },
    },
  },
  {
    name: 'quick launcher options',
    loader: loadLauncherSearchOptions as unknown as Loader,
    keys: {
      content_plugin: { key: LauncherPrefKeys.content_plugin, valid: '["pinyin"]' },
      kind: { key: LauncherPrefKeys.kind, valid: '1' },
      load_icons: { key: LauncherPrefKeys.load_icons, valid: 'false' },
    },
  },
  ...[
    ['file-name display settings', FileSearchViewKeys],
    ['content display settings', ContentViewKeys],
    ['quick launcher display settings', LauncherViewKeys],
  ].map(([name, keys]) => {
    const k = keys as { pageSize: string; fontSize: string; rowHeight: string }
    return {
      name: name as string,
      loader: displaySettings(k),
      keys: {
        [k.pageSize]: { key: k.pageSize, valid: '50' },
        [k.fontSize]: { key: k.fontSize, valid: '18' },
        [k.rowHeight]: { key: k.rowHeight, valid: '56' },
      },
    }
  }),
]

const BROKEN_FORMS: Array<[string, string]> = [
  ['not JSON', '{"unterminated'],
  ['of the wrong type', '{"a":[1,2,3]}'],
  // a million digits: a number beyond any limit, and beyond a double
  ['huge', '9'.repeat(1_000_000)],
  ['with prototype keys', '{"__proto__":{"polluted":"yes"},"constructor":{"prototype":{"polluted":"yes"}}}'],
]

const CASES = READERS.flatMap(({ name, loader, keys }) =>
  Object.entries(keys).flatMap(([field, { key }]) =>
    BROKEN_FORMS.map(([form, text]) => ({ name, loader, keys, field, key, form, text })),
  ),
)

type Spy = { mock: { calls: unknown[][] }; mockClear: () => void; mockRestore: () => void }
let warn: Spy
let error: Spy
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
})
afterEach(() => {
  warn.mockRestore()
  error.mockRestore()
})

describe('stored preferences that cannot be read', () => {
  it.each(CASES)(
    '$name: "$key" $form reads as its default, alone, with one line',
    ({ loader, keys, field, key, text }) => {
      const valid = Object.fromEntries(Object.values(keys).map(({ key, valid }) => [key, valid]))
      const defaults = loader(new PreferenceStore(createMemoryStorage()))
      const expected = loader(new PreferenceStore(createMemoryStorage(valid)))
      warn.mockClear()
      error.mockClear()

      const storage = createMemoryStorage({ ...valid, [key]: text, unrelated: 'kept' })
      const before = new Map(storage.data)
      const loaded = loader(new PreferenceStore(storage))

      expect(loaded).toEqual({ ...expected, [field]: defaults[field] })
      // the stored value really was other than the default, so the line above tells the two apart
      expect(expected[field]).not.toEqual(defaults[field])
      const lines = [...warn.mock.calls, ...error.mock.calls].map((call: unknown[]) => String(call[0]))
      // The scan settings' own line for a text that is not JSON predates the common one.
      expect(lines).toEqual([
        key === SCAN_CONFIG_KEY && lines[0]?.startsWith('Failed')
          ? 'Failed to load scan config:'
          : `Stored setting "${key}" could not be read; its default is used.`,
      ])
      expect(new Map(storage.data)).toEqual(before)
      expect(({} as Record<string, unknown>).polluted).toBeUndefined()
      expect(Object.getPrototypeOf(loaded)).toBe(Object.prototype)
    },
  )
})
