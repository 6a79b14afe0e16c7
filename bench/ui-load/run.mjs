// See run.sh. Figures only; the goals are printed next to them.
import { brotliCompressSync, constants } from 'node:zlib'
import { launchBrowser, serveUi, setStorage } from '../../ui/e2e/support/index.mjs'

const LOGIN_BUDGET_BYTES = 350 * 1024
const SCAN_RATIO_GOAL = 120
/** A loopback address that never answers, so the login view starts a scan at once. */
const DEAD_URL = 'http://127.0.0.1:1'
const FULL_RANGE = { startPort: 80, endPort: 10000, timeout: 300 }
const ONE_BATCH = { startPort: 80, endPort: 179, timeout: 300 }
const SUMMARY = 'No Quillmere services found'
const BATCH_RUNS = 5

const brotliSize = (buffer) =>
  brotliCompressSync(buffer, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: buffer.length } }).length

async function loginRouteWeight(page, uiUrl) {
  const files = new Map()
  const onResponse = async (response) => {
    const type = response.request().resourceType()
    if (type !== 'script' && type !== 'stylesheet') return
    files.set(response.url(), { type, body: response.body() })
  }
  page.on('response', onResponse)
  await setStorage(page, uiUrl, { apiBaseUrl: DEAD_URL, locale: 'en', scan_config: JSON.stringify({ startPort: 1, endPort: 1, timeout: 300 }) }, { clear: true })
  await page.goto(`${uiUrl}/login`, { waitUntil: 'networkidle' })
  await page.locator('.login-view').waitFor()
  page.off('response', onResponse)
  let total = 0
  const rows = []
  for (const [url, file] of files) {
    const body = await file.body
    const size = brotliSize(body)
    total += size
    rows.push({ file: new URL(url).pathname, type: file.type, raw: body.length, brotli: size })
  }
  return { total, rows }
}

/** Opens the login view with `config`, lets its automatic scan end, then times one "New Scan" in the page. */
async function timeScan(page, uiUrl, config, runs) {
  await setStorage(page, uiUrl, { apiBaseUrl: DEAD_URL, locale: 'en', scan_config: JSON.stringify(config) }, { clear: true })
  await page.goto(`${uiUrl}/login`)
  const info = page.locator('.scan-dialog__info', { hasText: SUMMARY })
  await info.waitFor({ timeout: 600000 })
  const times = []
  for (let i = 0; i < runs; i++) {
    times.push(
      await page.evaluate(
        (summary) =>
          new Promise((resolve) => {
            const info = document.querySelector('.scan-dialog__info')
            let started = false
            const observer = new MutationObserver(() => {
              const text = info.textContent ?? ''
              if (!text.includes(summary)) started = true
              else if (started) {
                observer.disconnect()
                resolve(performance.now() - t0)
              }
            })
            observer.observe(info, { childList: true, characterData: true, subtree: true })
            const t0 = performance.now()
            document.querySelector('.scan-new').click()
          }),
        SUMMARY,
      ),
    )
  }
  return times
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

const ui = await serveUi()
const browser = await launchBrowser()
try {
  const page = await browser.newPage()
  const weight = await loginRouteWeight(page, ui.url)
  console.log('login route: scripts and style sheets (Brotli, quality 11)')
  for (const row of weight.rows) console.log(`  ${row.type.padEnd(10)} ${String(row.raw).padStart(8)} raw ${String(row.brotli).padStart(8)} br  ${row.file}`)
  const kb = (bytes) => (bytes / 1024).toFixed(1)
  console.log(`login_route_brotli_bytes ${weight.total} (${kb(weight.total)} KB; goal <= ${kb(LOGIN_BUDGET_BYTES)} KB: ${weight.total <= LOGIN_BUDGET_BYTES ? 'met' : 'MISSED'})`)

  const batchTimes = await timeScan(page, ui.url, ONE_BATCH, BATCH_RUNS)
  const batchMs = median(batchTimes)
  const [fullMs] = await timeScan(page, ui.url, FULL_RANGE, 1)
  const ratio = fullMs / batchMs
  console.log(`scan_one_batch_ms ${batchMs.toFixed(1)} (median of ${BATCH_RUNS}: ${batchTimes.map((t) => t.toFixed(1)).join(', ')})`)
  console.log(`scan_full_default_ms ${fullMs.toFixed(1)} (9921 ports, 100 batches, no service listening)`)
  console.log(`scan_full_over_one_batch ${ratio.toFixed(1)} (goal <= ${SCAN_RATIO_GOAL}: ${ratio <= SCAN_RATIO_GOAL ? 'met' : 'MISSED'})`)
} finally {
  await browser.close()
  await ui.close()
}
