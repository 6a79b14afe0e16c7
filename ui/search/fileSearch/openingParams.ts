// The opening parameters of the file-name view: a JSON object carried, base64-encoded, as the name of
// a query parameter of the view's address.
import { base64ToText } from '@/service/base64'
import { FILE_SEARCH_FIELDS, type FileSearchOptions } from '../options/fileSearchOptions'
import { openingFieldsOf } from '../options/optionFields'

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
    return value !== null && typeof value === 'object' && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null
  } catch {
    return null
  }
}

/**
 * The option values named by the first query parameter whose name decodes; an empty object when none
 * does. Times arrive as file times, sizes as byte counts; a value a field does not take is ignored.
 */
export function readOpeningParams(query: string): Partial<FileSearchOptions> {
  for (const name of queryParameterNames(query)) {
    const object = decodeBase64Object(name)
    if (object) return openingFieldsOf(FILE_SEARCH_FIELDS, object)
  }
  return {}
}

/** The `search_content` text of the first query parameter whose name decodes (a view's opening text). */
export function readOpeningText(query: string): string | null {
  for (const name of queryParameterNames(query)) {
    const object = decodeBase64Object(name)
    if (object) return typeof object.search_content === 'string' ? object.search_content : null
  }
  return null
}
