// The message catalogue: the English and Chinese tables behind one vue-i18n instance, the choice of the
// active language and its persistence under the preference key "locale".
import { createI18n } from 'vue-i18n'
import en, { type MessageSchema } from './en'
import zh from './zh'
import { reportUnreadable } from '@/service/preferenceStore'

export type { MessageSchema }

/** The dot-separated paths to the texts of a table shaped like `T`. */
type TextPaths<T> = {
  [K in keyof T & string]: T[K] extends string ? K : `${K}.${TextPaths<T[K]>}`
}[keyof T & string]

/** A key of the catalogue, such as "search.modifiedFrom": a table of keys typed with it names only texts that exist. */
export type MessageKey = TextPaths<MessageSchema>

export type Locale = 'en' | 'zh'

/** Preference key holding the active language. */
export const LOCALE_KEY = 'locale'

/**
 * Language used when nothing valid is stored, and vue-i18n's fallback for a key missing from the active table;
 * both tables hold the same keys (the catalogue test checks it), so the fallback is never reached.
 */
export const DEFAULT_LOCALE: Locale = 'zh'

/** The part of a storage (such as the web view's local storage) the catalogue needs. */
export interface LocaleStore {
  getItem(key: string): string | null
  setItem(key: string, value: string): void
}

/** The same, in the shape of the service layer's `PreferenceStore`. */
export interface LocalePreferences {
  get(key: string): string | null
  set(key: string, value: string): void
}

export type LocaleStoreLike = LocaleStore | LocalePreferences

function asLocaleStore(store: LocaleStoreLike): LocaleStore {
  if ('getItem' in store) return store
  return { getItem: (key) => store.get(key), setItem: (key, value) => store.set(key, value) }
}

/** Placeholder values of a message, by name. */
export type MessageValues = Record<string, string | number>

/** A catalogue lookup handed to plain modules: `translate`, or a component's `t`. */
export type Translate = (key: MessageKey, values?: MessageValues) => string

export function isLocale(value: unknown): value is Locale {
  return value === 'en' || value === 'zh'
}

/** The stored language, or the default when nothing or an unknown value is stored. */
export function storedLocale(store: LocaleStoreLike): Locale {
  const value = asLocaleStore(store).getItem(LOCALE_KEY)
  if (isLocale(value)) return value
  if (value !== null) reportUnreadable(LOCALE_KEY)
  return DEFAULT_LOCALE
}

function buildI18n(locale: Locale) {
  return createI18n<[MessageSchema], Locale, false>({
    legacy: false,
    locale,
    fallbackLocale: DEFAULT_LOCALE,
    // A fresh record per instance, so changing one instance's tables never reaches another.
    messages: { en, zh },
  })
}

export type Catalogue = ReturnType<typeof buildI18n>

interface ActiveCatalogue {
  i18n: Catalogue
  store: LocaleStore
}

// The page creates its catalogue once at boot; the language switches and code outside components
// (transient messages raised by plain modules) reach it through the functions below.
let active: ActiveCatalogue | null = null

function requireActive(): ActiveCatalogue {
  if (!active) throw new Error('The message catalogue has not been created')
  return active
}

/**
 * Creates the catalogue in the stored language and makes it the one `setLocale`, `toggleLocale`,
 * `getLocale` and `translate` act on. Install the returned instance with `app.use`.
 */
export function createCatalogue(store: LocaleStoreLike): Catalogue {
  const i18n = buildI18n(storedLocale(store))
  active = { i18n, store: asLocaleStore(store) }
  return i18n
}

/** The active language of the catalogue. */
export function getLocale(): Locale {
  return requireActive().i18n.global.locale.value
}

/** Makes `lang` the active language at once and stores it under "locale". */
export function setLocale(lang: Locale): void {
  const { i18n, store } = requireActive()
  i18n.global.locale.value = lang
  store.setItem(LOCALE_KEY, lang)
}

/** Switches "zh" to "en" and anything else to "zh"; returns the new language. */
export function toggleLocale(): Locale {
  const next: Locale = getLocale() === 'zh' ? 'en' : 'zh'
  setLocale(next)
  return next
}

/** Whether `key` names a text of the catalogue (both tables hold the same keys). */
export function isMessageKey(key: string): key is MessageKey {
  let node: unknown = en
  for (const segment of key.split('.')) {
    if (!node || typeof node !== 'object' || !Object.hasOwn(node, segment)) return false
    node = (node as Record<string, unknown>)[segment]
  }
  return typeof node === 'string'
}

/** The active language's text for `key`, with each {placeholder} replaced by its value. */
export function translate(key: MessageKey, values: MessageValues = {}): string {
  return requireActive().i18n.global.t(key, values)
}
