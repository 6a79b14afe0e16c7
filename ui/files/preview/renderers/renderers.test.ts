// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import { parseCsv } from './csv'
import { disarmLinks } from './documents'
import { ColouredLines, encodeSlice, escapeHtml, StyleTable } from '../colouredLines'
import { sanitizePreviewHtml } from './sanitize'

describe('preview sanitiser', () => {
  it.each([
    ['script', '<p>a</p><script>window.ran = 1</script>', /<script/],
    ['event handler', '<img src="data:image/png;base64,AAAA" onerror="window.ran=1">', /onerror/],
    ['remote picture', '<img src="https://example.com/x.png">', /example\.com/],
    ['relative picture', '<img src="x.png">', /x\.png/],
    ['svg picture', '<img src="data:image/svg+xml;base64,PHN2Zz4=">', /svg\+xml/],
    ['srcset', '<img srcset="https://example.com/a.png 2x">', /example\.com/],
    ['remote style sheet', '<link rel="stylesheet" href="https://example.com/s.css">', /<link|example/],
    ['style element', '<style>@import url(https://example.com/s.css)</style>', /<style|example/],
    ['style with url', '<p style="background:url(https://example.com/b.png)">x</p>', /example\.com/],
    ['font face', '<p style="font-family:x;src:url(https://example.com/f.woff)">x</p>', /example\.com/],
    ['frame', '<iframe src="https://example.com"></iframe>', /iframe|example/],
    [
      'form',
      '<form action="https://example.com"><input name="q"><button>go</button></form>',
      /<form|<input|<button|example/,
    ],
    ['base', '<base href="https://example.com/">', /<base|example/],
    ['meta refresh', '<meta http-equiv="refresh" content="0;url=https://example.com">', /<meta|example/],
    ['link address', '<a href="https://example.com" target="_top">go</a>', /href|_top/],
    ['javascript link', '<a href="javascript:alert(1)">go</a>', /javascript|href/],
    ['object', '<object data="https://example.com/x.swf"></object>', /object|example/],
    ['video', '<video src="https://example.com/v.mp4" poster="https://example.com/p.png"></video>', /video|example/],
    ['svg use', '<svg><use href="https://example.com/s.svg#x"></use></svg>', /example|<use/],
  ])('drops %s', (_name, html, forbidden) => {
    expect(sanitizePreviewHtml(html)).not.toMatch(forbidden)
  })

  it('keeps text, structure, inline pictures and harmless styles', () => {
    const html =
      '<h1 style="color:red">Title</h1><p>Some <em>text</em></p><img src="data:image/png;base64,iVBORw0KGgo=" alt="dot"><a href="x">link text</a>'
    const clean = sanitizePreviewHtml(html)
    expect(clean).toContain('<h1 style="color:red">Title</h1>')
    expect(clean).toContain('<em>text</em>')
    expect(clean).toContain('src="data:image/png;base64,iVBORw0KGgo="')
    expect(clean).toContain('link text')
  })
})

describe('rendered documents', () => {
  it('links keep their text and lose their address', () => {
    const box = document.createElement('div')
    box.innerHTML = '<a href="https://example.com" target="_blank">site</a><map><area href="https://example.com"></map>'
    disarmLinks(box)
    expect(box.innerHTML).not.toMatch(/href|target/)
    expect(box.textContent).toBe('site')
  })

  it.each([
    [
      'a,b\n1,2\n',
      [
        ['a', 'b'],
        ['1', '2'],
      ],
    ],
    [
      'a,b\r\n1,2',
      [
        ['a', 'b'],
        ['1', '2'],
      ],
    ],
    ['"x, y","say ""hi"""\n', [['x, y', 'say "hi"']]],
    ['"two\nlines",z', [['two\nlines', 'z']]],
    ['\uFEFFh1,h2', [['h1', 'h2']]],
    ['a,,c', [['a', '', 'c']]],
    ['', []],
  ])('CSV %j', (text, rows) => {
    expect(parseCsv(text)).toEqual(rows)
  })
})

describe('colouring output', () => {
  it('escapes token text and accepts only plain colours', () => {
    const colours = new ColouredLines()
    colours.add(
      encodeSlice(
        [
          [
            { content: '<b>&', color: '#D73A49' },
            { content: 'x', color: 'red;background:url(x)', fontStyle: 2 },
          ],
          [{ content: '"q"' }],
        ],
        new StyleTable(),
      ),
    )
    expect([colours.html(0, '<b>&x'), colours.html(1, '"q"')]).toEqual([
      '<span style="color:#D73A49">&lt;b&gt;&amp;</span><span style="font-weight:bold">x</span>',
      '&quot;q&quot;',
    ])
    expect(escapeHtml(`<'>`)).toBe('&lt;&#39;&gt;')
  })

  it('finds each line across slices, and gives no HTML for colours that do not fit the line', () => {
    const table = new StyleTable()
    const colours = new ColouredLines()
    const slice = (lines: string[]) =>
      encodeSlice(
        lines.map((content) => (content ? [{ content, color: '#000000' }] : [])),
        table,
      )
    colours.add(slice(['a', '']))
    colours.add(slice(['bb']))
    colours.add(slice(['c', 'd', 'e']))
    expect(colours.lineCount).toBe(6)
    expect(['a', '', 'bb', 'c', 'd', 'e'].map((text, line) => colours.html(line, text))).toEqual([
      '<span style="color:#000000">a</span>',
      '',
      '<span style="color:#000000">bb</span>',
      ...['c', 'd', 'e'].map((t) => `<span style="color:#000000">${t}</span>`),
    ])
    expect([colours.html(2, 'bbb'), colours.html(2, 'b'), colours.html(6, 'f'), colours.html(-1, '')]).toEqual([
      undefined,
      undefined,
      undefined,
      undefined,
    ])
  })
})
