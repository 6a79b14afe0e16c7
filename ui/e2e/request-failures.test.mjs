// Every request of the result views, the launcher panel and the settings page's first reads, failed in each way a service or network can fail it,
// through the stand-in service's fault injection. One driver walks the table: each case must raise no uncaught
// exception, leave the view drawn, show the view's own message (or none where a reply is taken as it stands),
// and keep the rows the view showed before.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { openLoggedInPage, startEnvironment } from './support/index.mjs'

const FILES = {
  'docs/report-a.txt': 'report alpha',
  'docs/report-b.md': 'report beta',
  'docs/report-c.txt': 'report gamma',
  'apps/report-tool.sh': '#!/bin/sh\necho report',
}

/**
 * The ways a request can fail. `wrongShape` is each endpoint's own reply of the wrong shape, taken as it stands
 * (missing and mistyped fields read as empty). A dropped connection has a text of its own, the web engine's,
 * which the search views show in place of their catalogue text.
 */
const FAULTS = [
  { name: 'a 500 with a JSON error', fault: () => ({ status: 500, body: { message: 'internal error' } }), message: (e) => e.message },
  { name: 'a 200 that is not JSON', fault: () => ({ status: 200, body: '<html>proxy error</html>' }), message: (e) => e.message },
  { name: 'a 200 of the wrong shape', fault: (e) => ({ status: 200, body: e.wrongShape }), message: () => null },
  { name: 'a dropped connection', fault: () => ({ drop: true }), message: (e) => e.dropMessage ?? e.message },
]

const SEARCH_WRONG_SHAPE = { data: [{ name: 7, full_path: null, size: 'big', modified: {}, folder: 'yes' }, null, 'row'], total: '2' }

/**
 * The endpoints and how a view reaches them. `open` shows the view with rows and returns the rows' texts;
 * `trigger` makes the view send the request again once the fault is set; `message` is the view's failure text,
 * or null for a request whose failure the view does not report.
 */
const ENDPOINTS = [
  {
    endpoint: 'search',
    route: '/search',
    input: '.search-input input',
    message: 'Search failed',
    dropMessage: 'Failed to fetch',
    wrongShape: SEARCH_WRONG_SHAPE,
  },
  { endpoint: 'content_search', route: '/content-search', input: '.search-input input', message: 'Search failed', dropMessage: 'Failed to fetch', wrongShape: SEARCH_WRONG_SHAPE },
  { endpoint: 'quick_launcher', route: '/quick-launcher', input: '.quick-launcher-view .search-input input', message: 'Search failed', dropMessage: 'Failed to fetch', wrongShape: SEARCH_WRONG_SHAPE },
  // A failed icon request leaves the rows with their glyphs and says nothing.
  {
    endpoint: 'icons_vec',
    route: '/search',
    storage: { loadIcons: 'true' },
    input: '.search-input input',
    message: null,
    wrongShape: { icons: [{ icon_base64: 5 }], extra: null },
  },
  // The panel's board is read once, when the view opens.
  { endpoint: 'launcher_groups', method: 'GET', route: '/launcher-panel', message: 'Failed to load data from server', wrongShape: { groups: 'none', icons: [] } },
  // The settings page reads the configuration and the content rules when it opens; a configuration it cannot
  // read fills the form with the fallback values.
  {
    endpoint: 'get_config',
    route: '/settings',
    message: 'Failed to fetch current configuration',
    wrongShape: { server_name: 5, port_https: 'x', drive_list: 'C:', hot_keys: [null, 3] },
    failed: async (page) => assert.equal(await page.locator('.system-config-card__server-name input').inputValue(), 'Quillmere Server'),
  },
  { endpoint: 'get_rules', route: '/settings', message: 'Failed to fetch content rules', wrongShape: { rules: 'none', ext_handlers: [1] } },
]

let env
before(async () => {
  env = await startEnvironment({ service: { files: FILES } })
  // A board for the panel to show.
  const token = await env.service.login()
  const res = await fetch(`${env.service.url}/api/launcher_groups`, {
    method: 'POST',
    headers: { Authorization: token, 'Content-Type': 'application/json' },
    body: JSON.stringify({ groups: [{ name: 'Tools', items: [`${env.service.root}/apps/report-tool.sh`] }] }),
  })
  assert.ok(res.ok, `launcher_groups: HTTP ${res.status}`)
})
after(async () => {
  await env?.close()
})

const openView = (route, storage = {}) => openLoggedInPage(env, route, storage)

const rowTexts = (page) => page.locator('.result-table__row [data-column="name"]').allInnerTexts()
const idle = (page) => page.waitForFunction(() => !document.querySelector('.result-table[aria-busy="true"]'))

/** Error and warning messages shown now. */
const shownMessages = (page) => page.locator('.el-message--error, .el-message--warning').allInnerTexts().then((t) => t.map((s) => s.trim()))

/** The view is drawn: the navigation bar and a view with content under it. */
async function assertDrawn(page) {
  assert.equal(await page.locator('.nav-bar').count(), 1, 'the navigation bar is gone')
  const viewText = await page.evaluate(() => document.querySelector('main.view-area')?.textContent?.trim().length ?? 0)
  assert.ok(viewText > 0, 'the view is blank')
}

/**
 * What every case checks once the request has failed: the view's message, then `failed` for what else a failure
 * shows, or no message at all; the view still drawn; no uncaught exception.
 */
async function assertOutcome(page, errors, message, failed) {
  if (message) {
    await page.locator('.el-message--error', { hasText: message }).first().waitFor()
    await failed?.()
  } else {
    assert.deepEqual(await shownMessages(page), [])
  }
  await assertDrawn(page)
  assert.deepEqual(errors.map(String), [])
}

/** A search view with rows for "report", then the fault, then another search. */
async function searchCase(endpoint, fault) {
  const { page, errors } = await openView(endpoint.route, endpoint.storage)
  try {
    const input = page.locator(endpoint.input).first()
    await input.fill('report')
    await page.locator('.result-table__row').first().waitFor()
    await idle(page)
    const before = await rowTexts(page)
    assert.ok(before.length > 1)
    await env.service.setFault({ endpoint: endpoint.endpoint, ...fault.fault(endpoint) })
    const replied = page.waitForResponse((r) => new URL(r.url()).pathname === `/api/${endpoint.endpoint}`).catch(() => null)
    const failed = page.waitForEvent('requestfailed', { predicate: (r) => new URL(r.url()).pathname === `/api/${endpoint.endpoint}` }).catch(() => null)
    // The icon request follows a new page of rows; the search requests follow the text.
    await input.fill(endpoint.endpoint === 'icons_vec' ? 'report-' : 'repor')
    await Promise.race([replied, failed])
    await idle(page)
    await page.waitForTimeout(300)
    await assertOutcome(page, errors, fault.message(endpoint), async () =>
      assert.deepEqual(await rowTexts(page), before, 'the previous rows are kept'),
    )
  } finally {
    await env.service.clearFaults()
    await page.close()
  }
}

/** The panel opened with its board read failing. */
async function panelCase(endpoint, fault) {
  await env.service.setFault({ endpoint: endpoint.endpoint, method: endpoint.method, ...fault.fault(endpoint) })
  const { page, errors } = await openView(endpoint.route)
  try {
    await page.locator('.launcher-search input').waitFor()
    await page.waitForTimeout(500)
    await assertOutcome(page, errors, fault.message(endpoint))
    // a board of the wrong shape reads as an empty one
    if (!fault.message(endpoint)) assert.equal(await page.locator('.launcher-tile').count(), 0)
    // The service answering again brings the board back.
    await env.service.clearFaults()
    await page.reload()
    await page.locator('.launcher-tile', { hasText: 'report-tool.sh' }).waitFor()
  } finally {
    await env.service.clearFaults()
    await page.close()
  }
}

/** The settings page opened with one of its first reads failing. */
async function settingsCase(endpoint, fault) {
  await env.service.setFault({ endpoint: endpoint.endpoint, ...fault.fault(endpoint) })
  const { page, errors } = await openView(endpoint.route)
  try {
    await page.locator('.system-config-card').waitFor()
    await page.waitForFunction(() => !document.querySelector('.settings-view [aria-busy="true"]'), null, { timeout: 20000 })
    await assertOutcome(page, errors, fault.message(endpoint), () => endpoint.failed?.(page))
  } finally {
    await env.service.clearFaults()
    await page.close()
  }
}

const CASE_RUNNERS = { '/launcher-panel': panelCase, '/settings': settingsCase }

for (const endpoint of ENDPOINTS) {
  describe(`${endpoint.endpoint} in ${endpoint.route}`, () => {
    for (const fault of FAULTS) {
      const message = fault.message(endpoint)
      test(`${fault.name}: ${message ? `"${message}"` : 'no message'}, the view and its rows kept`, () =>
        (CASE_RUNNERS[endpoint.route] ?? searchCase)(endpoint, fault))
    }
  })
}
