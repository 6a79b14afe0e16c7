// Real-window test of the content search view in the shell's engine: logged in to a stand-in service over the
// demo tree, "/content-search" searches file contents as the user types and shows each hit's snippet with the
// match emphasised, with no uncaught error in the page (see session.mjs for the rest).
//
//   node content_search_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { fileURLToPath } from 'node:url'
import { Client, check, configuredFolder, login, openLoggedIn, runWindowTest, startService, waitFor } from './session.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: content_search_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const DEMO_TREE = fileURLToPath(new URL('../../../devservice/demo-tree', import.meta.url))
const PASSWORD = 'pw'
const SEARCH_INPUT = '.content-search-view .search-input input'

/** The rows of the content view: each one's name and its snippet's text and emphasised parts. */
function contentRows(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.content-search-view .result-table__row')].map((row) => ({
      name: row.querySelector('[data-column="name"]')?.textContent.trim(),
      snippet: row.querySelector('[data-column="snippet"]')?.textContent ?? null,
      emphasised: [...row.querySelectorAll('[data-column="snippet"] .result-table__markup b')].map((b) => b.textContent),
      score: row.querySelector('[data-column="score"]')?.textContent ?? null,
    })),
  )
}

async function contentSearch() {
  const cwd = configuredFolder('content-search', [])
  const { baseUrl } = await startService(devservice, DEMO_TREE, PASSWORD)
  const client = new Client('content-search', { cwd })
  await client.start()
  const { page } = client
  try {
    await check('the content view opens from the navigation bar of a logged-in interface', async () => {
      await openLoggedIn(page, baseUrl, await login(baseUrl, PASSWORD), {
        contentSnippetPref: 'true',
        contentSnippetRadiusPref: '30',
      })
      await waitFor('the navigation bar', () => page.evaluate(() => document.querySelector('a.nav-bar__link[href="/content-search"]') !== null), 60000)
      await page.click('a.nav-bar__link[href="/content-search"]')
      await waitFor('the content search input', () => page.evaluate((s) => document.querySelector(s) !== null, SEARCH_INPUT), 60000)
      assert.equal(await page.evaluate(() => location.pathname), '/content-search')
    })

    await check('typing searches the demo tree and shows the hits with the match emphasised in their snippets', async () => {
      await page.focus(SEARCH_INPUT)
      await page.keyboard.type('quarterly report')
      const rows = await waitFor('the hits with snippets', async () => {
        const shown = await contentRows(page)
        return shown.some((r) => r.name === 'todo.txt' && r.emphasised.length > 0) && shown
      }, 30000)
      const todo = rows.find((r) => r.name === 'todo.txt')
      assert.deepEqual(todo.emphasised, ['quarterly', 'report'], JSON.stringify(todo))
      assert.match(todo.snippet, /write the quarterly report/)
      assert.match(todo.score, /^\d+\.\d\d$/)
      const total = await page.evaluate(() => document.querySelector('.content-search-view .search-total')?.textContent.trim())
      assert.equal(total, `Total: ${rows.length}`)
      // only the one file of the tree that holds both words
      assert.deepEqual(rows.map((r) => r.name), ['todo.txt'])
    })

    await check('no uncaught error in the page', async () => {
      assert.deepEqual(client.pageErrors(), [])
    })
  } finally {
    await client.close()
  }
}

await runWindowTest([contentSearch])
