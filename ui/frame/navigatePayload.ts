// The "navigate" event's payload: a route, optionally followed by "?" and the standard Base64 text of a
// JSON object whose members become the query of the navigation.
import { base64ToText } from '@/service/base64'
import type { LocationQueryRaw, LocationQueryValueRaw } from 'vue-router'

export interface NavigateTarget {
  path: string
  query: LocationQueryRaw
  /** Why the parameter text could not be read; the path is still opened, with an empty query. */
  error?: unknown
}

function queryValue(value: unknown): LocationQueryValueRaw | LocationQueryValueRaw[] {
  if (value === null || value === undefined) return null
  if (Array.isArray(value)) return value.map((v) => (typeof v === 'string' ? v : JSON.stringify(v)))
  if (typeof value === 'string') return value
  if (typeof value === 'number' || typeof value === 'boolean') return String(value)
  return JSON.stringify(value)
}

export function parseNavigatePayload(payload: string): NavigateTarget {
  const first = payload.indexOf('?')
  if (first < 0) return { path: payload, query: {} }
  const path = payload.slice(0, first)
  const next = payload.indexOf('?', first + 1)
  const paramText = payload.slice(first + 1, next < 0 ? undefined : next)
  try {
    const parsed: unknown = JSON.parse(base64ToText(paramText))
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) {
      throw new TypeError('route parameters are not a JSON object')
    }
    const query: LocationQueryRaw = {}
    for (const [key, value] of Object.entries(parsed)) query[key] = queryValue(value)
    return { path, query }
  } catch (error) {
    return { path, query: {}, error }
  }
}
