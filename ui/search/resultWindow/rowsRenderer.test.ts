// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest'
import { RowsRenderer, type RowCell } from './rowsRenderer'

const KEYS = [
  { key: 'name', width: 300 },
  { key: 'size', width: 100 },
]
const PATH_ONLY = [{ key: 'path', width: 600 }]
const row = (name: string, size: string, icon: RowCell['icon'] = null): RowCell[] => [
  { text: name, icon },
  { text: size, icon: null },
]

let body: HTMLElement
let renderer: RowsRenderer
beforeEach(() => {
  body = document.createElement('div')
  renderer = new RowsRenderer(body)
})

const texts = () => [...body.children].map((r) => [...r.children].map((c) => c.textContent))
const current = () => [...body.children].findIndex((r) => r.classList.contains('is-current'))

describe('rows renderer', () => {
  it('writes one row per result with a cell per column, names and paths as text', () => {
    renderer.render([row('<b>x</b>.txt', '1 KB'), row('b', '2 KB')], KEYS, -1)
    expect(texts()).toEqual([
      ['<b>x</b>.txt', '1 KB'],
      ['b', '2 KB'],
    ])
    expect(body.querySelector('b')).toBeNull()
    const cell = body.children[0].children[1] as HTMLElement
    expect(cell.dataset.column).toBe('size')
    expect(cell.className).toBe('result-table__cell')
    expect(cell.style.flex).toBe('100 0 100px')
    expect(body.children[1].getAttribute('role')).toBe('row')
  })

  it('shows direction controls in names, paths and snippets as marks, so no text is reordered', () => {
    renderer.render(
      [
        row('invoice\u202Efdp.exe', '1 KB'),
        [
          { text: '<b>a\u2067b</b>\u200F', icon: null, markup: true },
          { text: '', icon: null },
        ],
      ],
      KEYS,
      -1,
    )
    expect(texts()[0][0]).toBe('invoice⟨RLO⟩fdp.exe')
    expect(texts()[1][0]).toBe('a⟨RLI⟩b⟨RLM⟩')
    expect(body.textContent).not.toMatch(/[\u200E\u200F\u202A-\u202E\u2066-\u2069]/)
  })

  it('reuses the rows already there: fewer results drop the last rows, more append, texts change in place', () => {
    renderer.render([row('a', '1'), row('b', '2'), row('c', '3')], KEYS, -1)
    const first = body.children[0]
    renderer.render([row('d', '4')], KEYS, -1)
    expect(texts()).toEqual([['d', '4']])
    expect(body.children[0]).toBe(first)
    renderer.render([row('e', '5'), row('f', '6')], KEYS, -1)
    expect(texts()).toEqual([
      ['e', '5'],
      ['f', '6'],
    ])
    renderer.render([], KEYS, -1)
    expect(body.children).toHaveLength(0)
  })

  it('leaves a row alone when its cells are the ones shown', () => {
    const same = row('a', '1')
    renderer.render([same], KEYS, -1)
    body.children[0].children[0].lastChild!.textContent = 'touched by someone else'
    renderer.render([same], KEYS, -1)
    expect(texts()[0][0]).toBe('touched by someone else')
    renderer.render([row('a', '1')], KEYS, -1)
    expect(texts()[0][0]).toBe('a')
  })

  it.each([
    [-1, [0, 2, -1]],
    [1, [0, 2, -1]],
  ])('moves the highlight (starting from %i) and drops it when the row goes away', (start, moves) => {
    const rows = [row('a', '1'), row('b', '2'), row('c', '3')]
    renderer.render(rows, KEYS, start)
    expect(current()).toBe(start)
    for (const index of moves) {
      renderer.render(rows, KEYS, index)
      expect(current()).toBe(index)
      expect(body.querySelectorAll('.is-current').length).toBe(index < 0 ? 0 : 1)
    }
    renderer.render(rows, KEYS, 2)
    renderer.render(rows.slice(0, 1), KEYS, 2) // the highlighted row is gone
    expect(body.querySelectorAll('.is-current')).toHaveLength(0)
    renderer.render(rows, KEYS, 2)
    expect(current()).toBe(2)
  })

  it('turns a glyph into an image and back, and removes the symbol', () => {
    renderer.render([row('a', '1', { glyph: 'folder' })], KEYS, -1)
    const cell = body.children[0].children[0]
    expect(cell.querySelector('span')?.className).toBe('result-table__glyph is-folder')
    renderer.render([row('a', '1', { glyph: 'file' })], KEYS, -1)
    expect(cell.querySelector('span')?.className).toBe('result-table__glyph is-file')
    renderer.render([row('a', '1', { src: 'blob:icon-1' })], KEYS, -1)
    expect(cell.querySelector('span')).toBeNull()
    expect(cell.querySelector('img.result-table__icon')?.getAttribute('src')).toBe('blob:icon-1')
    expect(cell.firstChild).toBe(cell.querySelector('img')) // the symbol stands before the text
    renderer.render([row('a', '1', { src: 'blob:icon-2' })], KEYS, -1)
    expect(cell.querySelectorAll('img')).toHaveLength(1)
    expect(cell.querySelector('img')?.getAttribute('src')).toBe('blob:icon-2')
    renderer.render([row('a', '1')], KEYS, -1)
    expect(cell.children).toHaveLength(0)
    expect(cell.textContent).toBe('a')
  })

  describe('rows near the screen', () => {
    const live = () => [...body.children].flatMap((r, i) => (r.classList.contains('is-live') ? [i] : []))
    const many = (n: number, tag = '') => Array.from({ length: n }, (_, i) => row(`${tag}${i}`, String(i)))

    it.each([
      ['a range inside the rows', [2, 5], [2, 3, 4, 5]],
      ['a range starting above the first row', [-3, 1], [0, 1]],
      ['a range running past the last row', [8, 20], [8, 9]],
      ['a range below the rows', [12, 20], []],
      ['an empty range', [0, -1], []],
    ])('marks %s', (_, [first, last], expected) => {
      renderer.render(many(10), KEYS, -1)
      renderer.setLiveRange(3, 9) // a range before, so that the move also takes marks away
      renderer.setLiveRange(first, last)
      expect(live()).toEqual(expected)
    })

    it('keeps the range across pages: fewer rows, more rows, other columns', () => {
      renderer.render(many(10), KEYS, -1)
      renderer.setLiveRange(6, 12)
      renderer.render(many(4, 'b'), KEYS, -1)
      expect(live()).toEqual([])
      renderer.render(many(8, 'c'), KEYS, -1)
      expect(live()).toEqual([6, 7])
      renderer.render(many(8, 'd'), KEYS, 7)
      expect(live()).toEqual([6, 7])
      expect(current()).toBe(7)
      renderer.render([[{ text: 'only', icon: null }], [{ text: 'two', icon: null }]], PATH_ONLY, -1)
      renderer.setLiveRange(1, 1)
      expect(live()).toEqual([1])
    })
  })

  it('rebuilds the rows when the columns or their widths change', () => {
    renderer.render([row('a', '1')], KEYS, 0)
    renderer.render([[{ text: 'only', icon: null }]], PATH_ONLY, -1)
    expect(texts()).toEqual([['only']])
    const cell = () => body.children[0].children[0] as HTMLElement
    expect(cell().dataset.column).toBe('path')
    expect(cell().style.flex).toBe('600 0 600px')
    renderer.render([[{ text: 'only', icon: null }]], [{ key: 'path', width: 250 }], -1)
    expect(cell().style.flex).toBe('250 0 250px')
  })

  it('finds the row of an event target inside it, and nothing outside the rows', () => {
    renderer.render([row('a', '1', { glyph: 'file' }), row('b', '2')], KEYS, -1)
    expect(renderer.indexOf(body.children[1].children[1])).toBe(1)
    expect(renderer.indexOf(body.children[0].querySelector('span'))).toBe(0)
    expect(renderer.indexOf(body)).toBe(-1)
    expect(renderer.indexOf(null)).toBe(-1)
    const elsewhere = document.createElement('div')
    elsewhere.className = 'result-table__row'
    expect(renderer.indexOf(elsewhere)).toBe(-1)
  })
})
