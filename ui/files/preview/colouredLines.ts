// The colours of a coloured text, kept compact: the highlighter's worker sends, per slice of lines, each
// token's length and style as numbers (typed arrays, handed over without copying), and the page makes
// a line's HTML only when the line is drawn. A large file's colours thus cost the page's thread neither
// the parsing nor the memory of megabytes of markup.
import type { ThemedToken } from '@shikijs/types'

/** One slice of coloured lines, as the worker sends it. */
export interface ColourSlice {
  /** For each line of the slice, the index of its first token; one more entry ends the last line. */
  lineStarts: Uint32Array
  /** Two numbers per token: its length in UTF-16 units and its style's number in `styles`. */
  tokens: Uint32Array
  /** The style texts by number, all of the colouring so far; number 0 is no style. */
  styles: string[]
}

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c])
}

const SAFE_COLOUR = /^#[0-9a-f]{3,8}$/i

/** The inline style of a token: its colour when it is a plain colour value, and its font style. */
function tokenStyle(token: Pick<ThemedToken, 'color' | 'fontStyle'>): string {
  const styles: string[] = []
  if (token.color && SAFE_COLOUR.test(token.color)) styles.push(`color:${token.color}`)
  const font = token.fontStyle ?? 0
  if (font > 0) {
    if (font & 1) styles.push('font-style:italic')
    if (font & 2) styles.push('font-weight:bold')
    if (font & 4) styles.push('text-decoration:underline')
  }
  return styles.join(';')
}

/** Numbers the styles of one colouring, across its slices. */
export class StyleTable {
  readonly styles: string[] = ['']
  private readonly numbers = new Map<string, number>([['', 0]])

  numberOf(style: string): number {
    let number = this.numbers.get(style)
    if (number === undefined) {
      number = this.styles.length
      this.styles.push(style)
      this.numbers.set(style, number)
    }
    return number
  }
}

/** Encodes the highlighter's tokens of a slice of lines. */
export function encodeSlice(
  lines: Pick<ThemedToken, 'content' | 'color' | 'fontStyle'>[][],
  table: StyleTable,
): ColourSlice {
  let count = 0
  for (const line of lines) count += line.length
  const lineStarts = new Uint32Array(lines.length + 1)
  const tokens = new Uint32Array(count * 2)
  let at = 0
  lines.forEach((line, index) => {
    lineStarts[index] = at
    for (const token of line) {
      tokens[2 * at] = token.content.length
      tokens[2 * at + 1] = table.numberOf(tokenStyle(token))
      at++
    }
  })
  lineStarts[lines.length] = at
  return { lineStarts, tokens, styles: table.styles.slice() }
}

interface StoredSlice {
  firstLine: number
  lineStarts: Uint32Array
  tokens: Uint32Array
}

/** The colours of a text's lines from its first line on, growing slice by slice. */
export class ColouredLines {
  private readonly slices: StoredSlice[] = []
  private styles: string[] = ['']
  private lines = 0

  /** How many lines, from the first, have their colours. */
  get lineCount(): number {
    return this.lines
  }

  add(slice: ColourSlice): void {
    this.slices.push({ firstLine: this.lines, lineStarts: slice.lineStarts, tokens: slice.tokens })
    this.lines += slice.lineStarts.length - 1
    this.styles = slice.styles
  }

  /**
   * The HTML of line `line`, whose text is `text`: every token's text escaped, in a span with its style.
   * Undefined when the line has no colours yet, or when they do not cover exactly this text.
   */
  html(line: number, text: string): string | undefined {
    if (line < 0 || line >= this.lines) return undefined
    let low = 0
    let high = this.slices.length - 1
    while (low < high) {
      const middle = (low + high + 1) >> 1
      if (this.slices[middle].firstLine <= line) low = middle
      else high = middle - 1
    }
    const slice = this.slices[low]
    const index = line - slice.firstLine
    let html = ''
    let at = 0
    for (let token = slice.lineStarts[index]; token < slice.lineStarts[index + 1]; token++) {
      const length = slice.tokens[2 * token]
      const style = this.styles[slice.tokens[2 * token + 1]] ?? ''
      const piece = escapeHtml(text.slice(at, at + length))
      at += length
      html += style ? `<span style="${style}">${piece}</span>` : piece
    }
    return at === text.length ? html : undefined
  }
}
