// FileTime: 100-nanosecond ticks since 1601-01-01 00:00 UTC. Read through BigInt so that a decimal
// text of any length converts exactly; only the final millisecond count becomes a Number.
import type { FileTime } from './types'

/** Milliseconds from 1601-01-01 to 1970-01-01. */
const EPOCH_OFFSET_MS = 11644473600000n
const TICKS_PER_MS = 10000n

function toTicks(value: FileTime | bigint): bigint {
  if (typeof value === 'bigint') return value
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) throw new RangeError(`not a file time: ${value}`)
    return BigInt(Math.trunc(value))
  }
  const text = value.trim()
  if (!/^[+-]?\d+$/.test(text)) throw new RangeError(`not a file time: ${JSON.stringify(value)}`)
  return BigInt(text)
}

/** Milliseconds since 1970-01-01 UTC: ticks ÷ 10000 (whole division) − 11644473600000. */
export function fileTimeToMillis(value: FileTime | bigint): number {
  return Number(toTicks(value) / TICKS_PER_MS - EPOCH_OFFSET_MS)
}

export function fileTimeToDate(value: FileTime | bigint): Date {
  return new Date(fileTimeToMillis(value))
}

/** Ticks as a JSON number: (milliseconds since 1970 + 11644473600000) × 10000. */
export function dateToFileTime(date: Date | number): number {
  const ms = typeof date === 'number' ? date : date.getTime()
  if (!Number.isFinite(ms)) throw new RangeError('not a valid date')
  return Number((BigInt(Math.trunc(ms)) + EPOCH_OFFSET_MS) * TICKS_PER_MS)
}
