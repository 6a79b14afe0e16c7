// DOMPurify needs a faithful DOM parser: happy-dom loses text before the first element of a fragment.
// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest'
import { RowsRenderer, type RowCell } from './rowsRenderer'

let body: HTMLElement
let renderer: RowsRenderer
beforeEach(() => {
  body = document.createElement('div')
  renderer = new RowsRenderer(body)
})

describe('markup cells (snippets)', () => {
  const SNIPPET = [{ key: 'snippet', width: 300 }]
  const snippet = (html: string): RowCell[] => [{ text: html, icon: null, markup: true }]
  const cell = () => body.children[0].children[0] as HTMLElement

  it.each([
    ['plain emphasis', 'a <b>match</b> here', 'a match here', ['B']],
    ['script element', 'x<script>window.hit=1</script><b>y</b>', 'xy', ['B']],
    ['event attribute', '<b onclick="hit()">m</b><img src=x onerror="hit()">', 'm', ['B']],
    ['link', '<a href="javascript:hit()">go</a> <em>m</em>', 'go m', ['EM']],
    [
      'style and frame',
      '<style>*{display:none}</style><iframe src="//evil"></iframe><mark style="position:fixed">m</mark>',
      'm',
      ['MARK'],
    ],
    ['form and svg', '<form action="//evil"><input value=v></form><svg><a href="x">s</a></svg>t', 't', []],
  ])('%s: keeps the text and inline emphasis only', (_name, html, text, tags) => {
    renderer.render([snippet(html)], SNIPPET, -1)
    expect(cell().textContent).toBe(text)
    const elements = [...cell().querySelectorAll('.result-table__markup *')]
    expect(elements.map((el) => el.tagName)).toEqual(tags)
    expect(elements.every((el) => el.attributes.length === 0)).toBe(true)
  })

  it('switches between markup and plain text in place', () => {
    renderer.render([snippet('<b>a</b>')], SNIPPET, -1)
    renderer.render([[{ text: '<b>plain</b>', icon: null }]], SNIPPET, -1)
    expect(cell().textContent).toBe('<b>plain</b>')
    expect(cell().querySelector('b')).toBeNull()
    renderer.render([snippet('<i>c</i>')], SNIPPET, -1)
    expect(cell().innerHTML).toContain('<i>c</i>')
  })
})
