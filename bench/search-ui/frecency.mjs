// The quick launcher with 500 remembered opens against the same view with none: key press to rows painted, in one
// browser against one stand-in service (synthetic index). The two pages type the same words in turn, word by word,
// so that both see the same load; the remembered entries are rows of the index whose names hold the typed words,
// so the "Opened before" group is drawn and filtered on every key as a user's would be.
// Options: --entries N (default 1000000), --queries N (default 30), --remembered N (default 500).
import { performance } from 'node:perf_hooks'
import { openLoggedIn, setStorage, startEnvironment } from '../../ui/e2e/support/index.mjs'
import { instrument, load, ms, percentile } from './pageProbes.mjs'

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`)
  return at > 0 ? Number(process.argv[at + 1]) : fallback
}
const ENTRIES = option('entries', 1000000)
const QUERIES = option('queries', 30)
const REMEMBERED = option('remembered', 500)
const GOAL = 1.05
const PAGE_SIZE = 100
const REMEMBERED_KEY = 'launcherRememberedOpens'

const verdict = (value) => `${value.toFixed(3)} (goal <= ${GOAL}: ${value <= GOAL ? 'met' : 'NOT met'})`

/** Rows of the index: the words to type, and the remembered entries whose names hold them. */
async function pickWordsAndEntries(service, token) {
  const res = await fetch(`${service.url}/api/quick_launcher`, {
    method: 'POST',
    headers: { Authorization: token, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      search_content: 'a', mode: 'wildcard', case_sensitive: false, search_by: 'full_path', sort_by: 'modified',
      sort_asc: false, content_plugin: [''], kind: 0, start: 0, end: 4999,
    }),
  })
  const rows = (await res.json()).data
  const byWord = new Map()
  for (const row of rows) {
    for (const word of row.name.toLowerCase().split(/[^a-z]+/)) {
      if (word.length < 5 || word.length > 8) continue
      if (!byWord.has(word)) byWord.set(word, [])
      byWord.get(word).push(row)
    }
  }
  const all = [...byWord.keys()]
  const step = Math.max(1, Math.floor(all.length / QUERIES))
  const words = all.filter((_, i) => i % step === 0).slice(0, QUERIES)
  // Entries of the typed words first (each word's group has entries to show), then any others up to the count.
  const chosen = new Map()
  for (const word of words) for (const row of byWord.get(word).slice(0, 8)) chosen.set(row.full_path, row)
  for (const row of rows) if (chosen.size < REMEMBERED) chosen.set(row.full_path, row)
  const now = Date.now()
  const entries = [...chosen.values()].slice(0, REMEMBERED).map((row, i) => ({
    server_name: row.server_name,
    full_path: row.full_path,
    name: row.name,
    folder: row.folder,
    count: 1 + (i % 7),
    uses: Array.from({ length: Math.min(10, 1 + (i % 7)) }, (_, k) => now - (i + k) * 3_600_000),
  }))
  return { words, entries }
}

async function openLauncher(env, remembered) {
  const page = await env.browser.newPage()
  await setStorage(page, env.ui.url, {}, { clear: true })
  const extra = { quickLauncherPageSizePref: String(PAGE_SIZE), quickLauncherLoadIcons: 'false' }
  if (remembered.length > 0) extra[REMEMBERED_KEY] = JSON.stringify(remembered)
  await openLoggedIn(page, { uiUrl: env.ui.url, service: env.service }, { route: '/quick-launcher', extra })
  const input = page.locator('.quick-launcher-view .search-input input')
  await input.waitFor()
  await page.evaluate(instrument, '/api/quick_launcher')
  return { page, input, samples: [] }
}

/** Waits until no search is loading and nothing has been painted for `quietMs`. */
async function settle(page, quietMs) {
  await page.waitForFunction(() => !document.querySelector('.result-table[aria-busy="true"]'), null, { timeout: 30000, polling: 100 })
  let last = -1
  for (;;) {
    const count = await page.evaluate(() => window.__paints.length)
    if (count === last) return
    last = count
    await page.waitForTimeout(quietMs)
  }
}

/** Types `word` one key at a time, waiting for each reply; records key press to the next paint of the rows. */
async function typeWord(view, word) {
  // A page behind another gets no animation frames: the one typing into comes to the front.
  await view.page.bringToFront()
  await view.input.fill('')
  await settle(view.page, 150)
  for (const char of word) {
    const replies = await view.page.evaluate(() => window.__fetches.length)
    await view.page.keyboard.press(char)
    await view.page.waitForFunction((before) => window.__fetches[before]?.read >= 0, replies, { timeout: 30000, polling: 5 })
    await settle(view.page, 200)
    const { key, paint } = await view.page.evaluate(() => {
      const read = window.__fetches.at(-1).read
      return { key: window.__keys.at(-1), paint: window.__paints.find((time) => time >= read) }
    })
    view.samples.push(paint === undefined ? null : paint - key)
  }
}

const started = performance.now()
const env = await startEnvironment({ service: { args: ['--synthetic', String(ENTRIES)] } })
try {
  const token = await env.service.login()
  const { words, entries } = await pickWordsAndEntries(env.service, token)
  console.log(
    `quick launcher remembered opens: ${ENTRIES} synthetic entries, ${words.length} words, ${entries.length} ` +
      `remembered against none (load average ${load()})`,
  )
  const none = await openLauncher(env, [])
  const full = await openLauncher(env, entries)
  const shown = []
  for (const [i, word] of words.entries()) {
    // Which page goes first alternates, so that neither always types into a warmer service cache.
    for (const view of i % 2 ? [full, none] : [none, full]) await typeWord(view, word)
    shown.push(await full.page.locator('.remembered-group__entry').count())
  }
  // Only the key presses that painted rows on both pages count.
  const pairs = none.samples.map((a, i) => [a, full.samples[i]]).filter(([a, b]) => a !== null && b !== null)
  const a = pairs.map(([v]) => v)
  const b = pairs.map(([, v]) => v)
  const p = (values, q) => percentile(values, q)
  console.log(`  key presses painted on both: ${pairs.length}; words with the group shown: ${shown.filter((n) => n > 0).length} of ${words.length}`)
  console.log(`  none         p50 ${ms(p(a, 50))}  p95 ${ms(p(a, 95))}`)
  console.log(`  ${entries.length} remembered p50 ${ms(p(b, 50))}  p95 ${ms(p(b, 95))}`)
  console.log(`  remembered / none  p50 ${verdict(p(b, 50) / p(a, 50))}  p95 ${(p(b, 95) / p(a, 95)).toFixed(3)}`)
  await none.page.close()
  await full.page.close()
  console.log(`took ${((performance.now() - started) / 1000).toFixed(0)} s (load average ${load()})`)
} finally {
  await env.close()
}
