// Real-window test of the find in the preview, in the shell's own engine: a content hit's preview opens at its
// first hit with "hit 1 of N", F3 steps to a hit far below the first screen, which gets the current mark and is
// scrolled into view, and Escape closes a find field before it closes the preview; in a PDF, whose text is laid
// out by pdf.js over each page, the find field's hit on page 12 is reached by stepping. The marks take whichever
// form the engine supports (ranges of the CSS Custom Highlight API, else <mark> elements); the test reads both.
//
//   node preview_find_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { pagesWithWord, textPdf } from '../../../ui/e2e/preview-find.fixtures.mjs'
import { Client, check, configuredFolder, login, openLoggedIn, runWindowTest, startService, waitFor } from './session.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: preview_find_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const PASSWORD = 'pw'
const LINES = Array.from({ length: 2000 }, (_, i) => `line ${i}: nothing to see here`)
for (const line of [2, 1200, 1999]) LINES[line] = `line ${line}: the quarterly figures`
const TREE = {
  'books/ledger.txt': `${LINES.join('\n')}\n`,
  'books/annual.pdf': textPdf(pagesWithWord(14, 'quarterly', [1, 12])),
}

/** In the page: the count, the current mark's text and line, and whether it is in view, in either form of mark. */
const READ_FIND = `(() => {
  const count = document.querySelector('.file-preview [data-find-count]')?.textContent.trim() ?? null
  const registry = globalThis.CSS && CSS.highlights
  const highlight = registry && registry.get('preview-find-current')
  const current = highlight && highlight.size ? [...highlight][0] : document.querySelector('mark.preview-find-current')
  if (!current) return { count, text: null }
  const element = current.startContainer ? current.startContainer.parentElement : current
  const box = current.getBoundingClientRect()
  const view = element.closest('.line-view').getBoundingClientRect()
  return {
    count,
    form: current.startContainer ? 'highlight' : 'mark',
    text: current.startContainer ? current.toString() : current.textContent,
    line: element.closest('.line-view__row')?.textContent ?? null,
    inView: box.height > 0 && box.top >= view.top && box.bottom <= view.bottom,
  }
})()`

async function stepThroughHits() {
  const cwd = configuredFolder('preview-find', [])
  const { baseUrl } = await startService(devservice, TREE, PASSWORD)
  const client = new Client('preview-find', { cwd })
  await client.start()
  const { page } = client
  try {
    await check('a content hit opens in the preview at its first hit', async () => {
      await openLoggedIn(page, baseUrl, await login(baseUrl, PASSWORD), {
        contentLoadIcons: 'false',
        contentModePref: 'regular',
      })
      await waitFor('the navigation bar', () => page.evaluate(() => !!document.querySelector('a.nav-bar__link[href="/content-search"]')), 60000)
      await page.click('a.nav-bar__link[href="/content-search"]')
      await page.waitForSelector('.content-search-view .search-input input', { visible: true, timeout: 60000 })
      await page.focus('.content-search-view .search-input input')
      await page.keyboard.type('quarterly')
      const box = await waitFor('the row of ledger.txt', () =>
        page.evaluate(() => {
          const row = [...document.querySelectorAll('.result-table__row')].find(
            (r) => r.querySelector('[data-column="name"]')?.textContent.trim() === 'ledger.txt',
          )
          if (!row || document.querySelector('.result-table[aria-busy="true"]')) return null
          const rect = row.getBoundingClientRect()
          return rect.height > 0 ? { x: rect.x, y: rect.y, height: rect.height } : null
        }),
      30000)
      await page.mouse.click(box.x + 40, box.y + box.height / 2, { button: 'right' })
      await page.waitForSelector('.row-context-menu [data-entry="preview"]', { visible: true })
      await page.click('.row-context-menu [data-entry="preview"]')
      const first = await waitFor('the first hit marked', async () => {
        const find = await page.evaluate(READ_FIND)
        return find.count === 'hit 1 of 3' && find.text === 'quarterly' && find.inView && find
      }, 30000)
      assert.match(first.line, /^line 2: /)
      console.log(`  marks as ${first.form}`)
    })

    await check('F3 steps to a hit far below the first screen, marked as current and scrolled into view', async () => {
      await page.keyboard.press('F3')
      const second = await waitFor('the second hit current', async () => {
        const find = await page.evaluate(READ_FIND)
        return find.count === 'hit 2 of 3' && find.inView && find
      }, 15000)
      assert.equal(second.text, 'quarterly')
      assert.match(second.line, /^line 1200: /)
      await page.keyboard.down('Shift')
      await page.keyboard.press('F3')
      await page.keyboard.up('Shift')
      await waitFor('back at the first hit', async () => (await page.evaluate(READ_FIND)).count === 'hit 1 of 3', 15000)
    })

    await check('Escape closes the find field first, then the preview', async () => {
      await page.keyboard.down('Control')
      await page.keyboard.press('f')
      await page.keyboard.up('Control')
      await page.waitForSelector('.find-bar__field input', { visible: true })
      await page.keyboard.type('line 1999:')
      await waitFor("the field's hit", async () => (await page.evaluate(READ_FIND)).count === 'hit 1 of 1', 15000)
      await page.keyboard.press('Escape')
      await page.waitForSelector('.find-bar__field', { hidden: true })
      await waitFor("the search's hits again", async () => (await page.evaluate(READ_FIND)).count === 'hit 1 of 3', 15000)
      assert.equal(await page.evaluate(() => !!document.querySelector('.file-preview')?.getClientRects().length), true)
      await page.keyboard.press('Escape')
      await page.waitForSelector('.file-preview', { hidden: true })
    })

    await check("a PDF's hit on page 12 is reached by stepping in the find field", async () => {
      await page.click('a.nav-bar__link[href="/search"]')
      await page.waitForSelector('.search-view .search-input input', { visible: true, timeout: 60000 })
      await page.focus('.search-view .search-input input')
      await page.keyboard.type('annual.pdf')
      const box = await waitFor('the row of annual.pdf', () =>
        page.evaluate(() => {
          const row = [...document.querySelectorAll('.result-table__row')].find(
            (r) => r.querySelector('[data-column="name"]')?.textContent.trim() === 'annual.pdf',
          )
          if (!row || document.querySelector('.result-table[aria-busy="true"]')) return null
          const rect = row.getBoundingClientRect()
          return rect.height > 0 ? { x: rect.x, y: rect.y, height: rect.height } : null
        }),
      30000)
      await page.mouse.click(box.x + 40, box.y + box.height / 2, { button: 'right' })
      await page.waitForSelector('.row-context-menu [data-entry="preview"]', { visible: true })
      await page.click('.row-context-menu [data-entry="preview"]')
      await waitFor('the text of page 14 laid out', () =>
        page.evaluate(() => document.querySelectorAll('.file-preview .pdf-page-box .textLayer span').length > 0 &&
          document.querySelector('.file-preview .pdf-page-box:nth-child(14) .textLayer')?.textContent.includes('Page 14')),
      60000)
      await page.keyboard.down('Control')
      await page.keyboard.press('f')
      await page.keyboard.up('Control')
      await page.waitForSelector('.find-bar__field input', { visible: true })
      await page.keyboard.type('quarterly')
      const pageOf = `(() => {
        const registry = globalThis.CSS && CSS.highlights
        const highlight = registry && registry.get('preview-find-current')
        const current = highlight && highlight.size ? [...highlight][0] : document.querySelector('mark.preview-find-current')
        const element = current && (current.startContainer ? current.startContainer.parentElement : current)
        const box = element && element.closest('.pdf-page-box')
        const scroller = document.querySelector('.file-preview .document-view__canvas').getBoundingClientRect()
        const rect = current && current.getBoundingClientRect()
        return {
          count: document.querySelector('.file-preview [data-find-count]')?.textContent.trim(),
          page: box ? [...box.parentElement.children].indexOf(box) + 1 : null,
          inView: !!rect && rect.height > 0 && rect.top >= scroller.top && rect.bottom <= scroller.bottom,
        }
      })()`
      await waitFor('the first hit, on page 1', async () => {
        const find = await page.evaluate(pageOf)
        return find.count === 'hit 1 of 2' && find.page === 1 && find.inView
      }, 15000)
      await page.keyboard.press('Enter')
      await waitFor('the second hit, on page 12, in view', async () => {
        const find = await page.evaluate(pageOf)
        return find.count === 'hit 2 of 2' && find.page === 12 && find.inView
      }, 15000)
      await page.keyboard.press('Escape')
      await page.keyboard.press('Escape')
      await page.waitForSelector('.file-preview', { hidden: true })
    })

    await check('no uncaught error in the page', async () => {
      assert.deepEqual(client.pageErrors(), [])
    })
  } finally {
    await client.close()
  }
}

await runWindowTest([stepThroughHits])
