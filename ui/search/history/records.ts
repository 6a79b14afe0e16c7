// Helpers shared by the history and preset stores: generated identifiers, the relative-time texts of their
// panels, and copying records that come from outside (local storage, an imported file).
import type { Translate } from '@/frame/i18n'

/** The creation time in milliseconds, "_", and up to nine characters from 0–9 and a–z. */
export function generateId(now: number, random: () => number = Math.random): string {
  return `${now}_${random().toString(36).slice(2, 11)}`
}

/** Whether the locale is the Chinese one of the frame. */
const isChinese = (locale: string) => locale === 'zh'

const pad2 = (n: number) => String(n).padStart(2, '0')

/** "Just now", "5m ago", "3h ago", "2d ago", else the month and day in local time ("03-07"). */
export function relativeTime(time: number, now: number, t: Translate): string {
  const d = now - time
  const m = Math.floor(d / 60_000)
  const h = Math.floor(d / 3_600_000)
  const n = Math.floor(d / 86_400_000)
  if (m < 1) return t('relativeTime.justNow')
  if (m < 60) return t('relativeTime.minutesAgo', { count: m })
  if (h < 24) return t('relativeTime.hoursAgo', { count: h })
  if (n < 7) return t('relativeTime.daysAgo', { count: n })
  const date = new Date(time)
  return `${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`
}

/** Keys that would reach an object's prototype if a copy assigned them. */
const UNSAFE_KEYS = new Set(['__proto__', 'constructor', 'prototype'])

/** How deep a record from outside may nest; deeper values are refused rather than copied. */
const MAX_DEPTH = 32

export type JsonRecord = Record<string, unknown>

export function isPlainRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/**
 * A fresh copy of a JSON value from outside: objects rebuilt field by field without the keys `__proto__`,
 * `constructor` and `prototype`, lists copied. Gives undefined for anything that is not JSON data or nests
 * deeper than 32 levels.
 */
export function copyJson(value: unknown, depth = 0): unknown {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return value
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined
  if (typeof value !== 'object' || depth >= MAX_DEPTH) return undefined
  if (Array.isArray(value)) {
    const out: unknown[] = []
    for (const item of value) {
      const copy = copyJson(item, depth + 1)
      if (copy === undefined) return undefined
      out.push(copy)
    }
    return out
  }
  const out: JsonRecord = {}
  for (const key of Object.keys(value)) {
    if (UNSAFE_KEYS.has(key)) continue
    const copy = copyJson((value as JsonRecord)[key], depth + 1)
    if (copy === undefined) return undefined
    out[key] = copy
  }
  return out
}

export const isWholeNumber = (value: unknown): value is number =>
  typeof value === 'number' && Number.isSafeInteger(value)

/** A preset's time in the manage dialog: "YYYY-MM-DD HH:mm" for "zh", else "MM/DD/YYYY HH:mm"; local time. */
export function formatPresetTime(time: number, locale: string): string {
  const d = new Date(time)
  const [year, month, day] = [String(d.getFullYear()).padStart(4, '0'), pad2(d.getMonth() + 1), pad2(d.getDate())]
  const clock = `${pad2(d.getHours())}:${pad2(d.getMinutes())}`
  return isChinese(locale) ? `${year}-${month}-${day} ${clock}` : `${month}/${day}/${year} ${clock}`
}
