// Real-window test of the file preview in the shell's own engine (WebKitGTK): every file
// of the demo tree, and text in other encodings, opens in the preview from the file-name search view with no
// uncaught page error and with its content drawn, and the WebM video plays. The stand-in service serves a copy
// of the demo tree with the encodings' files beside it.
//
//   node preview_test.mjs <path-to-quillmere> <path-to-quillmere-devservice> [file name ...]
// Further arguments limit the run to those files of the demo tree.

import assert from 'node:assert/strict'
import { cpSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { ENCODING_FILES, writeEncodingFiles } from '../../../ui/e2e/support/encodingFixtures.mjs'
import { Client, check, configuredFolder, login, openLoggedIn, root, runWindowTest, startService, waitFor } from './session.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: preview_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const demoTree = fileURLToPath(new URL('../../../devservice/demo-tree', import.meta.url))
const PASSWORD = 'pw'

/** What each file of the demo tree must show, tested in the page. */
const DRAWN = {
  text: (text) => `document.querySelector('.file-preview__text')?.textContent.includes(${JSON.stringify(text)})`,
  code: () => `document.querySelectorAll('.file-preview__code span[style*="color"]').length > 3`,
  markdown: (tag) => `!!document.querySelector('.file-preview .markdown-body ${tag}')`,
  html: () => `!!document.querySelector('.file-preview .html-body h1')`,
  image: () => `(document.querySelector('.file-preview img')?.naturalWidth ?? 0) > 0`,
  words: (text) => `document.querySelector('.file-preview__body')?.innerText.includes(${JSON.stringify(text)})`,
  cells: (text) => `[...document.querySelectorAll('.file-preview .sheet-view__cell')].some((c) => c.textContent === ${JSON.stringify(text)})`,
  pdf: () => `(() => {
    const c = document.querySelector('.file-preview canvas.pdf-page')
    if (!c || !c.width) return false
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
    for (let i = 0; i < d.length; i += 4) if (d[i + 3] > 0 && d[i] < 128) return true
    return false
  })()`,
  metadata: () => `(document.querySelector('.file-preview video')?.readyState ?? 0) >= 1`,
  plays: () => `(document.querySelector('.file-preview video')?.currentTime ?? 0) > 0.3`,
  error: () => `!!document.querySelector('.file-preview__error')`,
  unsupported: () => `!!document.querySelector('.file-preview__unsupported')`,
  /** A file of the encodings' table: its text with its encoding note, or the not-a-text panel. */
  encoded: (name) => {
    const file = ENCODING_FILES.find((f) => f.name === name)
    if (file.notText) return `document.querySelector('.file-preview__unsupported')?.textContent.includes('Not a text file')`
    return `document.querySelector('.file-preview__text')?.textContent.includes(${JSON.stringify(file.shows)}) &&
      document.querySelector('.file-preview__encoding')?.textContent === ${JSON.stringify(`Encoding: ${file.note}`)}`
  },
}

const FILES = [
  ['README.md', DRAWN.markdown('h1')],
  ['todo.txt', DRAWN.text('water the plants')],
  ['meeting-2024-03.txt', DRAWN.text('quick brown fox')],
  ['café résumé.txt', DRAWN.text('Crème brûlée')],
  ['hello.py', DRAWN.code()],
  ['main.cpp', DRAWN.code()],
  ['app.js', DRAWN.code()],
  ['style.css', DRAWN.code()],
  ['config.json', DRAWN.code()],
  ['index.html', DRAWN.html()],
  ['design.md', DRAWN.markdown('h2')],
  ['sunset.png', DRAWN.image()],
  ['checker.bmp', DRAWN.image()],
  ['logo.svg', DRAWN.image()],
  ['letter.docx', DRAWN.words('Thank you for the quarterly report.')],
  ['budget.xlsx', DRAWN.cells('Servers')],
  ['sales.csv', DRAWN.cells('north')],
  ['slides.pptx', DRAWN.words('Quillmere demo')],
  ['report.pdf', DRAWN.pdf()],
  ['tone-a440.wav', DRAWN.metadata()],
  ['moving-bar.webm', DRAWN.plays()],
  // The engine cannot play raw AVI: the error panel with Download is its content.
  ['moving-bar.avi', DRAWN.error()],
  ['old-notes.zip', DRAWN.unsupported()],
  // Not of the demo tree: written beside it from the encodings' table of the browser suite.
  ...['enc-utf16le.log', 'enc-latin1.txt', 'enc-binary.txt'].map((name) => [name, DRAWN.encoded(name)]),
]

/** The stand-in service over a copy of the demo tree; resolves to its base address. */
async function startDemoService() {
  const tree = join(root, 'demo-tree')
  cpSync(demoTree, tree, { recursive: true })
  writeEncodingFiles(join(tree, 'encodings'))
  return (await startService(devservice, tree, PASSWORD)).baseUrl
}

/** Searches for the file's name and opens the preview from its row menu. */
async function openPreview(page, name) {
  await page.evaluate(() => {
    const input = document.querySelector('.search-input input')
    input.focus()
    input.select()
  })
  await page.keyboard.type(name)
  // The rows are rewritten in place while the search follows the typing: take the box of the row once it
  // shows this name and the total has settled on one row.
  const box = await waitFor(`the row of ${name}`, () =>
    page.evaluate((n) => {
      const rows = [...document.querySelectorAll('.result-table__row')].filter((r) =>
        r.querySelector('[data-column="name"]')?.textContent.trim() === n)
      if (rows.length !== 1 || document.querySelector('.result-table[aria-busy="true"]')) return null
      const rect = rows[0].getBoundingClientRect()
      return rect.height > 0 ? { x: rect.x, y: rect.y, height: rect.height } : null
    }, name),
  30000)
  await page.mouse.click(box.x + 40, box.y + box.height / 2, { button: 'right' })
  await page.waitForSelector('.row-context-menu [data-entry="preview"]', { visible: true })
  await page.click('.row-context-menu [data-entry="preview"]')
  await page.waitForSelector('.file-preview', { visible: true })
}

async function everyKindOpens() {
  const cwd = configuredFolder('preview', [])
  const baseUrl = await startDemoService()
  const client = new Client('preview', { cwd })
  await client.start()
  const { page } = client
  try {
    await check('a logged-in interface on "/search"', async () => {
      await openLoggedIn(page, baseUrl, await login(baseUrl, PASSWORD))
      await page.waitForSelector('.search-input input', { timeout: 60000 })
    })
    const only = process.argv.slice(4)
    for (const [name, drawn] of FILES.filter(([n]) => only.length === 0 || only.includes(n))) {
      await check(`${name} opens in the preview with its content drawn and no page error`, async () => {
        const before = client.pageErrors().length
        await openPreview(page, name)
        await waitFor(`the content of ${name}`, () => page.evaluate(drawn), 45000)
        assert.equal(
          await page.evaluate(() => document.querySelector('.file-preview__title')?.textContent),
          `Preview: ${name}`,
        )
        await page.keyboard.press('Escape')
        await page.waitForSelector('.file-preview', { hidden: true })
        assert.deepEqual(client.pageErrors().slice(before), [])
      })
    }
  } finally {
    await client.close()
  }
}

await runWindowTest([everyKindOpens])
