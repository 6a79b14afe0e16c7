import { describe, expect, test } from 'vitest'
import { HitList } from './hitSearch'
import { cellAt, cellPieces, cellStart, sheetText } from './sheetText'
import { scrollTopOfRow, rowWindow } from '../rowWindow'

const ROWS = [
  ['Item', 'Q1', 'Q2'],
  ['Servers', '1200', ''],
  ['', 'Travel costs', 'travel'],
]

describe("a sheet's text", () => {
  const sheet = sheetText(ROWS)

  test('every cell at its place, so an offset names its cell and back', () => {
    for (let row = 0; row < ROWS.length; row++)
      for (let column = 0; column < ROWS[row].length; column++) {
        const start = cellStart(sheet, ROWS, row, column)
        expect(sheet.text.slice(start, start + ROWS[row][column].length)).toBe(ROWS[row][column])
        if (ROWS[row][column]) expect(cellAt(sheet, ROWS, start)).toEqual([row, column])
      }
  })

  test("a cell's text cut around its hits", () => {
    const at = sheet.text.toLowerCase().indexOf('travel')
    const hits = new HitList()
    hits.add(Uint32Array.of(at), Uint32Array.of(at + 6))
    expect(cellPieces('Travel costs', cellStart(sheet, ROWS, 2, 1), hits)).toEqual([
      { text: 'Travel', hit: 0 },
      { text: ' costs', hit: -1 },
    ])
    expect(cellPieces('travel', cellStart(sheet, ROWS, 2, 2), hits)).toEqual([{ text: 'travel', hit: -1 }])
    expect(cellPieces('', 0, hits)).toEqual([{ text: '', hit: -1 }])
  })
})

describe('the scroll position of a row', () => {
  test.each([
    ['a short text', 100],
    ['a text taller than the content may be', 1_000_000],
  ])('%s: the row is drawn in the middle of the view', (_, count) => {
    for (const row of [0, 37, Math.floor(count / 2), count - 1]) {
      const top = scrollTopOfRow(row, 600, count)
      const shown = rowWindow(top, 600, count, { overscan: 0 })
      expect(row).toBeGreaterThanOrEqual(shown.first)
      expect(row).toBeLessThan(shown.end)
    }
  })
})
