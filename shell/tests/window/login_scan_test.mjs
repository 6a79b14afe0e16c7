// Real-window test of the first login through the port scan, many times in a row: each run is a fresh client
// with an empty profile, whose login page finds no service at its default address and scans the default port
// range; the stand-in service listens inside that range. The user's steps follow: the service chosen in the
// scan dialog and "Use Selected", the agreement accepted, the account typed, "Login". Every run must reach
// the search view with a stored token.
//
//   node login_scan_test.mjs <path-to-quillmere> <path-to-quillmere-devservice> [runs]

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import net from 'node:net'
import { join } from 'node:path'
import { Client, check, root, runWindowTest, startService, waitFor } from './session.mjs'

const devservice = process.argv[3]
const RUNS = Number(process.argv[4] ?? 20)
const PASSWORD = 'scan-loop'
/**
 * The ports of the default scan range (80 to 10000) the service may take: above the well-known ports, and in
 * the scan's first fifth, so that each run finds it after a few thousand refused probes, not all of them.
 */
const PORTS = { from: 1024, to: 3000 }

/** A port of `PORTS` free at this moment. */
async function freePortInScanRange() {
  for (;;) {
    const port = PORTS.from + Math.floor(Math.random() * (PORTS.to - PORTS.from))
    const free = await new Promise((resolve) => {
      const server = net.createServer()
      server.once('error', () => resolve(false))
      server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)))
    })
    if (free) return port
  }
}

/**
 * The service's side of a stalled run: its TCP connections by state, the listener's queue of accepted
 * connections no worker has taken yet, and how long a request of another client takes.
 */
function serviceSide(baseUrl) {
  const port = new URL(baseUrl).port
  const sh = (command) => {
    try {
      return execFileSync('sh', ['-c', command], { encoding: 'utf8', timeout: 10000 }).trim()
    } catch (error) {
      return `(${error.message.split('\n')[0]})`
    }
  }
  return {
    connections: sh(`ss -tanH '( sport = :${port} )' | awk '{print $1}' | sort | uniq -c | tr -s ' ' | tr '\n' ';'`),
    listener: sh(`ss -ltnH '( sport = :${port} )' | awk '{print "waiting " $2 " of backlog " $3}'`),
    anotherClient: sh(`curl -s -m 10 -o /dev/null -w '%{http_code} in %{time_total}s' ${baseUrl}/api/ver`),
  }
}

/** What the login page shows at a moment, for the run's outcome and for a failure's report. */
function pageState(page) {
  return page.evaluate(() => ({
    path: location.pathname,
    token: localStorage.getItem('access_token') !== null,
    address: document.querySelector('input[name="apiBaseUrl"]')?.value ?? null,
    loginLoading: document.querySelector('.login-view__submit')?.classList.contains('is-loading') ?? false,
    messages: [...document.querySelectorAll('.el-message__content')].map((m) => m.textContent),
  }))
}

/** Clicks the first element of `selector` whose text (trimmed) is `text`, or the first at all without `text`. */
function clickIn(page, selector, text) {
  return page.evaluate(
    (s, t) => {
      const element = [...document.querySelectorAll(s)].find((e) => t === undefined || e.textContent.trim() === t)
      if (!element || element.getClientRects().length === 0) return false
      element.click()
      return true
    },
    selector,
    text,
  )
}

async function loginThroughScan(run, baseUrl) {
  const cwd = join(root, `run-${run}`)
  mkdirSync(cwd)
  const client = new Client(`run-${run}`, { cwd })
  try {
    await client.start()
    const { page } = client
    // The scan finds the service (maybe beside others on this machine): it is chosen, then "Use Selected". On a
    // loaded machine a probe can miss its time limit of 300 ms; as a user would, the test then raises the limit
    // in the dialog and scans again.
    let scans = 1
    for (;;) {
      const found = await waitFor(
        'the scan to find the service or to end',
        () =>
          page.evaluate((url) => {
            const row = [...document.querySelectorAll('.scan-dialog__service')].find((e) => e.querySelector('.scan-dialog__url')?.textContent === url)
            if (row && !row.classList.contains('is-checked')) row.click()
            if (row?.classList.contains('is-checked')) return 'chosen'
            const newScan = document.querySelector('.scan-dialog .scan-new')
            return newScan && !newScan.disabled && document.querySelector('.scan-dialog .scan-cancel')?.disabled ? 'missed' : null
          }, baseUrl),
        90000,
      )
      if (found === 'chosen') break
      assert.ok(scans < 3, `three scans missed the service; it answers another client: ${JSON.stringify(serviceSide(baseUrl))}`)
      scans++
      await page.click('.scan-dialog .scan-timeout input', { clickCount: 3 })
      await page.keyboard.type('2000')
      await page.keyboard.press('Tab')
      assert.ok(await clickIn(page, '.scan-dialog .scan-new'), 'a new scan started')
    }
    assert.ok(await clickIn(page, '.scan-dialog .scan-use'), '"Use Selected" clicked')
    await waitFor('the agreement', () => clickIn(page, '.agreement-dialog__actions button'), 30000)
    await page.type('input[name="username"]', 'root')
    await page.type('input[name="password"]', PASSWORD)
    await waitFor('the address filled', async () => (await pageState(page)).address === baseUrl)
    const atClick = serviceSide(baseUrl).connections
    assert.ok(await clickIn(page, '.login-view__submit'), '"Login" clicked')
    const clicked = Date.now()
    let state
    do {
      state = await pageState(page)
      if (state.path === '/search' && state.token) return { ok: true, scans, loginMs: Date.now() - clicked, atClick }
      await new Promise((resolve) => setTimeout(resolve, 100))
    } while (Date.now() < clicked + 15000)
    return { ok: false, scans, atClick, state: { ...state, service: serviceSide(baseUrl) } }
  } finally {
    await client.close()
  }
}

async function loginsInARow() {
  const port = await freePortInScanRange()
  const { baseUrl } = await startService(devservice, { 'notes.txt': 'hello' }, PASSWORD, { port })
  const outcomes = []
  for (let run = 1; run <= RUNS; run++) {
    const outcome = await loginThroughScan(run, baseUrl)
    outcomes.push(outcome.ok)
    const { ok, state, ...figures } = outcome
    console.log(`# run ${run}: ${ok ? 'on /search' : `stalled: ${JSON.stringify(state)}`} ${JSON.stringify(figures)}`)
  }
  await check(`${RUNS} logins through the scan on fresh profiles reach the search view`, async () => {
    assert.equal(`${outcomes.filter(Boolean).length} of ${RUNS}`, `${RUNS} of ${RUNS}`)
  })
}

await runWindowTest([loginsInARow])
