// Which rows of a long text the line view draws for a scroll position.

/** The height of one row, in pixels (the line view's CSS sets the same). */
export const ROW_HEIGHT = 20
/** Rows drawn beyond each edge of the visible part, so a short scroll shows rows already there. */
export const OVERSCAN_ROWS = 30
/**
 * The tallest scroll height the view gives its content. The engine cannot lay out a box much taller than
 * about 33 million pixels; a text with more rows than fit scrolls over a scaled height.
 */
export const MAX_SCROLL_HEIGHT = 8_000_000

export interface RowWindow {
  /** The first row drawn. */
  first: number
  /** One past the last row drawn. */
  end: number
  /** Where row `first` is placed, in pixels from the top of the scrolled content. */
  top: number
  /** The height of the scrolled content. */
  height: number
}

/**
 * The rows to draw for a scroll position: the visible ones and `overscan` more on each side. Up to
 * `maxHeight`, row i sits at i * rowHeight; beyond it, scrolling over the content walks the rows
 * proportionally, and the drawn rows are placed where the view shows them.
 */
export function rowWindow(
  scrollTop: number,
  viewHeight: number,
  count: number,
  { rowHeight = ROW_HEIGHT, overscan = OVERSCAN_ROWS, maxHeight = MAX_SCROLL_HEIGHT } = {},
): RowWindow {
  const full = count * rowHeight
  const height = Math.min(full, maxHeight)
  const scrolled = Math.min(Math.max(0, scrollTop), Math.max(0, height - viewHeight))
  // Scrolling over `height` walks over `full`: one to one unless the content is scaled.
  const scale = height > viewHeight ? (full - viewHeight) / (height - viewHeight) : 1
  const virtualTop = scrolled * scale
  const firstVisible = Math.floor(virtualTop / rowHeight)
  const first = Math.max(0, Math.min(count, firstVisible - overscan))
  const end = Math.min(count, Math.ceil((virtualTop + Math.max(0, viewHeight)) / rowHeight) + overscan)
  return { first, end: Math.max(first, end), top: scrolled - (virtualTop - first * rowHeight), height }
}

/** The scroll position that shows row `row` in the middle of the view (the inverse of `rowWindow`). */
export function scrollTopOfRow(
  row: number,
  viewHeight: number,
  count: number,
  { rowHeight = ROW_HEIGHT, maxHeight = MAX_SCROLL_HEIGHT } = {},
): number {
  const full = count * rowHeight
  const height = Math.min(full, maxHeight)
  const scale = height > viewHeight ? (full - viewHeight) / (height - viewHeight) : 1
  const virtualTop = Math.min(
    Math.max(0, row * rowHeight - (viewHeight - rowHeight) / 2),
    Math.max(0, full - viewHeight),
  )
  return virtualTop / scale
}
