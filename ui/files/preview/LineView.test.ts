// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { shallowRef } from 'vue'
import { ColouredLines, encodeSlice, StyleTable } from './colouredLines'
import LineView from './LineView.vue'
import { MAX_ROW_CHARS, TextRows } from './textRows'

const VIEW_HEIGHT = 400 // 20 rows of 20 px

let wrapper: VueWrapper | undefined
beforeEach(() => {
  // The test DOM lays nothing out: the view is given its height.
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('line-view') ? VIEW_HEIGHT : 0
  })
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  vi.restoreAllMocks()
})

const text = (count: number) => Array.from({ length: count }, (_, i) => `line ${i} <b>`).join('\n')

const revision = shallowRef(0)

function render(rows: TextRows, colours?: ColouredLines) {
  revision.value = 0
  wrapper = mount(LineView, { props: { rows, colours, revision }, attachTo: document.body })
  return wrapper
}

const drawn = (w: VueWrapper) => [...(w.element as HTMLElement).querySelectorAll<HTMLElement>('.line-view__row')]
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve))

/** Rows or colours were added: the view draws them in its next frame. */
async function changed() {
  revision.value++
  await frame()
  await frame()
}

/** Colours for lines: each given line one token in the colour given. */
function colourSlice(lines: [string, string][], table = new StyleTable()) {
  return encodeSlice(
    lines.map(([content, color]) => (content ? [{ content, color }] : [])),
    table,
  )
}

async function scrollTo(w: VueWrapper, top: number) {
  w.element.scrollTop = top
  w.element.dispatchEvent(new Event('scroll'))
  await frame()
  await frame()
}

describe('line view', () => {
  it('draws only the rows near the view, as text, over the full height', () => {
    const w = render(new TextRows(text(10000)))
    const rows = drawn(w)
    expect(rows.length).toBe(20 + 30)
    expect(rows[0].textContent).toBe('line 0 <b>')
    expect(rows[0].querySelector('b')).toBeNull()
    expect((w.element.querySelector('.line-view__content') as HTMLElement).style.height).toBe('200000px')
  })

  it('draws the rows of a scrolled-to place and keeps the elements of rows still in view', async () => {
    const w = render(new TextRows(text(10000)))
    await scrollTo(w, 5000 * 20)
    let rows = drawn(w)
    expect(rows.map((r) => r.textContent)).toEqual(Array.from({ length: 80 }, (_, i) => `line ${4970 + i} <b>`))
    const row5000 = rows[30]
    await scrollTo(w, 5010 * 20)
    rows = drawn(w)
    expect(rows[0].textContent).toBe('line 4980 <b>')
    expect(rows[20]).toBe(row5000)
    expect(rows.length).toBe(80)
  })

  it("shows a line's colours when they arrive, never on a piece of a long line, and drops them for a new colouring", async () => {
    const long = 'x'.repeat(MAX_ROW_CHARS + 1)
    const rows = new TextRows(`a<\nb\n${long}\nc`)
    const colours = new ColouredLines()
    const table = new StyleTable()
    colours.add(colourSlice([['a<', '#ff0000']], table))
    const w = render(rows, colours)
    expect(drawn(w).map((r) => r.innerHTML)).toEqual([
      '<span style="color:#ff0000">a&lt;</span>',
      'b',
      'x'.repeat(MAX_ROW_CHARS),
      'x',
      'c',
    ])
    colours.add(
      colourSlice(
        [
          ['b', '#00ff00'],
          [long, '#00ff00'],
          ['c', '#0000ff'],
        ],
        table,
      ),
    )
    await changed()
    expect(drawn(w).map((r) => r.innerHTML)).toEqual([
      '<span style="color:#ff0000">a&lt;</span>',
      '<span style="color:#00ff00">b</span>',
      'x'.repeat(MAX_ROW_CHARS),
      'x',
      '<span style="color:#0000ff">c</span>',
    ])
    const recoloured = new ColouredLines()
    recoloured.add(colourSlice([['a<', '#111111']]))
    await w.setProps({ colours: recoloured })
    await frame()
    expect(drawn(w).map((r) => r.innerHTML)).toEqual([
      '<span style="color:#111111">a&lt;</span>',
      'b',
      'x'.repeat(MAX_ROW_CHARS),
      'x',
      'c',
    ])
  })

  it('adds rows while the text arrives, and draws a new text anew', async () => {
    const rows = new TextRows()
    rows.append('one\ntw')
    const w = render(rows)
    expect(drawn(w).map((r) => r.textContent)).toEqual(['one'])
    const first = drawn(w)[0]
    rows.append('o\nthree', true)
    await changed()
    expect(drawn(w).map((r) => r.textContent)).toEqual(['one', 'two', 'three'])
    expect(drawn(w)[0]).toBe(first)
    await scrollTo(w, 40)
    await w.setProps({ rows: new TextRows('other') })
    await frame()
    expect(drawn(w).map((r) => r.textContent)).toEqual(['other'])
    expect(w.element.scrollTop).toBe(0)
  })
})
