// Reading the stored forms of options: texts in the preference store, defaults for anything unreadable.
import { reportUnreadable, type PreferenceStore } from '@/service/preferenceStore'
import type { StoredForm } from './optionFields'
import { readableDate, readableMegabytes } from './valueRanges'

export { reportUnreadable }

function readFlagText(store: PreferenceStore, key: string): string | null {
  const value = store.get(key)
  if (value !== null && value !== 'true' && value !== 'false') reportUnreadable(key)
  return value
}

/** On only for the exact text "true". */
export function readFlag(store: PreferenceStore, key: string): boolean {
  return readFlagText(store, key) === 'true'
}

/** Off only for the exact text "false" (the icon switches default to on). */
export function readFlagDefaultOn(store: PreferenceStore, key: string): boolean {
  return readFlagText(store, key) !== 'false'
}

export function writeFlag(store: PreferenceStore, key: string, value: boolean): void {
  store.set(key, value ? 'true' : 'false')
}

/** A value of a fixed set of texts; anything else gives the default. */
export function readChoice<T extends string>(
  store: PreferenceStore,
  key: string,
  domain: readonly T[],
  fallback: T,
): T {
  const value = store.get(key)
  if (value === null) return fallback
  if ((domain as readonly string[]).includes(value)) return value as T
  reportUnreadable(key)
  return fallback
}

/** A whole number in decimal (whole-number parsing); unreadable gives the default. */
export function readWholeNumber(store: PreferenceStore, key: string, fallback: number): number {
  const value = store.get(key)
  if (value === null) return fallback
  const parsed = Number.parseInt(value, 10)
  if (!Number.isNaN(parsed)) return parsed
  reportUnreadable(key)
  return fallback
}

/** A decimal number of megabytes in the size fields' range, or null when missing, unreadable or outside it. */
export function readMegabytes(store: PreferenceStore, key: string): number | null {
  const value = store.get(key)
  if (value === null) return null
  const megabytes = readableMegabytes(Number.parseFloat(value))
  if (megabytes === null) reportUnreadable(key)
  return megabytes
}

export function writeMegabytes(store: PreferenceStore, key: string, value: number | null | undefined): void {
  if (value === null || value === undefined || !Number.isFinite(value)) store.remove(key)
  else store.set(key, String(value))
}

/** An ISO-8601 date in the date fields' range, or null when missing, unreadable or outside it. */
export function readDate(store: PreferenceStore, key: string): Date | null {
  const value = store.get(key)
  if (value === null) return null
  const date = readableDate(new Date(value))
  if (date === null) reportUnreadable(key)
  return date
}

export function writeDate(store: PreferenceStore, key: string, value: Date | null | undefined): void {
  if (!value || Number.isNaN(value.getTime())) store.remove(key)
  else store.set(key, value.toISOString())
}

/** A stored JSON value, or undefined when missing or not JSON. */
export function readJson(store: PreferenceStore, key: string): unknown {
  const value = store.get(key)
  if (value === null) return undefined
  try {
    return JSON.parse(value)
  } catch {
    reportUnreadable(key)
    return undefined
  }
}

/** A JSON list of distinct members of a domain, in stored order; anything else gives the default. */
export function readDistinctList<T extends string>(
  store: PreferenceStore,
  key: string,
  domain: readonly T[],
  fallback: readonly T[],
): T[] {
  const value = readJson(store, key)
  if (!Array.isArray(value)) {
    if (value !== undefined) reportUnreadable(key)
    return [...fallback]
  }
  const out: T[] = []
  for (const item of value) {
    if ((domain as readonly unknown[]).includes(item) && !out.includes(item as T)) out.push(item as T)
  }
  return out
}

/** A stored form under its key, the key keeping its literal type for the views' key records. */
export function storedAs<K extends string, T, O = unknown>(
  key: K,
  form: Omit<StoredForm<T, O>, 'key'>,
): StoredForm<T, O> & { key: K } {
  return { ...form, key }
}

/** One of a fixed set of texts, stored as the text. */
export const choiceForm = <T extends string>(domain: readonly T[]) => ({
  read: (store: PreferenceStore, key: string, fallback: T) => readChoice(store, key, domain, fallback),
  write: (store: PreferenceStore, key: string, value: T) => store.set(key, value),
})

/** A flag stored as "true" or "false", on only for "true". */
export const flagForm = {
  read: (store: PreferenceStore, key: string) => readFlag(store, key),
  write: writeFlag,
}

/** A flag stored as "true" or "false", off only for "false". */
export const flagOnForm = {
  read: (store: PreferenceStore, key: string) => readFlagDefaultOn(store, key),
  write: writeFlag,
}

/** A JSON list of distinct members of the domain. */
export const listForm = <T extends string>(domain: readonly T[]) => ({
  read: (store: PreferenceStore, key: string, fallback: T[]) => readDistinctList(store, key, domain, fallback),
  write: (store: PreferenceStore, key: string, value: T[]) => store.set(key, JSON.stringify(value)),
})

/** A whole number from `low` to `high`, stored in decimal. */
export const wholeNumberForm = <T extends number>(check: (value: number) => value is T) => ({
  read: (store: PreferenceStore, key: string, fallback: T) => {
    const value = readWholeNumber(store, key, fallback)
    if (check(value)) return value
    reportUnreadable(key)
    return fallback
  },
  write: (store: PreferenceStore, key: string, value: T) => store.set(key, String(value)),
})

/** A date as ISO-8601 UTC text; the key is removed when the date is cleared. */
export const dateForm = {
  read: (store: PreferenceStore, key: string) => readDate(store, key),
  write: writeDate,
}

/** A decimal number of megabytes; the key is removed when the size is cleared. */
export const megabytesForm = {
  read: (store: PreferenceStore, key: string) => readMegabytes(store, key),
  write: writeMegabytes,
}
