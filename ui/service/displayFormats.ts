// Display formats shared by every result list, the export and the metadata copy.
import { fileTimeToDate } from '@/service/apiClient'
import type { FileTime } from '@/service/types'

const KB = 1024
const MB = 1024 * 1024
const GB = 1024 * 1024 * 1024

/** A byte count for display; a row without a size (not a finite number) shows nothing. */
export function formatSize(bytes: number): string {
  if (!Number.isFinite(bytes)) return ''
  const value = bytes
  if (value < KB) return `${Math.trunc(value)} B`
  if (value < MB) return `${(value / KB).toFixed(2)} KB`
  if (value < GB) return `${(value / MB).toFixed(2)} MB`
  return `${(value / GB).toFixed(2)} GB`
}

/** The date of a row's time, or null when the row has none or it does not convert. */
function dateOf(ticks: FileTime | null | undefined): Date | null {
  if (ticks === null || ticks === undefined || ticks === '') return null
  try {
    const date = fileTimeToDate(ticks)
    return Number.isNaN(date.getTime()) ? null : date
  } catch {
    return null
  }
}

// The fields Date.prototype.toLocaleString shows, kept in one formatter per locale: building a
// formatter per cell costs more than painting the row.
const DATE_TIME_FIELDS: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: 'numeric',
  minute: 'numeric',
  second: 'numeric',
}
const formatters = new Map<string, Intl.DateTimeFormat>()

function formatterFor(locale: string | undefined): Intl.DateTimeFormat {
  const id = locale ?? ''
  let formatter = formatters.get(id)
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(locale, DATE_TIME_FIELDS)
    formatters.set(id, formatter)
  }
  return formatter
}

/** The local date and time in the user's locale; empty for a row without a time. */
export function formatDate(ticks: FileTime | null | undefined, locale?: string): string {
  const date = dateOf(ticks)
  return date ? formatterFor(locale).format(date) : ''
}

/** year/month/day hour:minute:second, 24-hour clock, local time, no leading zeros (2024/1/5 9:3:7). */
export function formatModifiedForClipboard(ticks: FileTime | null | undefined): string {
  const d = dateOf(ticks)
  if (!d) return ''
  return `${d.getFullYear()}/${d.getMonth() + 1}/${d.getDate()} ${d.getHours()}:${d.getMinutes()}:${d.getSeconds()}`
}

/** Text after the last "."  of the last "/"-segment, in lower case; empty without a dot or with a trailing one. */
export function extensionOf(name: string): string {
  const base = name.slice(name.lastIndexOf('/') + 1)
  const dot = base.lastIndexOf('.')
  if (dot < 0 || dot === base.length - 1) return ''
  return base.slice(dot + 1).toLowerCase()
}

/** The Extensions column: empty for a folder, else the extension of the row's name. */
export function getRowExtension(row: { name?: unknown; folder?: unknown }): string {
  if (row.folder === true) return ''
  return typeof row.name === 'string' ? extensionOf(row.name) : ''
}
