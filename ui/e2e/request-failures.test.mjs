// Every request of the views outside the settings page (frame, login, result views, file actions, preview,
// launcher panel), failed in each way a service or network can fail it, through the stand-in service's fault
// injection. One driver (support/requestFailures.mjs) walks the table: each case must raise no uncaught exception,
// leave the view drawn, show the view's own message (or none where the view reports nothing), and keep the rows
// and the typed values the view held before.
import { before, after, test } from 'node:test'
import assert from 'node:assert/strict'
import { prepareLogin, setStorage, startEnvironment, uiDir } from './support/index.mjs'
import {
  NO_REPLY,
  error,
  failedRead,
  failureTable,
  none,
  sendUnderFault,
  settled,
  success,
  warning,
} from './support/requestFailures.mjs'
import { CLIENT_ENDPOINTS, clientSource, coverageGaps, endpointsInSource } from './request-failures.endpoints.mjs'

const FILES = {
  'docs/report-a.txt': 'report alpha',
  'docs/report-b.md': 'report beta',
  'docs/report-c.txt': 'report gamma',
  'apps/report-tool.sh': '#!/bin/sh\necho report',
}

const SEARCH_WRONG_SHAPE = {
  data: [{ name: 7, full_path: null, size: 'big', modified: {}, folder: 'yes' }, null, 'row'],
  total: '2',
}
/** A 200 whose body a status-only request never reads. */
const STATUS_ONLY_WRONG_SHAPE = { ok: 'maybe', error: null }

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

const rowTexts = (page) => page.locator('.result-table__row [data-column="name"]').allInnerTexts()
const idle = (page) => page.waitForFunction(() => !document.querySelector('.result-table[aria-busy="true"]'))
const rowOf = (page, name) =>
  page
    .locator('.result-table__row')
    .filter({ has: page.locator('[data-column="name"]', { hasText: name }) })
    .first()
/** What a result view shows: its rows' names and its total. */
const shownResults = async (page) => ({
  rows: await rowTexts(page),
  total: await page.locator('.search-total').innerText(),
})
const keepsRows = (page, before) => async () =>
  assert.deepEqual(await shownResults(page), before, 'the previous rows and total are kept')

/** A result view with rows for "report"; what it shows. */
async function showRows(page, input = '.search-input input') {
  await page.locator(input).first().fill('report')
  await page.locator('.result-table__row').first().waitFor()
  await idle(page)
  const shown = await shownResults(page)
  assert.ok(shown.rows.length > 1)
  return shown
}

// --- Scenarios: how a view is brought to send the request, and what it must still show afterwards ----------

/** A result view with rows, then the fault, then another search (the icon request follows a new page of rows). */
async function searchAgain(ctx) {
  const { row } = ctx
  const { page, errors } = await ctx.open(row.route, row.storage)
  const before = await showRows(page, row.input)
  await sendUnderFault(ctx, page, row.endpoint, () =>
    page
      .locator(row.input)
      .first()
      .fill(row.endpoint === 'icons_vec' ? 'report-' : 'repor'),
  )
  await idle(page)
  await page.waitForTimeout(300)
  // A reply of the wrong shape is taken as it stands; every failure keeps the rows shown before.
  return { page, errors, kept: ctx.expected ? keepsRows(page, before) : undefined }
}

/** The footer's export of the rows shown: a failed page offers no file; the rows stay. */
async function exportRows(ctx) {
  const { page, errors } = await ctx.open(ctx.row.route)
  const before = await showRows(page, ctx.row.input)
  let offered = 0
  page.on('download', () => offered++)
  await sendUnderFault(ctx, page, ctx.row.endpoint, () => page.locator('.result-export__start').click())
  return {
    page,
    errors,
    kept: async () => {
      await page.locator('.result-export__start').waitFor()
      assert.equal(offered, ctx.expected.kind === 'success' ? 1 : 0)
      await keepsRows(page, before)()
    },
  }
}

/** An entry of the row menu on report-a.txt in the file-name view. */
async function rowMenuAction(ctx) {
  const { page, errors } = await ctx.open('/search')
  const before = await showRows(page)
  await sendUnderFault(ctx, page, ctx.row.endpoint, async () => {
    await rowOf(page, 'report-a.txt').click({ button: 'right', position: { x: 40, y: 5 } })
    await page.locator(`.row-context-menu [data-entry="${ctx.row.entry}"]`).click()
  })
  return { page, errors, kept: keepsRows(page, before) }
}

/** Download opens the address as a new window: whatever its reply, the view reads nothing and shows nothing. */
async function downloadWindow(ctx) {
  const { page, errors } = await ctx.open('/search')
  const before = await showRows(page)
  await ctx.inject()
  const isDownload = (r) => new URL(r.url()).pathname.startsWith('/api/download/')
  const done = Promise.race([
    page.context().waitForEvent('requestfinished', { predicate: isDownload }),
    page.context().waitForEvent('requestfailed', { predicate: isDownload }),
  ])
  const popup = page.waitForEvent('popup')
  await rowOf(page, 'report-a.txt').click({ button: 'right', position: { x: 40, y: 5 } })
  await page.locator('.row-context-menu [data-entry="download"]').click()
  await done
  await (await popup).close()
  await page.waitForTimeout(300)
  return { page, errors, kept: keepsRows(page, before) }
}

/** The preview of report-a.txt, whose text is fetched from the download address. */
async function previewText(ctx) {
  const { page, errors } = await ctx.open('/search')
  const before = await showRows(page)
  await sendUnderFault(ctx, page, 'download/', async () => {
    await rowOf(page, 'report-a.txt').click({ button: 'right', position: { x: 40, y: 5 } })
    await page.locator('.row-context-menu [data-entry="preview"]').click()
    await page.locator('.file-preview').waitFor()
  })
  return {
    page,
    errors,
    kept: async () => {
      if (ctx.expected) {
        // The error panel names the failure and still offers the file.
        const panel = page.locator('.file-preview__error', { hasText: ctx.expected.text })
        await panel.waitFor()
        assert.equal(await panel.locator('button', { hasText: 'Download File' }).count(), 1)
      } else {
        // A body that is not JSON is the file's text, shown as text.
        await page.locator('.file-preview__body', { hasText: '<html>proxy error</html>' }).waitFor()
      }
      await page.keyboard.press('Escape')
      await page.locator('.file-preview').waitFor({ state: 'hidden' })
      await keepsRows(page, before)()
    },
  }
}

/** The launcher panel opened with its board read failing; the service answering again brings the board back. */
async function panelRead(ctx) {
  await ctx.inject()
  const { page, errors } = await ctx.open('/launcher-panel')
  await page.locator('.launcher-search input').waitFor()
  await page.waitForTimeout(500)
  return {
    page,
    errors,
    kept: async () => {
      // a board of the wrong shape reads as an empty one
      if (!ctx.expected) assert.equal(await page.locator('.launcher-tile').count(), 0)
      await ctx.env.service.clearFaults()
      await page.reload()
      await page.locator('.launcher-tile', { hasText: 'report-tool.sh' }).waitFor()
    },
  }
}

async function openPanelBoard(ctx) {
  const opened = await ctx.open('/launcher-panel')
  await opened.page.locator('.launcher-tile', { hasText: 'report-tool.sh' }).waitFor()
  return opened
}

/** Adds docs/`file` to the board with the fault set, once the board's `method` request has settled. */
async function addBoardItem(ctx, file, method) {
  const opened = await openPanelBoard(ctx)
  await ctx.inject()
  const done = settled(opened.page, 'launcher_groups', method)
  await opened.page.locator('.launcher-add-item').click()
  await opened.page.locator('.launcher-path-input input').fill(`${ctx.env.service.root}/docs/${file}`)
  await opened.page.locator('.launcher-path-confirm').click()
  await done
  return opened
}

/** An item added to the board is written; the board on screen keeps it whatever the write's outcome. */
async function panelWrite(ctx) {
  const { page, errors } = await addBoardItem(ctx, 'report-b.md', 'POST')
  return {
    page,
    errors,
    kept: async () => {
      await page.locator('.el-message--success', { hasText: 'Item added to launcher' }).first().waitFor()
      await page.locator('.launcher-tile', { hasText: 'report-b.md' }).waitFor()
      assert.equal(await page.locator('.launcher-tile', { hasText: 'report-tool.sh' }).count(), 1)
    },
  }
}

/** An item added to the board: written, then the icons read again, whose failure is silent. */
async function panelIconRefresh(ctx) {
  const { page, errors } = await addBoardItem(ctx, 'report-a.txt', 'GET')
  await page.waitForTimeout(300)
  return {
    page,
    errors,
    kept: async () => {
      await page.locator('.launcher-tile', { hasText: 'report-a.txt' }).waitFor()
      assert.equal(await page.locator('.launcher-tile', { hasText: 'report-tool.sh' }).count(), 1)
    },
  }
}

/** The frame's version request, sent again on a route change; the version shown stays. */
async function frameVersion(ctx) {
  const { page, errors } = await ctx.open('/search')
  const version = page.locator('.nav-bar__version')
  await version.waitFor()
  const shown = await version.innerText()
  await sendUnderFault(ctx, page, 'ver', () => page.locator('.nav-bar__link[data-path="/content-search"]').click())
  await page.waitForTimeout(300)
  return {
    page,
    errors,
    kept: async () => {
      assert.equal(await version.innerText(), shown, 'the version shown stays')
      assert.equal(await page.evaluate(() => localStorage.getItem('ver')), shown.replace(/^\s*Version:\s*/, ''))
    },
  }
}

const usernameInput = (page) => page.locator('input[name="username"]')
const passwordInput = (page) => page.locator('input[name="password"]')

/** The login form is there, still on "/login", holding what was typed. */
async function assertLoginFormKept(page, typed = { user: '', password: '' }) {
  assert.match(page.url(), /\/login$/)
  assert.equal(await usernameInput(page).inputValue(), typed.user)
  assert.equal(await passwordInput(page).inputValue(), typed.password)
  assert.equal(await page.evaluate(() => localStorage.getItem('access_token')), null)
}

/** The login form sent with the fault set; the form keeps what was typed. */
async function loginSubmit(ctx) {
  const { page, errors } = await ctx.newPage()
  await setStorage(page, ctx.env.ui.url, {}, { clear: true })
  await prepareLogin(page, ctx.env)
  await page.goto(`${ctx.env.ui.url}/login`)
  const typed = { user: ctx.env.service.user, password: ctx.env.service.password }
  await usernameInput(page).fill(typed.user)
  await passwordInput(page).fill(typed.password)
  await sendUnderFault(ctx, page, 'login', () => page.locator('.login-view__submit').click(), 'POST')
  return { page, errors, kept: () => assertLoginFormKept(page, typed) }
}

/** The login view opened on an address whose agreement is not accepted yet. */
async function agreementFetch(ctx) {
  const { page, errors } = await ctx.newPage()
  await setStorage(page, ctx.env.ui.url, { apiBaseUrl: ctx.env.service.url, locale: 'en' }, { clear: true })
  await sendUnderFault(ctx, page, 'agreement', () => page.goto(`${ctx.env.ui.url}/login`))
  await page.waitForTimeout(300)
  return {
    page,
    errors,
    kept: async () => {
      const dialog = page.locator('.agreement-dialog')
      if (ctx.fault === 'wrongShape') {
        // An agreement that is not a text is an empty one; it can still be accepted.
        await dialog.waitFor()
        assert.equal((await dialog.locator('.agreement-dialog__body').innerText()).trim(), '')
        await dialog.locator('button', { hasText: 'Agree and Continue' }).click()
        await dialog.waitFor({ state: 'hidden' })
      } else {
        assert.equal(await dialog.isVisible(), false)
      }
      await assertLoginFormKept(page)
    },
  }
}

/**
 * The login view opened with "ver" failing, with the port scan set to the service's own port. The address probe
 * fails (or its reply cannot be read), a scan runs (opened by the view or by "Auto Detect"), and the port probe
 * finds nothing; with the fault gone the same scan finds the service.
 */
async function loginProbe(ctx) {
  const { page, errors } = await ctx.newPage()
  const port = ctx.env.service.port
  await setStorage(page, ctx.env.ui.url, {}, { clear: true })
  await prepareLogin(page, ctx.env, {
    extra: { scan_config: JSON.stringify({ startPort: port, endPort: port, timeout: 300 }) },
  })
  await ctx.inject()
  await page.goto(`${ctx.env.ui.url}/login`)
  await usernameInput(page).waitFor()
  const scan = page.locator('.scan-dialog')
  // The address probe answers within its limit or the scan has opened.
  await page.waitForTimeout(1000)
  if (!(await scan.isVisible())) await page.locator('.login-view__detect').click()
  const finished = scan.locator('.scan-dialog__info', { hasText: /No Quillmere services found|Found 1 service/ })
  await finished.waitFor({ timeout: 15000 })
  return {
    page,
    errors,
    kept: async () => {
      assert.equal(await finished.innerText(), 'No Quillmere services found')
      assert.equal(await scan.locator('.scan-dialog__service').count(), 0)
      await ctx.env.service.clearFaults()
      await scan.locator('.scan-new').click()
      await scan.locator('.scan-dialog__service', { hasText: `127.0.0.1:${port}` }).waitFor({ timeout: 15000 })
      await scan.locator('.scan-close').click()
      await assertLoginFormKept(page)
    },
  }
}

// --- The table ----------------------------------------------------------------------------------------------

const SEARCH_VIEW = { input: '.search-input input', scenario: searchAgain }
const searchFailures = failedRead('Search failed', NO_REPLY)

const ROWS = [
  {
    endpoint: 'search',
    where: 'file-name search',
    route: '/search',
    ...SEARCH_VIEW,
    outcomes: searchFailures,
    wrongShape: SEARCH_WRONG_SHAPE,
  },
  {
    endpoint: 'content_search',
    where: 'content search',
    route: '/content-search',
    ...SEARCH_VIEW,
    outcomes: searchFailures,
    wrongShape: SEARCH_WRONG_SHAPE,
  },
  {
    endpoint: 'quick_launcher',
    where: 'quick launcher',
    route: '/quick-launcher',
    input: '.quick-launcher-view .search-input input',
    scenario: searchAgain,
    outcomes: searchFailures,
    wrongShape: SEARCH_WRONG_SHAPE,
  },
  // The export asks for its pages with the view's own request; a page of the wrong shape adds no lines.
  {
    endpoint: 'search',
    where: 'file-name search, export',
    route: '/search',
    input: '.search-input input',
    scenario: exportRows,
    outcomes: { ...failedRead('Export failed'), wrongShape: success('Export successful') },
    wrongShape: SEARCH_WRONG_SHAPE,
  },
  // A failed icon request leaves the rows with their glyphs and says nothing.
  {
    endpoint: 'icons_vec',
    where: 'file-name search',
    route: '/search',
    storage: { loadIcons: 'true' },
    ...SEARCH_VIEW,
    outcomes: { status: none, notJson: none, wrongShape: none, drop: none },
    wrongShape: { icons: [{ icon_base64: 5 }], extra: null },
  },
  // The panel's board is read once, when the view opens.
  {
    endpoint: 'launcher_groups',
    method: 'GET',
    where: 'launcher panel, board read',
    scenario: panelRead,
    outcomes: failedRead('Failed to load data from server'),
    wrongShape: { groups: 'none', icons: [] },
  },
  {
    endpoint: 'launcher_groups',
    method: 'GET',
    where: 'launcher panel, icon refresh after an added item',
    scenario: panelIconRefresh,
    outcomes: Object.fromEntries(
      ['status', 'notJson', 'wrongShape', 'drop'].map((k) => [k, success('Item added to launcher')]),
    ),
    wrongShape: {
      groups: 'none',
      icons: { '/x': null, '/y': { icon_base64: 5 }, ['__proto__']: { icon_base64: 'AAAA' } },
    },
  },
  {
    endpoint: 'launcher_groups',
    method: 'POST',
    where: 'launcher panel, board write',
    scenario: panelWrite,
    outcomes: {
      status: error('Failed to sync to server'),
      notJson: none,
      wrongShape: none,
      drop: error('Failed to sync to server'),
    },
    wrongShape: STATUS_ONLY_WRONG_SHAPE,
  },
  // The frame notes a version it cannot get on the console only.
  {
    endpoint: 'ver',
    where: 'frame, version display',
    scenario: frameVersion,
    outcomes: { status: none, notJson: none, wrongShape: none, drop: none },
    wrongShape: { ver: 5 },
  },
  // Probing is silent: a failed probe of the address starts a scan, which finds nothing.
  {
    endpoint: 'ver',
    where: 'login view, address probe and port scan',
    nav: false,
    scenario: loginProbe,
    outcomes: { status: none, notJson: none, wrongShape: none, delay: none, drop: none },
    wrongShape: { ver: 12 },
    delayMs: 1500,
  },
  // A refused agreement shows nothing; one that cannot be fetched or read warns and does not block the login.
  {
    endpoint: 'agreement',
    where: 'login view',
    nav: false,
    scenario: agreementFetch,
    outcomes: {
      status: none,
      notJson: warning('Failed to load user agreement'),
      wrongShape: none,
      drop: warning('Failed to load user agreement'),
    },
    wrongShape: { agreement: ['<b>terms</b>'] },
  },
  {
    endpoint: 'login',
    where: 'login view',
    nav: false,
    scenario: loginSubmit,
    outcomes: {
      status: error('Login failed'),
      notJson: error('Login failed'),
      wrongShape: error('Login failed'),
      delay: error('Login failed'),
      drop: error(NO_REPLY),
    },
    wrongShape: { access_token: 42 },
    delayMs: 11500, // past the login's time limit of 10 s
  },
  // Status-only requests: a 2xx reply is a success whatever its body.
  {
    endpoint: 'openfile',
    where: 'row menu, Open',
    entry: 'open',
    scenario: rowMenuAction,
    outcomes: {
      status: error('Run failed'),
      notJson: success('Running'),
      wrongShape: success('Running'),
      drop: error(NO_REPLY),
    },
    wrongShape: STATUS_ONLY_WRONG_SHAPE,
  },
  {
    endpoint: 'locate/',
    where: 'row menu, Show in Folder',
    entry: 'showInFolder',
    scenario: rowMenuAction,
    outcomes: {
      status: error('Locate failed'),
      notJson: success('Locate request sent'),
      wrongShape: success('Locate request sent'),
      drop: error(NO_REPLY),
    },
    wrongShape: STATUS_ONLY_WRONG_SHAPE,
  },
  // The clipboard shows the service's own message of a failed reply.
  {
    endpoint: 'clipboard',
    where: 'row menu, Copy',
    entry: 'copy',
    scenario: rowMenuAction,
    outcomes: {
      status: error('Failed to copy: internal error'),
      notJson: success('Copied: '),
      wrongShape: success('Copied: '),
      drop: error(`Failed to copy: ${NO_REPLY}`),
    },
    wrongShape: STATUS_ONLY_WRONG_SHAPE,
  },
  {
    endpoint: 'download/',
    where: 'row menu, Download in a new window',
    scenario: downloadWindow,
    outcomes: { status: none, notJson: none, drop: none },
  },
  {
    endpoint: 'download/',
    where: 'preview, text fetch',
    scenario: previewText,
    outcomes: { status: error('HTTP 500'), notJson: none, drop: error(NO_REPLY) },
  },
]

failureTable(ROWS, () => env)

test('the table covers every request the client sends, and the list names every endpoint of the client', () => {
  assert.deepEqual(coverageGaps('views', ROWS), { uncovered: [], unlisted: [] })
  assert.deepEqual(endpointsInSource(clientSource(uiDir)), [...new Set(CLIENT_ENDPOINTS.map((e) => e.endpoint))].sort())
})
