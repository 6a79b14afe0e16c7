// The find in the preview against the stand-in service: a preview opened from a content hit marks, counts and
// steps through the hits in every kind that shows text (with the CSS Custom Highlight API, and again with the
// <mark> elements an engine without it gets), a PDF's hit on page 12 is reached by stepping, a text cut at the
// limit says so, a pattern the browser cannot read or that never ends does not stop the preview, and the find
// field opens, finds and closes before the preview does.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import path from 'node:path'
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { openLoggedIn, repoDir, setStorage, startEnvironment } from './support/index.mjs'
import { openSearch, settle } from './search-support.mjs'
import { pagesWithWord, readMarks, textPdf } from './preview-find.fixtures.mjs'

/** A log of 3000 lines with "quarterly" on five of them, the last far below the first screen. */
const LOG_LINES = Array.from({ length: 3000 }, (_, i) => `2024-01-01 line ${i}: nothing to report here`)
for (const line of [3, 40, 900, 2100, 2999]) LOG_LINES[line] = `2024-01-01 line ${line}: the quarterly totals are in`
// A line longer than the view, its hit at its far end.
LOG_LINES[1500] = `${'x'.repeat(3000)} quarterly at the far end`

const FILES = {
  'find/ledger.log': `${LOG_LINES.join('\n')}\n`,
  'find/ledger.py': `# quarterly ledger\ndef quarterly_total(rows):\n    return sum(rows)  # quarterly sum\n${'\n'.repeat(400)}print("quarterly")\n`,
  'find/notes.md': `# Notes\n\nThe **quarterly** plan, and more on the *quarterly* plan below.\n\n${'Filler paragraph.\n\n'.repeat(200)}Last quarterly word.\n`,
  'find/page.html': `<!doctype html><html><body><h1>Quarterly page</h1><p>One <b>quar</b>terly split by markup.</p><script>window.__pwned = 'quarterly'</script><p>&lt;b&gt;quarterly&lt;/b&gt; written as text</p></body></html>\n`,
  'find/pattern.txt': `quarterly\n${'a'.repeat(200000)}b\nquarterly\n`,
}

let env
let work
before(async () => {
  work = mkdtempSync(path.join(tmpdir(), 'quillmere-find-'))
  const root = path.join(work, 'root')
  cpSync(path.join(repoDir, 'devservice', 'demo-tree', 'documents'), path.join(root, 'documents'), { recursive: true })
  for (const [name, content] of Object.entries(FILES)) {
    mkdirSync(path.dirname(path.join(root, name)), { recursive: true })
    writeFileSync(path.join(root, name), content)
  }
  writeFileSync(path.join(root, 'documents', 'long-report.pdf'), textPdf(pagesWithWord(20, 'quarterly', [1, 12])))
  // Past the 2 MiB the preview reads (and the 1 MiB the service searches): a file-name hit, found in the field.
  writeFileSync(path.join(root, 'find', 'huge.txt'), 'quarterly line\n'.repeat(200000))
  env = await startEnvironment({ service: { root } })
})
after(async () => {
  await env?.close()
  if (work) rmSync(work, { recursive: true, force: true })
})

/** Takes the CSS Custom Highlight API away before the interface starts, as an engine without it is. */
const WITHOUT_HIGHLIGHTS = () => {
  delete globalThis.CSS.highlights
  delete globalThis.Highlight
}

/**
 * A content search for `query` (stored options `storage`) with the preview opened on the row named `name`. For
 * a file the stand-in service does not search (documents), its reply is given that file's row, with `snippet`.
 */
async function openContentHit(name, query, { storage = {}, highlights = true, document = null } = {}) {
  const page = await env.browser.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error))
  if (!highlights) await page.addInitScript(WITHOUT_HIGHLIGHTS)
  if (document) {
    await page.route(`${env.service.url}/api/content_search`, async (route) => {
      const response = await route.fetch()
      const row = {
        name,
        server_name: 'local',
        full_path: path.join(env.service.root, document.path),
        ext: name.split('.').pop(),
        size: 1000,
        modified: 133500000000000000,
        folder: false,
        score: 1,
        ...(document.snippet ? { snippet: document.snippet } : {}),
      }
      await route.fulfill({ response, json: { data: [row], total: 1 } })
    })
  }
  await setStorage(page, env.ui.url, {}, { clear: true })
  await openLoggedIn(page, env, {
    route: '/content-search',
    extra: { contentLoadIcons: 'false', contentSnippetPref: 'false', ...storage },
  })
  const input = page.locator('.content-search-view .search-input input')
  await input.waitFor()
  await input.fill(query)
  const row = page
    .locator('.result-table__row')
    .filter({ has: page.locator('[data-column="name"]', { hasText: name }) })
    .first()
  await row.click({ button: 'right', position: { x: 40, y: 5 } })
  await page.locator('.row-context-menu [data-entry="preview"]').click()
  await page.locator('.file-preview').waitFor()
  return { page, errors }
}

const countText = (page) => page.locator('.file-preview [data-find-count]').innerText()

async function waitForCount(page, text) {
  try {
    await page.waitForFunction(
      (expected) => document.querySelector('.file-preview [data-find-count]')?.textContent.trim() === expected,
      text,
      { timeout: 20000 },
    )
  } catch (error) {
    const shown = await page.evaluate(() => document.querySelector('.file-preview [data-find-count]')?.textContent)
    error.message = `the count reads ${JSON.stringify(shown)}, not ${JSON.stringify(text)}: ${error.message}`
    throw error
  }
}

/** Waits until the current mark shows `text`, in view; returns what the page reads of the marks. */
async function waitForCurrent(page, text) {
  let marks
  const deadline = Date.now() + 10000
  do {
    marks = await page.evaluate(readMarks)
    if (marks.text?.toLowerCase() === text.toLowerCase() && marks.inView) return marks
    await page.waitForTimeout(50)
  } while (Date.now() < deadline)
  assert.fail(`the current mark shows ${JSON.stringify(text)} in view: ${JSON.stringify(marks)}`)
}

async function closing({ page, errors }, fn) {
  try {
    await fn(page)
    assert.equal(await page.evaluate(() => window.__pwned ?? null), null)
    assert.deepEqual(errors.map(String), [])
  } finally {
    await page.close()
  }
}

/**
 * Each kind that shows text, opened from a content hit: the query (and stored options), what the first hit's
 * count reads, what each mark shows, and the steps to take (each a key or button and the count it leads to).
 */
const KINDS = [
  {
    kind: 'text, stepping into rows not drawn yet and across a long line',
    name: 'ledger.log',
    query: 'quarterly',
    storage: { contentModePref: 'regular' },
    total: 6,
    word: 'quarterly',
    steps: [
      ['F3', 2],
      ['next', 3],
      ['F3', 4],
      ['F3', 5],
      ['Enter', 6],
      ['F3', 1],
      ['Shift+F3', 6],
      ['previous', 5],
    ],
  },
  {
    kind: 'code, by word prefix',
    name: 'ledger.py',
    query: 'quarter',
    storage: { contentModePref: 'prefix' },
    total: 4,
    word: 'quarterly',
    second: 'quarterly_total',
    steps: [
      ['F3', 2],
      ['F3', 3],
      ['Shift+Enter', 2],
      ['F3', 3],
      ['F3', 4],
    ],
  },
  {
    kind: 'Markdown, from the snippet marks',
    name: 'notes.md',
    query: 'quarterly',
    storage: { contentSnippetPref: 'true', contentSnippetRadiusPref: '20', contentModePref: 'regex' },
    total: 3,
    word: 'quarterly',
    steps: [
      ['F3', 2],
      ['F3', 3],
      ['F3', 1],
    ],
  },
  {
    kind: 'HTML, a hit split by markup and markup written as text',
    name: 'page.html',
    query: 'quarterly',
    storage: { contentModePref: 'regular' },
    total: 3,
    word: 'quarterly',
    // The second hit is split by markup: its first piece is "quar".
    second: 'quar',
    steps: [
      ['F3', 2],
      ['F3', 3],
    ],
  },
  {
    kind: 'a Word document',
    name: 'letter.docx',
    query: 'report',
    document: { path: 'documents/letter.docx', snippet: 'Thank you for the <b>quarterly</b> report.' },
    total: 1,
    word: 'quarterly',
    steps: [['F3', 1]],
  },
  {
    kind: 'a presentation, by the query when the row has no snippet',
    name: 'slides.pptx',
    query: 'merge',
    storage: { contentModePref: 'regular' },
    document: { path: 'documents/slides.pptx' },
    total: 1,
    word: 'merge',
    steps: [['F3', 1]],
  },
  {
    kind: 'a spreadsheet',
    name: 'budget.xlsx',
    query: 'report',
    storage: { contentModePref: 'regular' },
    document: { path: 'documents/budget.xlsx', snippet: '<b>Servers</b> 1200 1350 <b>Travel</b>' },
    total: 2,
    word: 'servers',
    second: 'travel',
    // A sheet draws its cells, and their marks, itself.
    form: 'mark',
    steps: [['F3', 2]],
  },
]

async function takeStep(page, step) {
  if (step === 'next' || step === 'previous') await page.locator(`.find-bar__${step}`).click()
  else {
    // Steps are taken in the document: the preview's body has the focus.
    if (step.includes('Enter'))
      await page.evaluate(() => document.querySelector('.file-preview .file-preview__body').focus())
    await page.keyboard.press(step)
  }
}

for (const highlights of [true, false]) {
  describe(`each kind opened from a content hit, marks by ${highlights ? 'highlights' : '<mark> elements'}`, () => {
    for (const c of KINDS) {
      test(c.kind, async () => {
        await closing(
          await openContentHit(c.name, c.query, { storage: c.storage, highlights, document: c.document }),
          async (page) => {
            await waitForCount(page, `hit 1 of ${c.total}`)
            const first = await waitForCurrent(page, c.word)
            assert.equal(first.form, c.form ?? (highlights ? 'highlight' : 'mark'))
            assert.ok(first.marked >= 1, JSON.stringify(first))
            for (const [step, position] of c.steps) {
              await takeStep(page, step)
              await waitForCount(page, `hit ${position} of ${c.total}`)
              await waitForCurrent(page, position === 2 && c.second ? c.second : c.word)
            }
            // The count is told to screen readers, politely.
            const live = await page.locator('.find-bar [aria-live="polite"]').textContent()
            assert.equal(live.trim(), (await countText(page)).trim())
          },
        )
      })
    }

    test('a PDF hit on page 12 is reached by stepping', async () => {
      await closing(
        await openContentHit('long-report.pdf', 'report', {
          highlights,
          document: { path: 'documents/long-report.pdf', snippet: 'Here the <b>quarterly</b> figures' },
        }),
        async (page) => {
          await waitForCount(page, 'hit 1 of 2')
          assert.equal((await waitForCurrent(page, 'quarterly')).pageNumber, 1)
          await page.keyboard.press('F3')
          await waitForCount(page, 'hit 2 of 2')
          assert.equal((await waitForCurrent(page, 'quarterly')).pageNumber, 12)
        },
      )
    })
  })
}

describe('what the find says', () => {
  test('a regular expression the browser cannot read marks nothing, in one line, and the preview shows', async () => {
    await closing(
      await openContentHit('ledger.log', '\\Qquarterly\\E', { storage: { contentModePref: 'regex' } }),
      async (page) => {
        await page.locator('.file-preview__text .line-view__row').first().waitFor()
        await page.locator('.find-bar__note', { hasText: 'cannot be read here' }).waitFor()
        assert.match(await page.locator('.find-bar__note').innerText(), /\\Qquarterly\\E/)
        assert.equal((await page.evaluate(readMarks)).form, 'none')
      },
    )
  })

  test('a pattern that backtracks without end stops at the time limit with the hits found so far', async () => {
    await closing(
      await openContentHit('pattern.txt', 'quarterly<or>(a+)+$', {
        storage: { contentModePref: 'regex', contentAdvancedExpression: 'true' },
      }),
      async (page) => {
        await page.locator('.find-bar__note', { hasText: 'Stopped after 3 s' }).waitFor({ timeout: 15000 })
        // The hit found before the endless match is counted and marked.
        await waitForCount(page, 'hit 1 of 1')
        await waitForCurrent(page, 'quarterly')
        // The window kept answering while the worker was busy.
        assert.equal(await page.evaluate(() => 1 + 1), 2)
        await page.locator('.file-preview__close').click()
        await page.locator('.file-preview').waitFor({ state: 'hidden' })
      },
    )
  })
})

describe('the find field', () => {
  test('Ctrl+F and "/" open it, it finds plain text, and Escape closes it before the preview', async () => {
    const s = await openSearch(env)
    await closing(s, async (page) => {
      await page.locator('.search-input input').fill('huge.txt')
      await settle(page, s.searches, 1)
      const row = page.locator('.result-table__row', { hasText: 'huge.txt' }).first()
      await row.click({ button: 'right', position: { x: 40, y: 5 } })
      await page.locator('.row-context-menu [data-entry="preview"]').click()
      await page.locator('.file-preview__text .line-view__row').first().waitFor()
      // A file-name hit's preview has no hits of its own: no bar until the field is opened.
      assert.equal(await page.locator('.find-bar').count(), 0)
      await page.keyboard.press('Control+f')
      const field = page.locator('.find-bar__field input')
      await field.waitFor()
      assert.equal(await field.evaluate((el) => el === document.activeElement), true)
      await field.fill('QUARTERLY LINE')
      // The file is cut at 2 MiB: the count says it covers the shown part.
      await page.locator('.find-bar [data-find-count]', { hasText: /^hit 1 of \d+ in the first 2 MiB$/ }).waitFor()
      await waitForCurrent(page, 'quarterly line')
      await page.keyboard.press('Enter')
      await page.locator('.find-bar [data-find-count]', { hasText: /^hit 2 of / }).waitFor()
      await field.fill('no such words')
      await waitForCount(page, 'No hits in the first 2 MiB')
      // Escape: first the field, then the preview.
      await page.keyboard.press('Escape')
      await page.locator('.find-bar').waitFor({ state: 'detached' })
      assert.equal(await page.locator('.file-preview').isVisible(), true)
      await page.keyboard.press('/')
      await field.waitFor()
      await page.keyboard.press('Escape')
      await page.locator('.find-bar').waitFor({ state: 'detached' })
      await page.keyboard.press('Escape')
      await page.locator('.file-preview').waitFor({ state: 'hidden' })
    })
  })

  test('a quick launcher preview has the field too', async () => {
    const page = await env.browser.newPage()
    const errors = []
    page.on('pageerror', (error) => errors.push(error))
    await setStorage(page, env.ui.url, {}, { clear: true })
    await openLoggedIn(page, env, { route: '/quick-launcher' })
    await closing({ page, errors }, async () => {
      await page.locator('.quick-launcher-view .search-input input').fill('ledger.log')
      await page.locator('.result-table__row', { hasText: 'ledger.log' }).click({ button: 'right' })
      await page.locator('.row-context-menu [data-entry="preview"]').click()
      await page.locator('.file-preview__text .line-view__row').first().waitFor()
      await page.keyboard.press('Control+f')
      await page.locator('.find-bar__field input').fill('line 2100:')
      await waitForCount(page, 'hit 1 of 1')
      await waitForCurrent(page, 'line 2100:')
      await page.keyboard.press('Escape')
      await page.locator('.find-bar').waitFor({ state: 'detached' })
      assert.equal(await page.locator('.file-preview').isVisible(), true)
    })
  })

  test('in a content hit, the field replaces the hits and Escape brings them back', async () => {
    await closing(
      await openContentHit('ledger.log', 'quarterly', { storage: { contentModePref: 'regular' } }),
      async (page) => {
        await waitForCount(page, 'hit 1 of 6')
        await page.keyboard.press('Control+f')
        await page.locator('.find-bar__field input').fill('line 2999:')
        await waitForCount(page, 'hit 1 of 1')
        await waitForCurrent(page, 'line 2999:')
        await page.keyboard.press('Escape')
        await waitForCount(page, 'hit 1 of 6')
        assert.equal(await page.locator('.file-preview').isVisible(), true)
      },
    )
  })
})
