import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import en from './en'
import zh from './zh'
import sharedGroups from './sharedGroups.json'
import {
  createCatalogue,
  getLocale,
  isMessageKey,
  LOCALE_KEY,
  setLocale,
  storedLocale,
  toggleLocale,
  translate,
  type LocaleStore,
  type MessageKey,
} from './index'

// The shared groups as the interface's documentation has them: each group's key names, its size, and the English
// texts that the word-splitting rule does not give. The interface's own texts live in further groups beside
// these, and these groups hold exactly the keys listed there.
const GROUP_KEYS: Record<string, string[]> = sharedGroups.groupKeys
const LISTED_EN: Record<string, string> = sharedGroups.listedEnglish
const GROUP_SIZES: Record<string, number> = sharedGroups.groupSizes

// Placeholders of the shared groups' texts.
const ALLOWED_PLACEHOLDERS = ['action', 'count', 'current', 'imported', 'name', 'skipped', 'total', 'url']

// Own texts that read the same in both languages: fixed words, examples, and texts shown untranslated.
const SAME_IN_BOTH = [
  /^fileActions\.pathMissing$/,
  /^extCategory\./,
  /^fileCondition\./,
  /^launcher\.panel\.pathExample[A-Z]/,
  /^preview\.(truncatedNotice|largerFile|pageLabel|video\.rate$)/,
  /^settingsPage\.(serverUrlExample|callbackUrlExample|monitorO|protocolHttp|\w+Failed$)/,
]
const readsTheSame = (key: string) => SAME_IN_BOTH.some((pattern) => pattern.test(key))

// Values chosen so that a placeholder left unreplaced, or a value read as message syntax, shows.
const SAMPLE_VALUES: Record<string, string> = {
  current: '5',
  total: '100',
  count: '3',
  url: 'http://localhost:8080',
  action: 'Open {x} @:y',
  name: 'a|b',
  imported: '2',
  skipped: '1',
  field: 'Port {x}',
  min: '1',
  max: '65535',
  combo: 'Ctrl+@',
  n: '2',
  limit: '2',
  size: '1.00 GB',
  rate: '1.5',
}

class MemoryStore implements LocaleStore {
  readonly items = new Map<string, string>()
  constructor(initial: Record<string, string> = {}) {
    for (const [key, value] of Object.entries(initial)) this.items.set(key, value)
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null
  }
  setItem(key: string, value: string): void {
    this.items.set(key, value)
  }
}

function flatten(table: object, prefix = ''): Map<string, string> {
  const out = new Map<string, string>()
  for (const [name, value] of Object.entries(table)) {
    const key = prefix + name
    if (typeof value === 'string') out.set(key, value)
    else if (value && typeof value === 'object') for (const entry of flatten(value, key + '.')) out.set(...entry)
    else throw new Error(`${key} holds ${String(value)}, not a text`)
  }
  return out
}

const LITERAL_INTERPOLATION = /\{'([^']*)'\}/g
const NAMED_PLACEHOLDER = /\{(\w+)\}/g

function placeholdersOf(text: string): string[] {
  const names = [...text.replace(LITERAL_INTERPOLATION, '').matchAll(NAMED_PLACEHOLDER)].map((m) => m[1])
  return [...new Set(names)].sort()
}

/** A table text as vue-i18n should render it: literal interpolations unwrapped, placeholders filled. */
function rendered(text: string, values: Record<string, string>): string {
  return text.replace(/\{'([^']*)'\}|\{(\w+)\}/g, (_, literal: string | undefined, name: string) =>
    literal !== undefined ? literal : values[name],
  )
}

/** English text formed from a key's last segment: split before capitals, capitalise each word. */
function ruleText(key: string): string {
  const segment = key.split('.').pop()!
  return segment
    .replace(/([A-Z])/g, ' $1')
    .split(' ')
    .filter((word) => word.length > 0)
    .map((word) => word[0].toUpperCase() + word.slice(1))
    .join(' ')
}

const expectedKeys = Object.entries(GROUP_KEYS).flatMap(([group, names]) => names.map((name) => `${group}.${name}`))
const enTexts = flatten(en)
const zhTexts = flatten(zh)
const sharedGroupNames = new Set(Object.keys(GROUP_KEYS))
const isShared = (key: string) => sharedGroupNames.has(key.split('.')[0])

function expectedEnglish(key: string): string {
  return LISTED_EN[key] ?? ruleText(key)
}

describe('catalogue tables', () => {
  it('hold the same keys in both languages', () => {
    const onlyIn = (a: Map<string, string>, b: Map<string, string>) => [...a.keys()].filter((key) => !b.has(key))
    expect({ onlyEnglish: onlyIn(enTexts, zhTexts), onlyChinese: onlyIn(zhTexts, enTexts) }).toEqual({
      onlyEnglish: [],
      onlyChinese: [],
    })
  })

  it('hold exactly the 405 documented keys in the shared groups', () => {
    expect(new Set(expectedKeys).size).toBe(405)
    expect([...enTexts.keys()].filter(isShared).sort()).toEqual([...expectedKeys].sort())
  })

  it('have the documented group sizes', () => {
    const sizes: Record<string, number> = {}
    for (const key of [...enTexts.keys()].filter(isShared)) {
      const group = key.split('.')[0]
      sizes[group] = (sizes[group] ?? 0) + 1
    }
    expect(sizes).toEqual(GROUP_SIZES)
    const shared = [...enTexts.keys()].filter(isShared)
    expect(shared.filter((key) => key.startsWith('shortcut.group.'))).toHaveLength(5)
    expect(shared.filter((key) => key.split('.').length !== 2)).toEqual(
      shared.filter((key) => key.startsWith('shortcut.group.')),
    )
  })

  it('list only English texts for keys that exist', () => {
    expect(Object.keys(LISTED_EN).filter((key) => !enTexts.has(key))).toEqual([])
  })

  it('hold the listed English texts and the rule-formed ones for every other key', () => {
    // Unwrap literal interpolations but keep placeholders as written, to compare with the documented text.
    const keepPlaceholders = Object.fromEntries(ALLOWED_PLACEHOLDERS.map((name) => [name, `{${name}}`]))
    const wrong: Record<string, { actual: string; expected: string }> = {}
    for (const key of expectedKeys) {
      const expected = expectedEnglish(key)
      const actual = rendered(enTexts.get(key) ?? '', keepPlaceholders)
      if (actual !== expected) wrong[key] = { actual, expected }
    }
    expect(wrong).toEqual({})
  })

  it('forms rule texts by splitting before capitals', () => {
    expect(ruleText('search.modifiedFrom')).toBe('Modified From')
    expect(ruleText('contentSearch.scoreTopK')).toBe('Score Top K')
    expect(ruleText('settings.mount')).toBe('Mount')
    expect(ruleText('shortcut.group.quickLauncher')).toBe('Quick Launcher')
  })

  it('use the same placeholders per key in both languages, the shared groups only those of the allowed set', () => {
    const mismatched: string[] = []
    const unknown: string[] = []
    for (const [key, text] of enTexts) {
      const own = placeholdersOf(text)
      if (own.join() !== placeholdersOf(zhTexts.get(key) ?? '').join()) mismatched.push(key)
      if (!isShared(key)) continue
      for (const name of [...own, ...placeholdersOf(zhTexts.get(key) ?? '')]) {
        if (!ALLOWED_PLACEHOLDERS.includes(name)) unknown.push(`${key}: {${name}}`)
      }
    }
    expect(mismatched).toEqual([])
    expect(unknown).toEqual([])
    // Placeholders of the English texts are exactly those the documented texts carry.
    for (const key of expectedKeys) {
      expect(placeholdersOf(enTexts.get(key)!), key).toEqual(placeholdersOf(expectedEnglish(key)))
    }
  })

  it('leave no brace outside a placeholder or a literal interpolation', () => {
    const stray = [...enTexts, ...zhTexts]
      .filter(([, text]) => /[{}]/.test(text.replace(LITERAL_INTERPOLATION, '').replace(NAMED_PLACEHOLDER, '')))
      .map(([key]) => key)
    expect(stray).toEqual([])
  })

  it('hold a Chinese translation for every key but the own texts that read the same in both languages', () => {
    const untranslated = [...zhTexts].filter(([key, text]) => !readsTheSame(key) && !/[\u4e00-\u9fff]/.test(text))
    expect(untranslated.map(([key]) => key)).toEqual([])
    const same = [...zhTexts.keys()].filter(readsTheSame)
    expect(same.filter(isShared)).toEqual([])
    expect(same.filter((key) => zhTexts.get(key) !== enTexts.get(key))).toEqual([])
  })

  it.each([
    ['app.title', true],
    ['launcher.panel.confirmRemoveItem', true],
    ['shortcut.group.global', true],
    ['launcher.panel', false],
    ['app.title.more', false],
    ['app.nothing', false],
    ['toString', false],
    ['__proto__.title', false],
  ])('knows whether %s names a text: %s', (key, expected) => {
    expect(isMessageKey(key)).toBe(expected)
  })
})

describe('rendering through vue-i18n', () => {
  let warn: ReturnType<typeof vi.spyOn>
  let error: ReturnType<typeof vi.spyOn>
  beforeEach(() => {
    warn = vi.spyOn(console, 'warn')
    error = vi.spyOn(console, 'error')
  })
  afterEach(() => {
    vi.restoreAllMocks()
  })

  it.each([
    ['en', enTexts, (key: string) => (isShared(key) ? expectedEnglish(key) : enTexts.get(key)!)],
    ['zh', zhTexts, (key: string) => zhTexts.get(key)!],
  ] as const)('renders every %s text literally, with placeholder values filled in', (lang, texts, source) => {
    createCatalogue(new MemoryStore({ locale: lang }))
    const wrong: Record<string, { actual: string; expected: string }> = {}
    for (const key of texts.keys()) {
      const expected = rendered(source(key), SAMPLE_VALUES)
      const actual = translate(key as MessageKey, SAMPLE_VALUES)
      if (actual !== expected) wrong[key] = { actual, expected }
    }
    expect(wrong).toEqual({})
    expect(warn).not.toHaveBeenCalled()
    expect(error).not.toHaveBeenCalled()
  })

  it.each([
    ['login.scanningProgress', { current: 5, total: 100 }, 'Scanning ports 5 of 100'],
    ['preset.confirmDelete', { name: 'a' }, 'Are you sure you want to delete preset "a"?'],
    ['preset.importSuccess', { imported: 4, skipped: 0 }, 'Imported 4 presets, skipped 0'],
    ['login.portFound', { url: 'http://localhost:9000' }, 'Found service at: http://localhost:9000'],
    ['settings.shortcutConflict', { action: 'Copy' }, 'Conflict with: Copy'],
    ['search.pathPlaceholder', {}, 'Enter path to search (e.g. D:\\)'],
    ['settings.driveListPlaceholder', {}, 'Enter drives (one per line, e.g. C:\nD:\nE:)'],
    ['shortcut.group.search', {}, 'Search View'],
  ] as const)('renders %s in English', (key, values, expected) => {
    createCatalogue(new MemoryStore({ locale: 'en' }))
    expect(translate(key, values)).toBe(expected)
  })

  it.each([
    ['zh', 'launcher.quick.reset', {}, '重置'],
    ['en', 'launcher.quick.reset', {}, 'Reset'],
    ['en', 'launcher.panel.confirmRemoveItem', { name: '"x"' }, 'Are you sure you want to delete ""x""?'],
    ['zh', 'launcher.panel.confirmRemoveItem', { name: 'a' }, '确定要删除“a”吗？'],
    [
      'en',
      'settingsPage.outOfRange',
      { field: 'Port', min: 1, max: 65535 },
      'Port must be a whole number from 1 to 65535',
    ],
    ['zh', 'preview.truncatedNotice', { limit: 2, size: '1.00 GB' }, 'Showing the first 2 MiB of 1.00 GB'],
  ] as const)('renders the own text %s %s', (lang, key, values, expected) => {
    createCatalogue(new MemoryStore({ locale: lang }))
    expect(translate(key, values)).toBe(expected)
  })
})

describe('active language', () => {
  it.each([
    [null, 'zh'],
    ['zh', 'zh'],
    ['en', 'en'],
    ['', 'zh'],
    ['EN', 'zh'],
    ['fr', 'zh'],
  ])('stored %j opens in %s', (stored, expected) => {
    const store = new MemoryStore(stored === null ? {} : { locale: stored })
    expect(storedLocale(store)).toBe(expected)
    const i18n = createCatalogue(store)
    expect(i18n.global.locale.value).toBe(expected)
    expect(getLocale()).toBe(expected)
    expect(translate('app.title')).toBe(expected === 'en' ? 'Quillmere Search' : zh.app.title)
    // Reading the language stores nothing.
    expect(store.getItem(LOCALE_KEY)).toBe(stored)
  })

  it('falls back to Chinese for a key the active table lacks', () => {
    const i18n = createCatalogue(new MemoryStore({ locale: 'en' }))
    expect(i18n.global.fallbackLocale.value).toBe('zh')
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    i18n.global.setLocaleMessage('en', { app: { language: 'Language' } } as never)
    expect(translate('app.title')).toBe(zh.app.title)
    expect(translate('app.language')).toBe('Language')
    vi.restoreAllMocks()
    // Tables of one instance are its own: a later catalogue still has the whole English table.
    createCatalogue(new MemoryStore({ locale: 'en' }))
    expect(translate('app.title')).toBe('Quillmere Search')
  })

  it('switches at once and stores the choice', () => {
    const store = new MemoryStore()
    const i18n = createCatalogue(store)
    expect(translate('app.logout')).toBe(zh.app.logout)
    setLocale('en')
    expect(i18n.global.locale.value).toBe('en')
    expect(translate('app.logout')).toBe('Logout')
    expect(store.getItem(LOCALE_KEY)).toBe('en')
    setLocale('zh')
    expect(translate('app.logout')).toBe(zh.app.logout)
    expect(store.getItem(LOCALE_KEY)).toBe('zh')
  })

  it('toggles between the two languages, storing each step', () => {
    const store = new MemoryStore({ locale: 'en' })
    createCatalogue(store)
    expect(toggleLocale()).toBe('zh')
    expect(store.getItem(LOCALE_KEY)).toBe('zh')
    expect(toggleLocale()).toBe('en')
    expect(getLocale()).toBe('en')
    expect(store.getItem(LOCALE_KEY)).toBe('en')
    expect(translate('app.language')).toBe('Language')
  })

  it('reads and writes the language through the preference store', () => {
    const storage = createMemoryStorage({ locale: 'en' })
    createCatalogue(new PreferenceStore(storage))
    expect(getLocale()).toBe('en')
    toggleLocale()
    expect(storage.data.get(LOCALE_KEY)).toBe('zh')
  })

  it('lets a new catalogue pick up the stored choice, as after a reload', () => {
    const store = new MemoryStore()
    createCatalogue(store)
    toggleLocale()
    const reloaded = createCatalogue(store)
    expect(reloaded.global.locale.value).toBe('en')
  })
})
