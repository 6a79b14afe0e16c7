import { describe, expect, it } from 'vitest'
import { rowWindow } from './rowWindow'
import { MAX_ROW_CHARS, TextRows } from './textRows'

const rowsOf = (rows: TextRows) => Array.from({ length: rows.count }, (_, i) => rows.rowText(i))
const x = (n: number) => 'x'.repeat(n)

/** Feeds the text in parts cut at `cuts` (offsets), the last part marked last. */
function inParts(text: string, cuts: number[]): TextRows {
  const rows = new TextRows()
  let from = 0
  for (const cut of cuts) {
    rows.append(text.slice(from, cut))
    from = cut
  }
  rows.append(text.slice(from), true)
  return rows
}

describe('text rows', () => {
  const cases: [string, string, string[]][] = [
    ['empty', '', []],
    ['one line', 'a', ['a']],
    ['a final newline adds no row', 'a\n', ['a']],
    ['empty lines', '\n\n', ['', '']],
    ['CRLF', 'a\r\nb\r\n', ['a', 'b']],
    ['a line of the longest row', x(MAX_ROW_CHARS), [x(MAX_ROW_CHARS)]],
    [
      'a longer line goes on in the next rows',
      x(2 * MAX_ROW_CHARS + 1) + '\nz',
      [x(MAX_ROW_CHARS), x(MAX_ROW_CHARS), 'x', 'z'],
    ],
    ['a CR does not make a long line longer', x(MAX_ROW_CHARS) + '\r\nz', [x(MAX_ROW_CHARS), 'z']],
    ['a surrogate pair is not cut', x(MAX_ROW_CHARS - 1) + '😀y', [x(MAX_ROW_CHARS - 1), '😀y']],
  ]

  it.each(cases)('%s', (_name, text, expected) => {
    const rows = new TextRows(text)
    expect(rowsOf(rows)).toEqual(expected)
    expect(rows.complete).toBe(true)
    expect(rows.widestRow).toBe(Math.max(0, ...expected.map((row) => row.length)))
  })

  it.each(cases)('%s, arriving in parts, gives the same rows', (_name, text, expected) => {
    const cutSets = [
      [],
      [1],
      [text.length >> 1],
      [1, 2, 3],
      Array.from({ length: 9 }, (_, i) => Math.floor((text.length * (i + 1)) / 10)),
    ]
    for (const cuts of cutSets) {
      const rows = inParts(
        text,
        cuts.filter((cut) => cut <= text.length),
      )
      expect(rowsOf(rows)).toEqual(expected)
      expect(rows.text).toBe(text)
    }
  })

  it("knows each row's line and whether it holds all of it", () => {
    const rows = new TextRows(`ab\n${x(MAX_ROW_CHARS + 1)}\nc`)
    expect([0, 1, 2, 3].map((i) => rows.lineOfRow(i))).toEqual([0, 1, 1, 2])
    expect([0, 1, 2, 3].map((i) => rows.holdsWholeLine(i))).toEqual([true, false, false, true])
  })

  it('while the text arrives, an open line has no row and a long one only its full pieces', () => {
    const rows = new TextRows()
    rows.append('first\nsec')
    expect(rowsOf(rows)).toEqual(['first'])
    expect(rows.holdsWholeLine(0)).toBe(true)
    rows.append(`ond\n${x(MAX_ROW_CHARS + 5)}`)
    expect(rowsOf(rows)).toEqual(['first', 'second', x(MAX_ROW_CHARS)])
    expect(rows.holdsWholeLine(2)).toBe(false)
    rows.append('', true)
    expect(rowsOf(rows)).toEqual(['first', 'second', x(MAX_ROW_CHARS), x(5)])
    expect(() => rows.append('more')).toThrow()
  })

  it('indexes tens of thousands of rows', () => {
    const lines = Array.from({ length: 50000 }, (_, i) => `line ${i}`)
    const rows = new TextRows(lines.join('\n'))
    expect(rows.count).toBe(50000)
    expect([rows.rowText(0), rows.rowText(31337), rows.rowText(49999)]).toEqual(['line 0', 'line 31337', 'line 49999'])
  })
})

describe('row window', () => {
  const options = { rowHeight: 20, overscan: 30, maxHeight: 1_000_000 }

  it.each([
    ['at the top', 0, 400, 1000, { first: 0, end: 50, top: 0, height: 20000 }],
    ['in the middle', 10000, 400, 1000, { first: 470, end: 550, top: 9400, height: 20000 }],
    ['scrolled past the end', 99999, 400, 1000, { first: 950, end: 1000, top: 19000, height: 20000 }],
    ['fewer rows than fit', 0, 400, 5, { first: 0, end: 5, top: 0, height: 100 }],
    ['no rows', 0, 400, 0, { first: 0, end: 0, top: 0, height: 0 }],
  ])('%s', (_name, scrollTop, view, count, expected) => {
    expect(rowWindow(scrollTop, view, count, options)).toEqual(expected)
  })

  it('a text taller than the engine allows scrolls over a scaled height and still reaches every row', () => {
    const count = 2_000_000
    const view = 500
    for (const fraction of [0, 0.25, 0.5, 1]) {
      const height = options.maxHeight
      const scrollTop = fraction * (height - view)
      const w = rowWindow(scrollTop, view, count, options)
      expect(w.height).toBe(height)
      expect(w.end - w.first).toBeLessThanOrEqual(Math.ceil(view / 20) + 2 * 30 + 1)
      // The row at the view's top edge is the row that fraction of the text down.
      const topRow = w.first + (scrollTop - w.top) / 20
      expect(topRow).toBeCloseTo(fraction * (count - view / 20), 6)
      if (fraction === 1) {
        expect(w.end).toBe(count)
        expect(w.top + (w.end - w.first) * 20).toBeCloseTo(height, 6)
      }
    }
  })
})
