// The opening parameters of the file-name view: a JSON object carried, base64-encoded, as the name of
// a query parameter of the view's address.
import { fileTimeToDate } from '@/service/apiClient'
import { base64ToText } from '@/service/base64'
import { EXT_CATEGORIES } from '../options/extCategories'
import { BYTES_PER_MEGABYTE } from '../options/requestBuilders'
import { readableDate, readableMegabytes } from '../options/valueRanges'
import {
  CONTENT_PLUGINS,
  KINDS,
  MATCH_MODES,
  PATH_MODES,
  SEARCH_BY_VALUES,
  SORT_KEYS,
  WILDCARD_OPTIONS,
  type FileSearchOptions,
} from '../options/fileSearchOptions'

/** The query's parameter names in order, percent-decoded but with "+" kept (it is a base64 character). */
export function queryParameterNames(query: string): string[] {
  const text = query.startsWith('?') ? query.slice(1) : query
  if (text === '') return []
  return text.split('&').map((pair) => {
    const name = pair.split('=', 1)[0]
    try {
      return decodeURIComponent(name)
    } catch {
      return name
    }
  })
}

/** The JSON object that a base64 text holds, or null. A blank stands for a "+" turned into a space. */
export function decodeBase64Object(name: string): Record<string, unknown> | null {
  const base64 = name.trim().replace(/ /g, '+').replace(/-/g, '+').replace(/_/g, '/')
  if (base64 === '' || !/^[A-Za-z0-9+/]*={0,2}$/.test(base64)) return null
  try {
    const value: unknown = JSON.parse(base64ToText(base64))
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null
  } catch {
    return null
  }
}

const isOneOf =
  <T>(domain: readonly T[]) =>
  (value: unknown): value is T =>
    (domain as readonly unknown[]).includes(value)

const isListOf =
  <T>(domain: readonly T[]) =>
  (value: unknown): value is T[] =>
    Array.isArray(value) && value.every((item) => (domain as readonly unknown[]).includes(item))

const isText = (value: unknown): value is string => typeof value === 'string'
const isFlag = (value: unknown): value is boolean => typeof value === 'boolean'
const isFileTime = (value: unknown) =>
  (typeof value === 'number' && Number.isFinite(value)) || (typeof value === 'string' && /^\s*\d*\s*$/.test(value))
const isByteCount = (value: unknown) =>
  (typeof value === 'number' && Number.isFinite(value) && value >= 0) || value === '' || value === null

/** Which values each field takes from the address; a value of another kind is ignored. */
const FIELD_CHECKS: Record<keyof FileSearchOptions, (value: unknown) => boolean> = {
  search_content: isText,
  mode: isOneOf(MATCH_MODES),
  search_by: isOneOf(SEARCH_BY_VALUES),
  case_sensitive: isFlag,
  sort_by: isOneOf(SORT_KEYS),
  sort_asc: isFlag,
  content_plugin: isListOf(CONTENT_PLUGINS),
  kind: isOneOf(KINDS),
  extCategory: isOneOf(EXT_CATEGORIES),
  customExts: isText,
  modified_left: (v) => isFileTime(v) || v === null,
  modified_right: (v) => isFileTime(v) || v === null,
  size_left: isByteCount,
  size_right: isByteCount,
  load_icons: isFlag,
  path: isText,
  path_mode: isOneOf(PATH_MODES),
  wildcard_options: isListOf(WILDCARD_OPTIONS),
}

function isSearchField(key: string): key is keyof FileSearchOptions {
  return Object.prototype.hasOwnProperty.call(FIELD_CHECKS, key)
}

function isZeroOrEmpty(value: unknown): boolean {
  return value === 0 || value === null || (typeof value === 'string' && /^\s*0*\s*$/.test(value))
}

/**
 * The option values named by the first query parameter whose name decodes; an empty object when none
 * does. Times arrive as file times, sizes as byte counts.
 */
export function readOpeningParams(query: string): Partial<FileSearchOptions> {
  for (const name of queryParameterNames(query)) {
    const object = decodeBase64Object(name)
    if (!object) continue
    const fields: Partial<Record<keyof FileSearchOptions, unknown>> = {}
    for (const [key, value] of Object.entries(object)) {
      if (!isSearchField(key) || !FIELD_CHECKS[key](value)) continue
      if (key === 'modified_left' || key === 'modified_right') {
        fields[key] = isZeroOrEmpty(value) ? null : readableDate(fileTimeToDate(value as number | string))
      } else if (key === 'size_left' || key === 'size_right') {
        fields[key] = typeof value === 'number' ? readableMegabytes(value / BYTES_PER_MEGABYTE) : null
      } else if (Array.isArray(value)) {
        fields[key] = [...new Set(value)]
      } else {
        fields[key] = value
      }
    }
    return fields as Partial<FileSearchOptions>
  }
  return {}
}

/** The `search_content` text of the first query parameter whose name decodes (the quick launcher's opening text). */
export function readOpeningText(query: string): string | null {
  for (const name of queryParameterNames(query)) {
    const object = decodeBase64Object(name)
    if (object) return typeof object.search_content === 'string' ? object.search_content : null
  }
  return null
}
