// Page size, font size and row height of the result tables: offered choices, defaults and limits.
import type { PreferenceStore } from '@/service/preferenceStore'
import { reportUnreadable } from './storedValues'

export interface DisplaySetting {
  choices: readonly number[]
  fallback: number
  min: number
  max: number
}

export const PAGE_SIZE: DisplaySetting = { choices: [10, 20, 50, 100], fallback: 10, min: 1, max: 1000 }
export const FONT_SIZE: DisplaySetting = { choices: [8, 10, 12, 14, 16, 18, 20, 24], fallback: 14, min: 8, max: 30 }
export const ROW_HEIGHT: DisplaySetting = {
  choices: [10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64],
  fallback: 40,
  min: 10,
  max: 100,
}

/** A typed value: anything but a non-zero whole number gives the default; the rest is clamped. */
export function clampSetting(setting: DisplaySetting, typed: unknown): number {
  const text = typeof typed === 'number' ? String(typed) : typeof typed === 'string' ? typed.trim() : ''
  const value = text === '' ? Number.NaN : Number(text)
  if (!Number.isInteger(value) || value === 0) return setting.fallback
  return Math.min(setting.max, Math.max(setting.min, value))
}

/** The stored value, read as a whole number and kept within the limits. */
export function loadSetting(store: PreferenceStore, key: string, setting: DisplaySetting): number {
  const stored = store.get(key)
  if (stored === null) return setting.fallback
  const parsed = Number.parseInt(stored, 10)
  if (!Number.isFinite(parsed)) {
    reportUnreadable(key)
    return setting.fallback
  }
  return clampSetting(setting, parsed)
}

/** Clamps the typed value and saves it right away; gives the value kept. */
export function saveSetting(store: PreferenceStore, key: string, setting: DisplaySetting, typed: unknown): number {
  const value = clampSetting(setting, typed)
  store.set(key, String(value))
  return value
}
