// Search view benchmark: key press to rows painted, requests per typed word, heap over a long session; the
// quick launcher's key press to rows painted against the bare page.
// Options: --entries N (default 1000000), --queries N (default 50), --searches N (default 1000),
// --parts latency,words,heap,launcher (default all four).
import { readFileSync } from 'node:fs'
import { performance } from 'node:perf_hooks'
import { BLANK_PATH, openLoggedIn, setStorage, startEnvironment } from '../../ui/e2e/support/index.mjs'

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`)
  return at > 0 ? Number(process.argv[at + 1]) : fallback
}
const ENTRIES = option('entries', 1000000)
const QUERIES = option('queries', 50)
const SEARCHES = option('searches', 1000)
const PAGE_SIZE = 100
const partsAt = process.argv.indexOf('--parts')
const PARTS = new Set(partsAt > 0 ? process.argv[partsAt + 1].split(',') : ['latency', 'words', 'heap', 'launcher'])

/** The views measured: route, the search endpoint, and their page-size and icon keys. */
const FILE_VIEW = { route: '/search', endpoint: '/api/search', pageSizeKey: 'pageSizePref', iconsKey: 'loadIcons' }
const LAUNCHER_VIEW = {
  route: '/quick-launcher',
  endpoint: '/api/quick_launcher',
  pageSizeKey: 'quickLauncherPageSizePref',
  iconsKey: 'quickLauncherLoadIcons',
}

function percentile(values, p) {
  if (values.length === 0) return NaN
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]
}
const ms = (v) => `${v.toFixed(1)} ms`
const median = (values) => percentile(values, 50)

// A 32 x 32 PNG, the shape of an icon the service sends.
const ICON_PNG =
  'iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAALklEQVR42u3OIQEAAAgDsEcjKVVPDMzE/DLbfoqAgICAgICAgICAgICAgMB34AA7WXCmldc7QQAAAABJRU5ErkJggg=='

/** Records, inside the page, key presses and the moments changed rows or totals were painted. */
function instrument(endpoint) {
  const w = window
  w.__keys = []
  w.__paints = []
  w.__changes = []
  w.__fetches = []
  // Times of each search request as the page sees it: sent, and its body read.
  const realFetch = w.fetch.bind(w)
  w.fetch = async (input, init) => {
    if (!String(input).endsWith(endpoint)) return realFetch(input, init)
    const record = { sent: performance.now(), read: NaN }
    w.__fetches.push(record)
    const response = await realFetch(input, init)
    const text = response.text.bind(response)
    response.text = async () => {
      const body = await text()
      record.read = performance.now()
      return body
    }
    return response
  }
  w.__liveUrls = 0
  addEventListener('keydown', (e) => w.__keys.push(e.timeStamp), true)
  let scheduled = false
  const channel = new MessageChannel()
  channel.port1.onmessage = () => {
    scheduled = false
    w.__paints.push(performance.now())
  }
  const observer = new MutationObserver(() => {
    if (scheduled) return
    scheduled = true
    w.__changes.push(performance.now())
    // The frame's paint follows the animation-frame callbacks; a message posted there runs after it.
    requestAnimationFrame(() => channel.port2.postMessage(0))
  })
  const watch = () => {
    const body = document.querySelector('.result-table__body')
    const total = document.querySelector('.search-total')
    if (!body || !total) return setTimeout(watch, 50)
    observer.observe(body, { childList: true, subtree: true, characterData: true })
    observer.observe(total, { childList: true, subtree: true, characterData: true })
  }
  watch()
}

function countObjectUrls() {
  const create = URL.createObjectURL.bind(URL)
  const revoke = URL.revokeObjectURL.bind(URL)
  window.__liveUrls = 0
  URL.createObjectURL = (blob) => {
    window.__liveUrls++
    return create(blob)
  }
  URL.revokeObjectURL = (url) => {
    window.__liveUrls--
    revoke(url)
  }
}

/** The search requests `page` sends: their bodies and the encodings they accept, in order. */
function recordSearches(page, endpoint = FILE_VIEW.endpoint) {
  const searches = []
  page.on('request', (r) => {
    if (r.method() === 'POST' && new URL(r.url()).pathname === endpoint) {
      searches.push({ endpoint, body: r.postData(), acceptEncoding: r.headers()['accept-encoding'] ?? '', at: performance.now() })
    }
  })
  return searches
}

async function openView(env, storage, prepare = async () => {}, view = FILE_VIEW) {
  const page = await env.browser.newPage()
  await page.addInitScript(countObjectUrls)
  await prepare(page)
  const searches = recordSearches(page, view.endpoint)
  await setStorage(page, env.ui.url, {}, { clear: true })
  await openLoggedIn(page, { uiUrl: env.ui.url, service: env.service }, {
    route: view.route,
    extra: { [view.pageSizeKey]: String(PAGE_SIZE), ...storage },
  })
  await page.locator('.search-input input').waitFor()
  await page.evaluate(instrument, view.endpoint)
  return { page, searches }
}

/** Waits until no search is loading and nothing has been painted for `quietMs`. */
async function settle(page, quietMs = 150) {
  // Polled on a timer: polling every animation frame would keep the page rendering while the service works.
  await page.waitForFunction(() => !document.querySelector('.result-table[aria-busy="true"]'), null, { timeout: 30000, polling: 100 })
  let last = -1
  for (;;) {
    const count = await page.evaluate(() => window.__paints.length)
    if (count === last) return
    last = count
    await page.waitForTimeout(quietMs)
  }
}

/** Distinct words of the synthetic names: every prefix of each one matches at least one entry. */
async function pickWords(env, token, count) {
  const res = await fetch(`${env.service.url}/api/search`, {
    method: 'POST',
    headers: { Authorization: token, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      search_content: 'a', mode: 'wildcard', case_sensitive: false, search_by: 'name', sort_by: 'name',
      sort_asc: true, content_plugin: [''], kind: 0, start: 0, end: 4999,
    }),
  })
  const words = new Set()
  for (const row of (await res.json()).data) {
    for (const word of row.name.toLowerCase().split(/[^a-z]+/)) if (word.length >= 5 && word.length <= 8) words.add(word)
  }
  const all = [...words]
  const step = Math.max(1, Math.floor(all.length / count))
  return all.filter((_, i) => i % step === 0).slice(0, count)
}

/** The service's own time for a request the page sent: the same body, and the same encodings accepted. */
async function replayTime(env, token, { endpoint, body, acceptEncoding }) {
  const times = []
  for (let i = 0; i < 3; i++) {
    const start = performance.now()
    const res = await fetch(`${env.service.url}${endpoint}`, {
      method: 'POST',
      headers: { Authorization: token, 'Content-Type': 'application/json', 'Accept-Encoding': acceptEncoding },
      body,
    })
    await res.arrayBuffer()
    times.push(performance.now() - start)
  }
  return median(times)
}

/** Types each word one key at a time into `input`, waiting for each reply, and times every key press. */
async function keyToPaint(env, token, words, { page, searches }, input) {
  const samples = []
  let unchanged = 0
  for (const word of words) {
    await input.fill('')
    await settle(page)
    for (const char of word) {
      const sent = searches.length
      const paints = await page.evaluate(() => window.__paints.length)
      await page.keyboard.press(char)
      const deadline = performance.now() + 30000
      while (searches.length === sent && performance.now() < deadline) await page.waitForTimeout(5)
      await settle(page, 200)
      const { key, paint, change, fetch } = await page.evaluate(
        (before) => ({
          key: window.__keys.at(-1),
          paint: window.__paints[before],
          change: window.__changes[before],
          fetch: window.__fetches.at(-1),
        }),
        paints,
      )
      if (paint === undefined) {
        unchanged++ // the reply left the rows and the total as they were: nothing to paint
        continue
      }
      samples.push({
        latency: paint - key,
        beforeRequest: fetch.sent - key,
        request: fetch.read - fetch.sent,
        afterReply: paint - fetch.read,
        toDom: change - fetch.read,
        sent: searches.at(-1),
      })
    }
  }
  await page.close()
  for (const sample of samples) sample.service = await replayTime(env, token, sample.sent)
  return { samples, unchanged }
}

/**
 * A bare page in the same browser: an input that sends the view's request for its text and writes one line of
 * the reply. Its figures are what the browser, the machine and the measurement cost any client at all.
 */
async function openBarePage(env, token, template, endpoint = FILE_VIEW.endpoint) {
  const page = await env.browser.newPage()
  const searches = recordSearches(page, endpoint)
  await page.goto(`${env.ui.url}${BLANK_PATH}`)
  await page.evaluate(
    ({ url, token, template, endpoint }) => {
      document.body.innerHTML =
        '<input id="bare-input"><div class="result-table"><div class="result-table__body"></div></div><div class="search-total"></div>'
      const input = document.getElementById('bare-input')
      const table = document.querySelector('.result-table')
      let latest = 0
      input.addEventListener('input', async () => {
        const id = ++latest
        table.setAttribute('aria-busy', 'true')
        const res = await fetch(`${url}${endpoint}`, {
          method: 'POST',
          headers: { Authorization: token, 'Content-Type': 'application/json' },
          body: JSON.stringify({ ...template, search_content: input.value }),
        })
        const reply = JSON.parse(await res.text())
        if (id !== latest) return
        document.querySelector('.result-table__body').textContent = reply.data[0]?.name ?? ''
        document.querySelector('.search-total').textContent = String(reply.total)
        table.setAttribute('aria-busy', 'false')
      })
    },
    { url: env.service.url, token, template, endpoint },
  )
  await page.evaluate(instrument, endpoint)
  return { page, searches }
}

function latencyFigures(samples) {
  const added = samples.map((s) => s.latency - s.service)
  return {
    latency: samples.map((s) => s.latency),
    service: samples.map((s) => s.service),
    added,
    own: samples.map((s) => s.beforeRequest + s.afterReply),
  }
}

async function requestsPerWord(env, words, holdMs = 0) {
  if (holdMs > 0) await env.service.setFault({ endpoint: 'search', delay_ms: holdMs })
  const { page, searches } = await openView(env, { loadIcons: 'false' })
  const input = page.locator('.search-input input')
  const perWord = []
  let keys = 0
  for (const word of words) {
    await input.fill('')
    await settle(page)
    const before = searches.length
    await input.pressSequentially(word, { delay: 40 })
    await settle(page, 300)
    perWord.push(searches.length - before)
    keys += word.length
  }
  await page.close()
  if (holdMs > 0) await env.service.clearFaults()
  return { perWord, keys }
}

/**
 * The stand-in service has no icons for synthetic entries: inside the page, icon requests are answered
 * with a real image per path, so every page of results creates its object URLs.
 */
function answerIcons(iconBase64) {
  const realFetch = window.fetch.bind(window)
  window.fetch = async (input, init) => {
    if (!String(input).endsWith('/api/icons_vec')) return realFetch(input, init)
    const paths = JSON.parse(String(init?.body ?? '{}')).paths ?? []
    const icons = paths.map(() => ({ status: 'success', format: 'png', data: iconBase64 }))
    return new Response(JSON.stringify({ icons }), { status: 200, headers: { 'Content-Type': 'application/json' } })
  }
}

async function heapOverSearches(env, words, total) {
  const { page } = await openView(env, { loadIcons: 'true' }, (p) => p.addInitScript(answerIcons, ICON_PNG))
  const cdp = await page.context().newCDPSession(page)
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage')
    await cdp.send('HeapProfiler.collectGarbage')
    const { usedSize } = await cdp.send('Runtime.getHeapUsage')
    const { nodes } = await cdp.send('Memory.getDOMCounters')
    const urls = await page.evaluate(() => window.__liveUrls)
    return { usedSize, nodes, urls }
  }
  const input = page.locator('.search-input input')
  const figures = {}
  let icons = 0
  for (let i = 1; i <= total; i++) {
    await input.fill(`${words[i % words.length].slice(0, 2 + (i % 3))}`)
    await settle(page, 60)
    if (i === 10) figures.after10 = await heap()
    if (i === 10) icons = await page.locator('.result-table img.result-table__icon').count()
  }
  figures.afterAll = await heap()
  await page.close()
  return { ...figures, icons }
}

const started = performance.now()
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')
const env = await startEnvironment({ service: { args: ['--synthetic', String(ENTRIES)] } })
try {
  const token = await env.service.login()
  const words = await pickWords(env, token, QUERIES)
  console.log(`search-ui benchmark: ${ENTRIES} synthetic entries, page size ${PAGE_SIZE}, ${words.length} queries (load average ${load()})`)

  if (PARTS.has('latency')) {
    const view = await openView(env, { loadIcons: 'false' })
    const { samples, unchanged } = await keyToPaint(env, token, words, view, view.page.locator('.search-input input'))
    const { latency, service, added, own } = latencyFigures(samples)
    console.log(`key press to rows painted (${samples.length} key presses, ${unchanged} left the rows unchanged)`)
    console.log(`  client + service   p50 ${ms(percentile(latency, 50))}  p95 ${ms(percentile(latency, 95))}`)
    console.log(`  service reply      p50 ${ms(percentile(service, 50))}  p95 ${ms(percentile(service, 95))}`)
    console.log(`  client adds        p50 ${ms(percentile(added, 50))}  p95 ${ms(percentile(added, 95))}  (goal: p95 <= 16 ms)`)
    console.log(`  as the page sees it: key to request sent p50 ${ms(percentile(samples.map((s) => s.beforeRequest), 50))}, ` +
      `request p50 ${ms(percentile(samples.map((s) => s.request), 50))}, reply read to rows painted p50 ${ms(percentile(samples.map((s) => s.afterReply), 50))}`)
    console.log(`  reply read to rows in the page p50 ${ms(percentile(samples.map((s) => s.toDom), 50))} ` +
      `p95 ${ms(percentile(samples.map((s) => s.toDom), 95))}; rows in the page to painted (the frame) ` +
      `p50 ${ms(percentile(samples.map((s) => s.afterReply - s.toDom), 50))} p95 ${ms(percentile(samples.map((s) => s.afterReply - s.toDom), 95))}`)
    console.log(`  client's own time  p50 ${ms(percentile(own, 50))}  p95 ${ms(percentile(own, 95))}  (key to request + reply to paint)`)

    // The same words on the bare page, with the view's own request body.
    const template = JSON.parse(view.searches.at(-1).body)
    const bare = await openBarePage(env, token, template)
    const bareRun = await keyToPaint(env, token, words, bare, bare.page.locator('#bare-input'))
    const b = latencyFigures(bareRun.samples)
    console.log(`bare page in the same browser (${bareRun.samples.length} key presses): adds p50 ${ms(percentile(b.added, 50))}  ` +
      `p95 ${ms(percentile(b.added, 95))}; request p50 ${ms(percentile(bareRun.samples.map((s) => s.request), 50))}, ` +
      `rows in the page to painted p50 ${ms(percentile(bareRun.samples.map((s) => s.afterReply - s.toDom), 50))} ` +
      `p95 ${ms(percentile(bareRun.samples.map((s) => s.afterReply - s.toDom), 95))}`)
    console.log(`  client adds beyond the bare page: p50 ${ms(percentile(added, 50) - percentile(b.added, 50))}  ` +
      `p95 ${ms(percentile(added, 95) - percentile(b.added, 95))}`)
  }

  if (PARTS.has('words')) {
    const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length
    const free = await requestsPerWord(env, words)
    console.log(`requests per typed word (40 ms between keys, ${free.keys} keys in ${free.perWord.length} words)`)
    console.log(`  service as it is:          mean ${mean(free.perWord).toFixed(2)}  max ${Math.max(...free.perWord)}`)
    // Every reply held for a second: each word is typed while its first request is in flight.
    const held = await requestsPerWord(env, words, 1000)
    console.log(`  replies held 1 s:          mean ${mean(held.perWord).toFixed(2)}  max ${Math.max(...held.perWord)}  (goal: <= 2 while a request is in flight)`)
  }

  if (PARTS.has('heap')) {
    const heap = await heapOverSearches(env, words, SEARCHES)
    const ratio = heap.afterAll.usedSize / heap.after10.usedSize
    const mb = (v) => `${(v / 1048576).toFixed(2)} MB`
    console.log(`heap with icons on (${heap.icons} icons per page)`)
    console.log(`  after 10 searches     ${mb(heap.after10.usedSize)}  DOM nodes ${heap.after10.nodes}  live icon URLs ${heap.after10.urls}`)
    console.log(`  after ${SEARCHES} searches   ${mb(heap.afterAll.usedSize)}  DOM nodes ${heap.afterAll.nodes}  live icon URLs ${heap.afterAll.urls}`)
    console.log(`  ratio ${ratio.toFixed(2)}  (goal: <= 1.5)`)
  }
  if (PARTS.has('launcher')) {
    // The quick launcher and the bare page with the launcher's own request, the same words, in the same run.
    const view = await openView(env, { [LAUNCHER_VIEW.iconsKey]: 'false' }, undefined, LAUNCHER_VIEW)
    const run = await keyToPaint(env, token, words, view, view.page.locator('.search-input input'))
    const template = JSON.parse(view.searches.at(-1).body)
    const bare = await openBarePage(env, token, template, LAUNCHER_VIEW.endpoint)
    const bareRun = await keyToPaint(env, token, words, bare, bare.page.locator('#bare-input'))
    const l = latencyFigures(run.samples).latency
    const b = latencyFigures(bareRun.samples).latency
    console.log(`quick launcher: key press to rows painted (${run.samples.length} key presses; bare page ${bareRun.samples.length})`)
    console.log(`  launcher           p50 ${ms(percentile(l, 50))}  p95 ${ms(percentile(l, 95))}`)
    console.log(`  bare page          p50 ${ms(percentile(b, 50))}  p95 ${ms(percentile(b, 95))}`)
    console.log(`  ratio              p50 ${(percentile(l, 50) / percentile(b, 50)).toFixed(2)}  ` +
      `p95 ${(percentile(l, 95) / percentile(b, 95)).toFixed(2)}  (goal: <= 1.15 at p50, <= 1.3 at p95)`)
  }
  console.log(`took ${((performance.now() - started) / 1000).toFixed(0)} s (load average ${load()})`)
} finally {
  await env.close()
}
