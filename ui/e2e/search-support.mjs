// Helpers shared by the search view's browser suites.
import { openLoggedIn, setStorage } from './support/index.mjs'

/** Records the JSON bodies of the page's search requests, in the order they were sent. */
export function recordSearches(page) {
  const bodies = []
  page.on('request', (request) => {
    if (request.method() === 'POST' && new URL(request.url()).pathname === '/api/search') {
      bodies.push(JSON.parse(request.postData() ?? '{}'))
    }
  })
  return bodies
}

/** A fresh page in a fresh logged-in session on "/search" (or `route`), with `storage` set first. */
export async function openSearch(env, { route = '/search', storage = {} } = {}) {
  const page = await env.browser.newPage()
  const searches = recordSearches(page)
  const errors = []
  page.on('pageerror', (error) => errors.push(error))
  await setStorage(page, env.ui.url, {}, { clear: true })
  await openLoggedIn(page, { uiUrl: env.ui.url, service: env.service }, { route, extra: storage })
  await page.locator('.search-input input').waitFor()
  return { page, searches, errors }
}

/** Waits until `count` search requests were sent and the last reply is shown (no busy overlay). */
export async function settle(page, searches, count) {
  const deadline = Date.now() + 10000
  while (searches.length < count) {
    if (Date.now() > deadline) throw new Error(`expected ${count} searches, saw ${searches.length}`)
    await page.waitForTimeout(20)
  }
  await page.waitForFunction(() => !document.querySelector('.result-table[aria-busy="true"]'))
  await page.waitForTimeout(50)
}

export async function lastSearch(page, searches, count) {
  await settle(page, searches, count)
  return searches.at(-1)
}

export async function rowNames(page) {
  return page
    .locator('.result-table__row [data-column="name"]')
    .allInnerTexts()
    .then((t) => t.map((s) => s.trim()))
}

export async function totalText(page) {
  return (await page.locator('.search-total').innerText()).trim()
}

/** Chooses an entry of an Element Plus choice list found by its data-option attribute. */
export async function choose(page, option, label) {
  const select = page.locator(`[data-option="${option}"]`)
  await select.click()
  // The list that belongs to this control (others may still be fading out).
  const listId = await select.locator('input[role="combobox"]').getAttribute('aria-controls')
  const exact = new RegExp(`^\\s*${label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\s*$`)
  await page.locator(`[id="${listId}"] .el-select-dropdown__item`, { hasText: exact }).first().click()
}

export async function openAdvanced(page) {
  await page.locator('.el-collapse-item__header', { hasText: 'Advanced Options' }).click()
  await page.locator('[data-option="mode"]').waitFor({ state: 'visible' })
}

/** Base64 text of a JSON object, as the shell hands opening parameters over. */
export function base64Json(value) {
  return Buffer.from(JSON.stringify(value), 'utf8').toString('base64')
}
