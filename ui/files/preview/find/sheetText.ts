// A sheet's cells as one text for the find: each cell's text and a tab after it, each row ending in a newline,
// so a hit's offset names its row and cell, and a cell's hits can be drawn as marks.
import type { HitOffsets } from './textMarks'

export interface SheetText {
  text: string
  /** Where each row starts in the text. */
  rowStarts: Uint32Array
}

export function sheetText(rows: readonly (readonly string[])[]): SheetText {
  const parts: string[] = []
  const rowStarts = new Uint32Array(rows.length)
  let at = 0
  rows.forEach((cells, index) => {
    rowStarts[index] = at
    const line = cells.map((cell) => `${cell ?? ''}\t`).join('') + '\n'
    parts.push(line)
    at += line.length
  })
  return { text: parts.join(''), rowStarts }
}

/** Where cell `column` of row `row` starts in the text. */
export function cellStart(sheet: SheetText, rows: readonly (readonly string[])[], row: number, column: number): number {
  let at = sheet.rowStarts[row]
  for (let c = 0; c < column; c++) at += (rows[row][c] ?? '').length + 1
  return at
}

/** The row and column of a text offset. */
export function cellAt(sheet: SheetText, rows: readonly (readonly string[])[], offset: number): [number, number] {
  let low = 0
  let high = sheet.rowStarts.length - 1
  while (low < high) {
    const middle = (low + high + 1) >> 1
    if (sheet.rowStarts[middle] <= offset) low = middle
    else high = middle - 1
  }
  let at = sheet.rowStarts[low]
  const cells = rows[low] ?? []
  for (let c = 0; c < cells.length; c++) {
    at += (cells[c] ?? '').length + 1
    if (offset < at) return [low, c]
  }
  return [low, Math.max(0, cells.length - 1)]
}

export interface CellPiece {
  text: string
  /** The hit this piece is part of; -1 for text between hits. */
  hit: number
}

/** A cell's text cut into the pieces between and inside hits. */
export function cellPieces(text: string, start: number, hits: HitOffsets | null | undefined): CellPiece[] {
  if (!hits || hits.count === 0 || !text) return [{ text, hit: -1 }]
  const end = start + text.length
  const pieces: CellPiece[] = []
  let at = 0
  for (let hit = hits.firstEndingAfter(start); hit < hits.count && hits.start(hit) < end; hit++) {
    const from = Math.max(0, hits.start(hit) - start)
    const to = Math.min(text.length, hits.end(hit) - start)
    if (from > at) pieces.push({ text: text.slice(at, from), hit: -1 })
    pieces.push({ text: text.slice(from, to), hit })
    at = to
  }
  if (at < text.length) pieces.push({ text: text.slice(at), hit: -1 })
  return pieces
}
