// Launcher panel benchmark: opening the panel to its tiles painted, and a drag's drop to the board written,
// for a board of 40 groups x 25 items against a nearly empty board in the same run.
// Options: --runs N (default 10).
import { readFileSync } from 'node:fs'
import { performance } from 'node:perf_hooks'
import { openLoggedIn, setStorage, startEnvironment } from '../../ui/e2e/support/index.mjs'

const at = process.argv.indexOf('--runs')
const RUNS = at > 0 ? Number(process.argv[at + 1]) : 10

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]
}
const ms = (v) => `${v.toFixed(1)} ms`
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')

function boardOf(groups, items) {
  return Array.from({ length: groups }, (_, g) => ({
    name: `Group ${g + 1}`,
    items: Array.from({ length: items }, (_, i) => `/opt/apps/group-${g + 1}/tool-${i + 1}.exe`),
  }))
}

const env = await startEnvironment()
try {
  const token = await env.service.login()
  const store = (groups) =>
    fetch(`${env.service.url}/api/launcher_groups`, {
      method: 'POST',
      headers: { Authorization: token, 'Content-Type': 'application/json' },
      body: JSON.stringify({ groups }),
    })

  /** Navigation start to the frame after all `count` tiles are in the page, in the page's own clock. */
  async function openToPainted(count) {
    const page = await env.browser.newPage()
    await setStorage(page, env.ui.url, {}, { clear: true })
    await openLoggedIn(page, env, { route: '/launcher-panel' })
    const painted = await page.evaluate(
      (count) =>
        new Promise((resolve) => {
          const check = () => {
            if (document.querySelectorAll('.launcher-tile').length >= count) {
              requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0))
            } else requestAnimationFrame(check)
          }
          check()
        }),
      count,
    )
    await page.close()
    return painted
  }

  /** Mouse up on a drop to the end of the board's write, seen from outside the page. */
  async function dropToWritten() {
    const page = await env.browser.newPage()
    await setStorage(page, env.ui.url, {}, { clear: true })
    await openLoggedIn(page, env, { route: '/launcher-panel' })
    await page.locator('.launcher-tile').first().waitFor()
    await page.locator('.launcher-edit-mode').click()
    const from = await page.locator('.launcher-grid').nth(0).locator('.launcher-tile').first().boundingBox()
    const to = await page.locator('.launcher-grid').nth(1).locator('.launcher-tile').first().boundingBox()
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2)
    await page.mouse.down()
    for (let i = 1; i <= 15; i++) {
      await page.mouse.move(from.x + ((to.x + to.width * 0.3 - from.x) * i) / 15, from.y + from.height / 2 + ((to.y - from.y) * i) / 15)
      await page.waitForTimeout(15)
    }
    await page.waitForTimeout(250)
    const written = page.waitForResponse((r) => r.request().method() === 'POST' && new URL(r.url()).pathname === '/api/launcher_groups')
    const start = performance.now()
    await page.mouse.up()
    await written
    const took = performance.now() - start
    await page.close()
    return took
  }

  const cases = [
    ['small board (2 x 1)', boardOf(2, 1)],
    ['40 groups x 25 items', boardOf(40, 25)],
  ]
  console.log(`launcher panel benchmark: ${RUNS} runs each (load average ${load()})`)
  const figures = []
  for (const [label, groups] of cases) {
    const count = groups.reduce((n, g) => n + g.items.length, 0)
    const open = []
    const drop = []
    for (let i = 0; i < RUNS; i++) {
      await store(groups)
      open.push(await openToPainted(count))
      await store(groups)
      drop.push(await dropToWritten())
    }
    figures.push({ open, drop })
    console.log(`${label}: open to tiles painted p50 ${ms(percentile(open, 50))} p95 ${ms(percentile(open, 95))}; ` +
      `drop to board written p50 ${ms(percentile(drop, 50))} p95 ${ms(percentile(drop, 95))}`)
  }
  const [small, big] = figures
  console.log(`ratios (40 x 25 against the small board): open p50 ${(percentile(big.open, 50) / percentile(small.open, 50)).toFixed(2)} ` +
    `p95 ${(percentile(big.open, 95) / percentile(small.open, 95)).toFixed(2)}; drop p50 ` +
    `${(percentile(big.drop, 50) / percentile(small.drop, 50)).toFixed(2)} p95 ${(percentile(big.drop, 95) / percentile(small.drop, 95)).toFixed(2)}`)
  console.log(`(load average ${load()})`)
} finally {
  await env.close()
}
