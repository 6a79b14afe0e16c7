import type { SearchWindow } from '../scheduler/searchScheduler'

/** Bar height used until the table body has been measured, or while it has no rows. */
export const DEFAULT_BAR_HEIGHT = 400

/** The largest window start: the last full page of the result set. */
export function maxStartOf(total: number, pageSize: number): number {
  return total <= 0 ? 0 : Math.max(0, total - pageSize)
}

/** Pixels per result position: at least 2, so a whole-pixel offset maps back to the same start. */
export function barStep(barHeight: number, maxStart: number): number {
  return Math.max(2, Math.ceil(barHeight / Math.max(1, maxStart / 10)))
}

/** Height of the empty block the position bar scrolls over. */
export function virtualHeight(barHeight: number, total: number, pageSize: number): number {
  if (total <= 0) return 0
  const maxStart = maxStartOf(total, pageSize)
  if (maxStart === 0) return barHeight
  return barHeight + maxStart * barStep(barHeight, maxStart)
}

export function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value))
}

/** The window start for a scroll offset of the bar. */
export function startForOffset(offset: number, virtual: number, barHeight: number, maxStart: number): number {
  const scrollRange = virtual - barHeight
  if (maxStart === 0 || scrollRange <= 0) return 0
  return clamp(Math.round((offset / scrollRange) * maxStart), 0, maxStart)
}

/** The bar's scroll offset for a window start. */
export function offsetForStart(start: number, virtual: number, barHeight: number, maxStart: number): number {
  const scrollRange = virtual - barHeight
  if (maxStart === 0 || scrollRange <= 0) return 0
  return (start / maxStart) * scrollRange
}

export function pageOfStart(start: number, pageSize: number): number {
  return Math.floor(start / pageSize) + 1
}

export function pageCountOf(total: number, pageSize: number): number {
  return total <= 0 ? 0 : Math.ceil(total / pageSize)
}

/** The row index of the global selection within the window [start, windowEnd], or -1. */
export function rowIndexFor(selected: number, start: number, total: number, windowEnd: number): number {
  if (selected < 0 || selected > total - 1) return -1
  if (selected < start || selected > windowEnd) return -1
  return selected - start
}

export type NavigationDirection = 'up' | 'down'

export interface NavigationState {
  total: number
  pageSize: number
  /** Window start S. */
  start: number
  /** Global selected index G, or -1. */
  selected: number
  /** Row index R within the shown rows, or -1. */
  rowIndex: number
  rowCount: number
  pageSelection: boolean
}

/**
 * What one selection step does:
 * - `select`: the selection moved within the shown rows; nothing is fetched.
 * - `wrap`: the selection wrapped around the result set; `window` is fetched at once and the bar
 *   mirrors the new start without reacting to its own move.
 * - `scroll`: the window moved; the bar (if shown) is moved and fetches the window as a drag would,
 *   otherwise the window is fetched directly.
 */
export type NavigationStep =
  | { kind: 'select'; selected: number; rowIndex: number }
  | { kind: 'wrap'; selected: number; start: number; window: SearchWindow }
  | { kind: 'scroll'; selected: number; start: number }

/** One `navigateUp` / `navigateDown` step over the whole result set; null when there is nothing to do. */
export function navigate(state: NavigationState, direction: NavigationDirection): NavigationStep | null {
  const { total, pageSize, start, selected } = state
  if (total <= 0) return null
  const up = direction === 'up'

  if (state.pageSelection) {
    if (state.rowCount <= 0) return null
    const last = state.rowCount - 1
    let rowIndex: number
    if (up) rowIndex = state.rowIndex <= 0 ? last : state.rowIndex - 1
    else rowIndex = state.rowIndex < 0 || state.rowIndex >= last ? 0 : state.rowIndex + 1
    return { kind: 'select', selected: start + rowIndex, rowIndex }
  }

  if (up && start === 0 && selected === 0) {
    const newStart = Math.max(0, total - pageSize)
    return { kind: 'wrap', selected: total - 1, start: newStart, window: { start: newStart, end: total - 1 } }
  }
  if (!up && selected === total - 1) {
    return { kind: 'wrap', selected: 0, start: 0, window: { start: 0, end: pageSize - 1 } }
  }

  let next: number
  if (up) next = selected <= 0 ? total - 1 : selected - 1
  else next = selected >= total - 1 ? 0 : selected + 1

  const windowLast = start + pageSize - 1
  let newStart: number | null = null
  if (next < start) {
    newStart = up && start > 0 ? start - 1 : Math.max(0, next - pageSize + 1)
  } else if (next > windowLast) {
    newStart = !up && windowLast < total - 1 ? Math.min(start + 1, total - pageSize) : next
  }
  if (newStart === null) {
    return { kind: 'select', selected: next, rowIndex: rowIndexFor(next, start, total, windowLast) }
  }
  return { kind: 'scroll', selected: next, start: clamp(newStart, 0, maxStartOf(total, pageSize)) }
}
