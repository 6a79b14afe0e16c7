// The ranges a size or date option can take so that every request built from it is one the service accepts.
// A stored, opened or imported value outside them is unreadable (the option is empty); a typed one is clamped.

/** 2^63 bytes, the largest size a file system reports, in megabytes. */
export const MAX_MEGABYTES = 2 ** 43

/** File times count from 1601-01-01; the date fields end with the year 9999. */
export const EARLIEST_DATE_MS = Date.UTC(1601, 0, 1)
export const LATEST_DATE_MS = Date.UTC(9999, 11, 31, 23, 59, 59, 999)

/** A megabyte count as read from outside: null unless a finite number from 0 to `MAX_MEGABYTES`. */
export function readableMegabytes(value: number | null | undefined): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= MAX_MEGABYTES ? value : null
}

/** A typed megabyte count: null when empty or not a number, otherwise clamped into 0 to `MAX_MEGABYTES`. */
export function clampMegabytes(value: number | null | undefined): number | null {
  if (typeof value !== 'number' || Number.isNaN(value)) return null
  return Math.min(Math.max(value, 0), MAX_MEGABYTES)
}

/** A date as read from outside: null unless valid and within the date fields' range. */
export function readableDate(value: Date | null | undefined): Date | null {
  if (!(value instanceof Date)) return null
  const ms = value.getTime()
  return ms >= EARLIEST_DATE_MS && ms <= LATEST_DATE_MS ? value : null
}

/** A typed date: null when empty or invalid, otherwise moved into the date fields' range. */
export function clampDate(value: Date | null | undefined): Date | null {
  if (!(value instanceof Date) || Number.isNaN(value.getTime())) return null
  const ms = value.getTime()
  if (ms < EARLIEST_DATE_MS) return new Date(EARLIEST_DATE_MS)
  if (ms > LATEST_DATE_MS) return new Date(LATEST_DATE_MS)
  return value
}
