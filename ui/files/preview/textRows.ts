// The rows of a text preview. A row is one line of the text, or a piece of a line longer than
// `MAX_ROW_CHARS`, so that every row has the same height and the view can draw only the rows on screen.
// Rows are kept as offsets into the one text (no string per row), and the text may arrive in parts:
// each part indexes only the rows it adds.

/** The longest row; a longer line continues on the next rows. The highlighter colours no longer line. */
export const MAX_ROW_CHARS = 4000

const CARRIAGE_RETURN = 13

/** Where to cut `text` at most `at` characters in, not between the halves of a surrogate pair. */
export function safeCut(text: string, at: number): number {
  if (at >= text.length) return text.length
  const code = text.charCodeAt(at - 1)
  return code >= 0xd800 && code <= 0xdbff && at > 1 ? at - 1 : at
}

function grown(array: Uint32Array, needed: number): Uint32Array {
  if (needed <= array.length) return array
  const next = new Uint32Array(Math.max(needed, array.length * 2))
  next.set(array)
  return next
}

export class TextRows {
  private whole = ''
  private starts: Uint32Array = new Uint32Array(256)
  private ends: Uint32Array = new Uint32Array(256)
  private lineOf: Uint32Array = new Uint32Array(256)
  private rows = 0
  /** Where the row not yet ended by a newline starts, and its line. */
  private openStart = 0
  private openLine = 0
  private widest = 0
  private finished = false

  constructor(text?: string) {
    if (text !== undefined) this.append(text, true)
  }

  /** The text so far. */
  get text(): string {
    return this.whole
  }

  /** How many rows there are so far. */
  get count(): number {
    return this.rows
  }

  /** The length of the longest row, in UTF-16 units. */
  get widestRow(): number {
    return this.widest
  }

  /** Whether the whole text has arrived. */
  get complete(): boolean {
    return this.finished
  }

  /** The text of row `index`, without its line's newline (or carriage return before it). */
  rowText(index: number): string {
    return this.whole.slice(this.starts[index], this.ends[index])
  }

  /** Where row `index` starts and ends in the text. */
  rowStart(index: number): number {
    return this.starts[index]
  }

  rowEnd(index: number): number {
    return this.ends[index]
  }

  /** The row that holds offset `offset` of the text (the row before, for a newline between rows). */
  rowAt(offset: number): number {
    let low = 0
    let high = this.rows - 1
    while (low < high) {
      const middle = (low + high + 1) >> 1
      if (this.starts[middle] <= offset) low = middle
      else high = middle - 1
    }
    return Math.max(0, high)
  }

  /** The line (counted from 0 by newlines) that row `index` belongs to. */
  lineOfRow(index: number): number {
    return this.lineOf[index]
  }

  /** Whether row `index` holds its whole line (a long line's pieces do not). */
  holdsWholeLine(index: number): boolean {
    const line = this.lineOf[index]
    const startsLine = index === 0 || this.lineOf[index - 1] !== line
    // The last row so far ends its line once the line's newline, or the end of the text, has arrived.
    const endsLine = index + 1 < this.rows ? this.lineOf[index + 1] !== line : this.finished || line < this.openLine
    return startsLine && endsLine
  }

  /**
   * Adds the next part of the text; `last` says it is the final part. A line still open at the end of a
   * part gets its rows when its newline (or the last part) arrives, except the full rows of a long line.
   * A text ending in a newline has no empty row after it.
   */
  append(part: string, last = false): void {
    if (this.finished) throw new Error('the text is complete')
    this.whole += part
    const text = this.whole
    let start = this.openStart
    for (;;) {
      const newline = text.indexOf('\n', start)
      const lineEnd = newline === -1 ? text.length : trimReturn(text, start, newline)
      // Full rows of a long line can be added before the line ends.
      while (lineEnd - start > MAX_ROW_CHARS) {
        const cut = safeCut(text, start + MAX_ROW_CHARS)
        this.push(start, cut, this.openLine)
        start = cut
      }
      if (newline === -1) {
        if (last && start < text.length) this.push(start, trimReturn(text, start, text.length), this.openLine)
        break
      }
      this.push(start, lineEnd, this.openLine)
      this.openLine++
      start = newline + 1
    }
    this.openStart = start
    if (last) this.finished = true
  }

  private push(start: number, end: number, line: number) {
    const at = this.rows
    this.starts = grown(this.starts, at + 1)
    this.ends = grown(this.ends, at + 1)
    this.lineOf = grown(this.lineOf, at + 1)
    this.starts[at] = start
    this.ends[at] = end
    this.lineOf[at] = line
    this.rows = at + 1
    if (end - start > this.widest) this.widest = end - start
  }
}

function trimReturn(text: string, start: number, end: number): number {
  return end > start && text.charCodeAt(end - 1) === CARRIAGE_RETURN ? end - 1 : end
}
