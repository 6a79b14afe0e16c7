// The one driver of the request-failure tables: the ways a request can fail, how a case is run, and what every
// case checks (no uncaught exception, the view still drawn, the view's own message, the state kept).
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { openLoggedInPage } from './session.mjs'

/**
 * The ways a request can fail, keyed as the rows' `outcomes` name them. `wrongShape` is each row's own reply of
 * the wrong shape; `delay` waits the row's `delayMs` before the real reply, past the client's time limit.
 */
export const FAULTS = {
  status: { name: 'a 500 with a JSON error', fault: () => ({ status: 500, body: { message: 'internal error' } }) },
  notJson: { name: 'a 200 that is not JSON', fault: () => ({ status: 200, body: '<html>proxy error</html>' }) },
  wrongShape: { name: 'a 200 of the wrong shape', fault: (row) => ({ status: 200, body: row.wrongShape }) },
  delay: { name: 'a delay past the time limit', fault: (row) => ({ delay_ms: row.delayMs }) },
  drop: { name: 'a dropped connection', fault: () => ({ drop: true }) },
}

/** The web engine's own text for a request that got no reply, which views show where they show a failure's text. */
export const NO_REPLY = 'Failed to fetch'

/** Expected messages: one transient message of a kind with a text, or `none` (no error or warning shown). */
export const error = (text) => ({ kind: 'error', text })
export const warning = (text) => ({ kind: 'warning', text })
export const success = (text) => ({ kind: 'success', text })
export const info = (text) => ({ kind: 'info', text })
export const none = null

/** The outcomes of a read that a view reports with `message` and takes as it stands when it is of the wrong shape. */
export function failedRead(message, dropMessage = message) {
  return { status: error(message), notJson: error(message), wrongShape: none, drop: error(dropMessage) }
}

/** Error and warning messages shown now. */
export const shownProblems = (page) =>
  page
    .locator('.el-message--error, .el-message--warning')
    .allInnerTexts()
    .then((t) => t.map((s) => s.trim()))

/** The view is drawn: a view with content (and, when logged in, the navigation bar above it). */
export async function assertDrawn(page, { nav = true } = {}) {
  if (nav) assert.equal(await page.locator('.nav-bar').count(), 1, 'the navigation bar is gone')
  const viewText = await page.evaluate(() => document.querySelector('main.view-area')?.textContent?.trim().length ?? 0)
  assert.ok(viewText > 0, 'the view is blank')
}

/** Waits for the expected message (and shows no problem beside a good outcome), or checks that none shows. */
export async function assertMessage(page, expected) {
  if (expected) {
    await page.locator(`.el-message--${expected.kind}`, { hasText: expected.text }).first().waitFor({ timeout: 15000 })
    if (expected.kind === 'success' || expected.kind === 'info') assert.deepEqual(await shownProblems(page), [])
  } else {
    assert.deepEqual(await shownProblems(page), [])
  }
}

const describeOutcome = (expected) => (expected ? `${expected.kind} "${expected.text}"` : 'no message')

/**
 * Registers one test per row and fault of `rows`. A row: { endpoint, method?, where, outcomes, wrongShape?,
 * delayMs?, nav?, scenario }. `outcomes` maps each fault key that applies to the expected message. The scenario
 * gets { env, row, fault, expected, open(route, storage), inject() }: it opens the view (with `open`, so the driver
 * closes it), calls `inject()` when the fault is to be set, makes the view send the request, and resolves to
 * { page, errors, kept? }. The driver then checks the message, runs `kept` (the previous state, and whatever else
 * the view shows for the fault), checks the view is drawn and that nothing was thrown.
 */
export function failureTable(rows, getEnv) {
  for (const row of rows) {
    const label = `${row.method ? `${row.method} ` : ''}${row.endpoint} (${row.where})`
    describe(label, () => {
      for (const [key, expected] of Object.entries(row.outcomes)) {
        const fault = FAULTS[key]
        if (!fault) throw new Error(`${label}: unknown fault ${key}`)
        test(`${fault.name}: ${describeOutcome(expected)}`, () => runCase(getEnv(), row, key, expected))
      }
    })
  }
}

async function runCase(env, row, key, expected) {
  const pages = []
  const ctx = {
    env,
    row,
    fault: key,
    expected,
    async open(route, storage = {}) {
      const opened = await openLoggedInPage(env, route, storage)
      pages.push(opened.page)
      return opened
    },
    /** A page of its own for views outside the session (the login view). */
    async newPage() {
      const page = await env.browser.newPage()
      pages.push(page)
      const errors = []
      page.on('pageerror', (e) => errors.push(e))
      return { page, errors }
    },
    inject: (extra = {}) =>
      env.service.setFault({ endpoint: row.endpoint, method: row.method, ...FAULTS[key].fault(row), ...extra }),
  }
  try {
    const { page, errors, kept } = await row.scenario(ctx)
    await assertMessage(page, expected)
    await kept?.()
    await assertDrawn(page, { nav: row.nav ?? true })
    assert.deepEqual(errors.map(String), [])
  } finally {
    await env.service.clearFaults()
    for (const page of pages) await page.close()
  }
}

/** Resolves when the page's request to `/api/<endpoint>` (of `method`, when given) has been answered or has failed. */
export function settled(page, endpoint, method) {
  const matches = (r) =>
    new URL(r.url()).pathname.startsWith(`/api/${endpoint}`) &&
    r.method() !== 'OPTIONS' &&
    (!method || r.method() === method)
  const replied = page.waitForResponse((r) => matches(r.request()), { timeout: 20000 }).catch(() => null)
  const failed = page.waitForEvent('requestfailed', { predicate: matches, timeout: 20000 }).catch(() => null)
  return Promise.race([replied, failed])
}

/**
 * Arms the case's fault, then does `act` (what makes the page send the request) and waits until the page's
 * request to `/api/<endpoint>` (of `method`, when given) has been answered or has failed.
 */
export async function sendUnderFault(ctx, page, endpoint, act, method) {
  await ctx.inject()
  const done = settled(page, endpoint, method)
  await act()
  await done
}
