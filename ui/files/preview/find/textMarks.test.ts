// @vitest-environment happy-dom
import { afterEach, describe, expect, test } from 'vitest'
import { HitList } from './hitSearch'
import { CURRENT_HIGHLIGHT, HIT_HIGHLIGHT, TextIndex, TextMarker } from './textMarks'

/** A stand-in of the CSS Custom Highlight API: named sets of ranges. */
class FakeHighlight extends Set<Range> {
  priority = 0
}
function installHighlights() {
  const registry = new Map<string, FakeHighlight>()
  Object.defineProperty(globalThis, 'Highlight', { value: FakeHighlight, configurable: true, writable: true })
  Object.defineProperty(globalThis, 'CSS', { value: { highlights: registry }, configurable: true, writable: true })
  return registry
}
const engineCss = globalThis.CSS
afterEach(() => {
  delete (globalThis as { Highlight?: unknown }).Highlight
  Object.defineProperty(globalThis, 'CSS', { value: engineCss, configurable: true, writable: true })
})

function hitsOf(text: string, word: string): HitList {
  const list = new HitList()
  for (let at = text.toLowerCase().indexOf(word); at >= 0; at = text.toLowerCase().indexOf(word, at + 1))
    list.add(Uint32Array.of(at), Uint32Array.of(at + word.length))
  return list
}

function documentWith(html: string): HTMLElement {
  const root = document.createElement('div')
  // The fixture's own markup, written here; marking itself never parses any.
  root.innerHTML = html
  document.body.replaceChildren(root)
  return root
}

const FIXTURE = '<p>One <b>quar</b>terly, two Quarterly.</p><p>&lt;script&gt;quarterly&lt;/script&gt;</p>'

describe('marks as <mark> elements', () => {
  test('every hit is marked, one split by markup in two pieces; the text stays the same and inert', () => {
    const root = documentWith(FIXTURE)
    const index = new TextIndex(root)
    const hits = hitsOf(index.text, 'quarterly')
    expect(hits.count).toBe(3)
    const marker = new TextMarker(index, hits, false)
    for (let hit = 0; hit < hits.count; hit++) marker.mark(hit)
    marker.setCurrent(1)
    expect([...root.querySelectorAll('mark')].map((m) => m.textContent)).toEqual([
      'quar',
      'terly',
      'Quarterly',
      'quarterly',
    ])
    expect(root.querySelector('mark.preview-find-current')?.textContent).toBe('Quarterly')
    expect(root.textContent).toBe(index.text)
    expect(root.querySelector('script')).toBeNull()
    // Stepping moves the current mark only.
    marker.setCurrent(0)
    expect([...root.querySelectorAll('mark.preview-find-current')].map((m) => m.textContent)).toEqual(['quar', 'terly'])
    marker.clear()
    expect(root.querySelector('mark')).toBeNull()
    expect(root.innerHTML).toBe(FIXTURE)
  })

  test('marking hits one by one in any order, the later ones in a node already marked, marks each once', () => {
    const root = documentWith('<p>ab ab ab ab</p>')
    const index = new TextIndex(root)
    const hits = hitsOf(index.text, 'ab')
    const marker = new TextMarker(index, hits, false)
    marker.setCurrent(2)
    marker.mark(3)
    marker.mark(0)
    marker.mark(1)
    expect(root.innerHTML).toBe(
      '<p><mark class="preview-find-hit">ab</mark> <mark class="preview-find-hit">ab</mark> ' +
        '<mark class="preview-find-hit preview-find-current">ab</mark> <mark class="preview-find-hit">ab</mark></p>',
    )
  })
})

describe('marks as highlights', () => {
  test('the document is left as it is; each hit is ranges in the hit highlight, the current one also in its own', () => {
    const registry = installHighlights()
    const root = documentWith(FIXTURE)
    const before = root.innerHTML
    const index = new TextIndex(root)
    const hits = hitsOf(index.text, 'quarterly')
    const marker = new TextMarker(index, hits)
    for (let hit = 0; hit < hits.count; hit++) marker.mark(hit)
    marker.setCurrent(0)
    expect(root.innerHTML).toBe(before)
    expect([...registry.get(HIT_HIGHLIGHT)!].map((r) => r.toString())).toEqual([
      'quar',
      'terly',
      'Quarterly',
      'quarterly',
    ])
    expect([...registry.get(CURRENT_HIGHLIGHT)!].map((r) => r.toString())).toEqual(['quar', 'terly'])
    marker.setCurrent(2)
    expect([...registry.get(CURRENT_HIGHLIGHT)!].map((r) => r.toString())).toEqual(['quarterly'])
    marker.clear()
    expect([registry.get(HIT_HIGHLIGHT)!.size, registry.get(CURRENT_HIGHLIGHT)!.size]).toEqual([0, 0])
  })

  test('a row indexed from its offset in the whole text marks the hits of that text', () => {
    installHighlights()
    const row = documentWith('<span style="color:#f00">let</span> total = quarterly')
    const hits = new HitList()
    hits.add(Uint32Array.of(2, 1012), Uint32Array.of(5, 1021))
    const marker = new TextMarker(new TextIndex(row, 1000), hits)
    expect(marker.mark(0)?.ranges ?? []).toEqual([])
    expect(marker.mark(1)?.ranges.map((r) => r.toString())).toEqual(['quarterly'])
  })
})
