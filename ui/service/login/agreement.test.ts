// The agreement cleaner, run where it runs in the product: in Chromium. DOMPurify needs a real DOM (it does not
// support happy-dom, whose results differ), so the module is bundled as it ships and loaded into a blank page.
import { fileURLToPath } from 'node:url'
import { chromium, type Browser, type Page } from 'playwright-core'
import { build, type Rolldown } from 'vite'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'

let browser: Browser
let page: Page

beforeAll(async () => {
  const output = (await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: false,
      lib: { entry: fileURLToPath(new URL('./agreement.ts', import.meta.url)), formats: ['iife'], name: 'agreement' },
    },
  })) as Rolldown.RolldownOutput[]
  const code = output[0].output[0].code
  browser = await chromium.launch({
    executablePath: process.env.QUILLMERE_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu'],
  })
  page = await browser.newPage()
  await page.setContent('<!doctype html><html><body></body></html>')
  await page.addScriptTag({ content: code })
}, 60_000)

afterAll(async () => {
  await browser?.close()
})

const clean = (html: string) =>
  page.evaluate(
    (dirty) =>
      (window as unknown as { agreement: { sanitizeAgreement(h: string): string } }).agreement.sanitizeAgreement(dirty),
    html,
  )

describe('the agreement cleaner', () => {
  it.each([
    [
      'a fixed, full-window cover',
      '<div style="position:fixed;inset:0;z-index:99999;background:#fff">Read me</div>',
      '<div>Read me</div>',
    ],
    [
      'a huge box pulled over the page',
      '<p style="width:100000px;height:100000px;margin-top:-5000px">Terms</p>',
      '<p>Terms</p>',
    ],
    ['a transform out of the box', '<span style="transform:translateY(600px)">x</span>', '<span>x</span>'],
    ['an overlay class of the interface', '<div class="el-overlay">Cover</div>', '<div>Cover</div>'],
    ['a style sheet', '<style>.el-dialog__footer{display:none}</style><p>Terms</p>', '<p>Terms</p>'],
  ])('drops what would cover the dialog: %s', async (_name, html, expected) => {
    expect(await clean(html)).toBe(expected)
  })

  it('keeps formatted text, and links open as new browsing targets', async () => {
    const html =
      '<h3>Terms</h3><p>Read <b>all</b> of <i>this</i>:</p><ul><li>one</li></ul><a href="https://example.org/t">more</a>'
    expect(await clean(html)).toBe(
      '<h3>Terms</h3><p>Read <b>all</b> of <i>this</i>:</p><ul><li>one</li></ul>' +
        '<a href="https://example.org/t" target="_blank" rel="noopener noreferrer">more</a>',
    )
  })

  it('removes scripts, event handlers and script addresses', async () => {
    const html =
      '<p>Terms</p><script>alert(1)</script><img src="x" onerror="alert(2)"><a href="javascript:alert(3)">x</a>'
    expect(await clean(html)).toBe('<p>Terms</p><img src="x"><a>x</a>')
  })
})
