// Real-window test of the first login through the port scan, many times in a row: each run is a fresh client
// with an empty profile, whose login page finds no service at its default address and scans the default port
// range; the stand-in service listens inside that range. The user's steps follow: the service chosen in the
// scan dialog and "Use Selected", the agreement accepted, the account typed, "Login". Every run's first scan
// must find the service, and every run must reach the search view with a stored token within 15 s of the click.
//
//   node login_scan_test.mjs <path-to-quillmere> <path-to-quillmere-devservice> [runs]

import assert from 'node:assert/strict'
import { mkdirSync, readFileSync } from 'node:fs'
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
/** Ports of `PORTS` the web engine refuses to fetch from (net::ERR_UNSAFE_PORT): no scan could find a service there. */
const UNSAFE_PORTS = new Set([1719, 1720, 1723, 2049])

/** A port of `PORTS` free at this moment. */
async function freePortInScanRange() {
  for (;;) {
    const port = PORTS.from + Math.floor(Math.random() * (PORTS.to - PORTS.from))
    if (UNSAFE_PORTS.has(port)) continue
    const free = await new Promise((resolve) => {
      const server = net.createServer()
      server.once('error', () => resolve(false))
      server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)))
    })
    if (free) return port
  }
}

const TCP_STATES = { '01': 'ESTABLISHED', '04': 'FIN_WAIT1', '05': 'FIN_WAIT2', '06': 'TIME_WAIT', '08': 'CLOSE_WAIT', '0A': 'LISTEN' }

/**
 * The service's side at a moment (the login's click, a stall): its TCP connections by state (/proc/net/tcp),
 * the listener's queue of accepted connections no worker has taken yet, and how long a request of another
 * client takes.
 */
async function serviceSide(baseUrl) {
  const port = Number(new URL(baseUrl).port)
  const connections = {}
  let acceptQueue = 0
  for (const line of readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const [, local, , code, queues] = line.trim().split(/\s+/)
    if (!local || parseInt(local.split(':')[1], 16) !== port) continue
    const state = TCP_STATES[code] ?? code
    connections[state] = (connections[state] ?? 0) + 1
    if (state === 'LISTEN') acceptQueue = parseInt(queues.split(':')[1], 16)
  }
  const started = Date.now()
  const anotherClient = await fetch(`${baseUrl}/api/ver`, { signal: AbortSignal.timeout(10000) }).then(
    (reply) => `${reply.status} in ${Date.now() - started} ms`,
    (error) => `${error.name} after ${Date.now() - started} ms`,
  )
  return { connections, acceptQueue, anotherClient }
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

/** One first login on client `number`: { ok, loginMs, atClick, state }, or { missed } when the scan did not find the service. */
async function loginThroughScan(number, baseUrl) {
  const cwd = join(root, `client-${number}`)
  mkdirSync(cwd)
  const client = new Client(`client-${number}`, { cwd })
  try {
    await client.start()
    const { page } = client
    // The scan finds the service (maybe beside others on this machine): it is chosen, then "Use Selected".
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
    if (found === 'missed') {
      const dialog = await page.evaluate(() => document.querySelector('.scan-dialog')?.innerText.replace(/\s+/g, ' '))
      return { missed: `${dialog}; the service: ${JSON.stringify(await serviceSide(baseUrl))}` }
    }
    assert.ok(await clickIn(page, '.scan-dialog .scan-use'), '"Use Selected" clicked')
    await waitFor('the agreement', () => clickIn(page, '.agreement-dialog__actions button'), 30000)
    await page.type('input[name="username"]', 'root')
    await page.type('input[name="password"]', PASSWORD)
    await waitFor('the address filled', async () => (await pageState(page)).address === baseUrl)
    const atClick = (await serviceSide(baseUrl)).connections
    assert.ok(await clickIn(page, '.login-view__submit'), '"Login" clicked')
    const clicked = Date.now()
    let state
    do {
      state = await pageState(page)
      if (state.path === '/search' && state.token) return { ok: true, loginMs: Date.now() - clicked, atClick }
      await new Promise((resolve) => setTimeout(resolve, 100))
    } while (Date.now() < clicked + 15000)
    return { ok: false, atClick, state: { ...state, service: await serviceSide(baseUrl) } }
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
    outcomes.push(outcome.ok === true)
    const { ok, state, missed, ...figures } = outcome
    const text = missed ? `the scan missed the service: ${missed}` : ok ? 'on /search' : `stalled: ${JSON.stringify(state)}`
    console.log(`# run ${run}: ${text} ${JSON.stringify(figures)}`)
  }
  await check(`${RUNS} first scans find the service and ${RUNS} logins on fresh profiles reach the search view`, async () => {
    assert.equal(`${outcomes.filter(Boolean).length} of ${RUNS}`, `${RUNS} of ${RUNS}`)
  })
}

await runWindowTest([loginsInARow])
