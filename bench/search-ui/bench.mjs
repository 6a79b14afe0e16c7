// Result view benchmark, for the file-name view and the quick launcher (synthetic index) and the content view (a generated corpus of
// text files): key press to rows painted against a bare table in the same browser, requests per typed word,
// heap over a long session.
// Options: --entries N (default 1000000), --files N (corpus files, default 3000), --queries N (default 50),
// --searches N (default 1000), --parts latency,words,heap (default all three), --views file,content,launcher (default all).
import { performance } from 'node:perf_hooks'
import { BLANK_PATH, openLoggedIn, setStorage, startEnvironment } from '../../ui/e2e/support/index.mjs'
import { bareTable, instrument, load, ms, percentile } from './pageProbes.mjs'

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`)
  return at > 0 ? Number(process.argv[at + 1]) : fallback
}
const ENTRIES = option('entries', 1000000)
const CORPUS_FILES = option('files', 3000)
const QUERIES = option('queries', 50)
const SEARCHES = option('searches', 1000)
const PAGE_SIZE = 100
const partsAt = process.argv.indexOf('--parts')
const PARTS = new Set(partsAt > 0 ? process.argv[partsAt + 1].split(',') : ['latency', 'words', 'heap'])
const viewsAt = process.argv.indexOf('--views')
const VIEWS = new Set(viewsAt > 0 ? process.argv[viewsAt + 1].split(',') : ['file', 'content', 'launcher'])

const median = (values) => percentile(values, 50)

// A 32 x 32 PNG, the shape of an icon the service sends.
const ICON_PNG =
  'iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAYAAABzenr0AAAALklEQVR42u3OIQEAAAgDsEcjKVVPDMzE/DLbfoqAgICAgICAgICAgICAgMB34AA7WXCmldc7QQAAAABJRU5ErkJggg=='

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

/** The search requests to `endpoint` that `page` sends: their bodies and the encodings they accept, in order. */
function recordSearches(page, endpoint) {
  const searches = []
  page.on('request', (r) => {
    if (r.method() === 'POST' && new URL(r.url()).pathname === endpoint) {
      searches.push({ body: r.postData(), acceptEncoding: r.headers()['accept-encoding'] ?? '', at: performance.now() })
    }
  })
  return searches
}

/** Opens `view` ({ service, route, endpoint, storage }) in a fresh session, with `storage` added. */
async function openView(env, view, storage, prepare = async () => {}) {
  const page = await env.browser.newPage()
  await page.addInitScript(countObjectUrls)
  await prepare(page)
  const searches = recordSearches(page, view.endpoint)
  await setStorage(page, env.ui.url, {}, { clear: true })
  await openLoggedIn(page, { uiUrl: env.ui.url, service: view.service }, { route: view.route, extra: { ...view.storage, ...storage } })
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
async function pickNameWords(view, token, count) {
  const res = await fetch(`${view.service.url}/api/search`, {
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
  return spread([...words], count)
}

/** `count` items spread over `all`. */
function spread(all, count) {
  const step = Math.max(1, Math.floor(all.length / count))
  return all.filter((_, i) => i % step === 0).slice(0, count)
}

/**
 * A deterministic corpus of text files for the content index: `count` files in 30 folders, each of 60 to 240
 * words drawn from a vocabulary of made-up words, so that every prefix of a vocabulary word starts some word.
 */
function generateCorpus(count) {
  let seed = 0x9e3779b9
  const random = () => {
    seed = (seed + 0x6d2b79f5) | 0
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed)
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
  const pick = (list) => list[Math.floor(random() * list.length)]
  const syllables = ['ka', 'lo', 'mi', 'ne', 'ru', 'sa', 'ti', 'vo', 'ze', 'pa', 'qui', 'de', 'bra', 'fen', 'gor', 'hul', 'jas', 'wen']
  const vocabulary = [...new Set(Array.from({ length: 1200 }, () => Array.from({ length: 2 + Math.floor(random() * 3) }, () => pick(syllables)).join('')))]
  const files = {}
  for (let i = 0; i < count; i++) {
    const words = Array.from({ length: 60 + Math.floor(random() * 180) }, () => pick(vocabulary))
    const lines = []
    for (let w = 0; w < words.length; w += 12) lines.push(words.slice(w, w + 12).join(' '))
    files[`folder_${i % 30}/note_${i}.txt`] = `${lines.join('\n')}\n`
  }
  return { files, vocabulary }
}

/** The service's own time for a request the page sent: the same body, and the same encodings accepted. */
async function replayTime(view, token, { body, acceptEncoding }) {
  const times = []
  for (let i = 0; i < 3; i++) {
    const start = performance.now()
    const res = await fetch(`${view.service.url}${view.endpoint}`, {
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
async function keyToPaint(view, token, words, { page, searches }, input) {
  const samples = []
  let unchanged = 0
  let index = -1
  for (const word of words) {
    await input.fill('')
    await settle(page)
    for (const char of word) {
      index++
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
        index,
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
  for (const sample of samples) sample.service = await replayTime(view, token, sample.sent)
  return { samples, unchanged }
}

/**
 * The bare table: a page in the same browser whose input sends the view's own request for its text on each key
 * and writes the reply's rows as one plain HTML table of six text columns, the least any renderer can do here.
 */
async function openBarePage(env, view, token, template) {
  const page = await env.browser.newPage()
  const searches = recordSearches(page, view.endpoint)
  await page.goto(`${env.ui.url}${BLANK_PATH}`)
  await page.evaluate(bareTable, { url: `${view.service.url}${view.endpoint}`, token, template, columns: view.bareColumns })
  await page.evaluate(instrument, view.endpoint)
  return { page, searches }
}

const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length
const verdict = (value, goal) => `${value.toFixed(2)} (goal <= ${goal}: ${value <= goal ? 'met' : 'NOT met'})`

async function latencyRatios(env, view, token, words) {
  const opened = await openView(env, view, { [view.iconKey]: 'false' })
  const run = await keyToPaint(view, token, words, opened, opened.page.locator('.search-input input'))
  // The same words on the bare table, with the view's own request body.
  const template = JSON.parse(opened.searches.at(-1).body)
  const bare = await openBarePage(env, view, token, template)
  const bareRun = await keyToPaint(view, token, words, bare, bare.page.locator('#bare-input'))
  const figures = (samples) => ({
    latency: samples.map((s) => s.latency),
    service: samples.map((s) => s.service),
    request: samples.map((s) => s.request),
    own: samples.map((s) => s.beforeRequest + s.afterReply),
    toPaint: samples.map((s) => s.afterReply - s.toDom),
  })
  // Compared key press by key press: a reply that leaves the view's rows as they were paints nothing there, while
  // the bare table writes every reply again, so only the key presses that painted in both count.
  const painted = new Set(run.samples.map((s) => s.index))
  const paired = new Set(bareRun.samples.filter((s) => painted.has(s.index)).map((s) => s.index))
  const v = figures(run.samples.filter((s) => paired.has(s.index)))
  const b = figures(bareRun.samples.filter((s) => paired.has(s.index)))
  const p = (values, q) => percentile(values, q)
  console.log(`${view.name}: key press to rows painted (${paired.size} key presses painted in both; ` +
    `${run.unchanged} left the view's rows unchanged)`)
  console.log(`  view         p50 ${ms(p(v.latency, 50))}  p95 ${ms(p(v.latency, 95))}  (service reply p50 ${ms(p(v.service, 50))}, ` +
    `request as the page sees it p50 ${ms(p(v.request, 50))}, the view's own time p50 ${ms(p(v.own, 50))} p95 ${ms(p(v.own, 95))})`)
  console.log(`  bare table   p50 ${ms(p(b.latency, 50))}  p95 ${ms(p(b.latency, 95))}  (service reply p50 ${ms(p(b.service, 50))}, ` +
    `request p50 ${ms(p(b.request, 50))}, own time p50 ${ms(p(b.own, 50))} p95 ${ms(p(b.own, 95))})`)
  console.log(`  view / bare  p50 ${verdict(p(v.latency, 50) / p(b.latency, 50), 1.15)}  p95 ${verdict(p(v.latency, 95) / p(b.latency, 95), 1.3)}`)
}

async function requestsPerWord(env, view, words, holdMs = 0) {
  if (holdMs > 0) await view.service.setFault({ endpoint: view.fault, delay_ms: holdMs })
  const { page, searches } = await openView(env, view, { [view.iconKey]: 'false' })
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
  if (holdMs > 0) await view.service.clearFaults()
  return { perWord, keys }
}

async function wordFigures(env, view, words) {
  const free = await requestsPerWord(env, view, words)
  console.log(`${view.name}: requests per typed word (40 ms between keys, ${free.keys} keys in ${free.perWord.length} words)`)
  console.log(`  service as it is:   mean ${mean(free.perWord).toFixed(2)}  max ${Math.max(...free.perWord)}`)
  // Every reply held for a second: each word is typed while its first request is in flight.
  const held = await requestsPerWord(env, view, words, 1000)
  console.log(`  replies held 1 s:   mean ${mean(held.perWord).toFixed(2)}  max ${verdict(Math.max(...held.perWord), 2)}`)
}

/**
 * Icon requests are answered inside the page with a real image per path (the synthetic entries have none), so
 * every page of results creates its object URLs.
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

async function heapFigures(env, view, words, total) {
  const { page } = await openView(env, view, { [view.iconKey]: 'true' }, (p) => p.addInitScript(answerIcons, ICON_PNG))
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
  let after10
  let icons = 0
  for (let i = 1; i <= total; i++) {
    await input.fill(`${words[i % words.length].slice(0, 2 + (i % 3))}`)
    await settle(page, 60)
    if (i === 10) {
      after10 = await heap()
      icons = await page.locator('.result-table img.result-table__icon').count()
    }
  }
  const afterAll = await heap()
  await page.close()
  const mb = (v) => `${(v / 1048576).toFixed(2)} MB`
  console.log(`${view.name}: heap with icons on (${icons} icons per page)`)
  console.log(`  after 10 searches     ${mb(after10.usedSize)}  DOM nodes ${after10.nodes}  live icon URLs ${after10.urls}`)
  console.log(`  after ${total} searches   ${mb(afterAll.usedSize)}  DOM nodes ${afterAll.nodes}  live icon URLs ${afterAll.urls}`)
  console.log(`  ratio ${verdict(afterAll.usedSize / after10.usedSize, 1.5)}`)
}

/** The views, each with the environment it runs in and the words typed into it. */
const VIEW_SETTINGS = {
  file: {
    name: 'file-name view', route: '/search', endpoint: '/api/search', fault: 'search',
    storage: { pageSizePref: String(PAGE_SIZE) }, iconKey: 'loadIcons',
    bareColumns: ['name', 'server_name', 'ext', 'full_path', 'size', 'modified'],
    environment: () => ({ service: { args: ['--synthetic', String(ENTRIES)] } }),
    words: (view) => pickNameWords(view, view.token, QUERIES),
    describe: (view) => `${ENTRIES} synthetic entries, ${view.words.length} queries`,
  },
  // The quick launcher over the same synthetic index, with the same kind of words.
  launcher: {
    name: 'quick launcher', route: '/quick-launcher', endpoint: '/api/quick_launcher', fault: 'quick_launcher',
    storage: { quickLauncherPageSizePref: String(PAGE_SIZE) }, iconKey: 'quickLauncherLoadIcons',
    bareColumns: ['name', 'server_name', 'ext', 'full_path', 'size', 'modified'],
    environment: () => ({ service: { args: ['--synthetic', String(ENTRIES)] } }),
    words: (view) => pickNameWords(view, view.token, QUERIES),
    describe: (view) => `${ENTRIES} synthetic entries, ${view.words.length} queries`,
  },
  content: {
    name: 'content view', route: '/content-search', endpoint: '/api/content_search', fault: 'content_search',
    // Prefix mode, so that every key press of a word finds hits; snippets on.
    storage: { contentPageSizePref: String(PAGE_SIZE), contentModePref: 'prefix', contentSnippetPref: 'true', contentSnippetRadiusPref: '60' },
    iconKey: 'contentLoadIcons',
    bareColumns: ['name', 'server_name', 'full_path', 'size', 'modified', 'snippet'],
    corpus: () => generateCorpus(CORPUS_FILES),
    environment: (corpus) => ({ service: { files: corpus.files } }),
    words: (_view, corpus) => spread(corpus.vocabulary.filter((w) => w.length >= 5 && w.length <= 8), QUERIES),
    describe: (view) => `${CORPUS_FILES} generated text files (prefix mode, snippets on), ${view.words.length} queries`,
  },
}

/**
 * Measures one view in a service, interface server and browser of its own, stopped when it is done, so that what
 * one view leaves behind does not weigh on the next: the automation keeps a record of every request of a page,
 * the sixty icon loads of each search included, and over one heap part the renderer and this process grow by up
 * to a gigabyte each while the page's own heap stays flat. A view that fails is reported, and the next one runs.
 */
async function measureView(settings) {
  const corpus = settings.corpus?.()
  const env = await startEnvironment(settings.environment(corpus))
  const view = { ...settings, service: env.service }
  try {
    view.token = await env.service.login()
    view.words = await settings.words(view, corpus)
    console.log(`${view.name}: ${settings.describe(view)} (load average ${load()})`)
    if (PARTS.has('latency')) await latencyRatios(env, view, view.token, view.words)
    if (PARTS.has('words')) await wordFigures(env, view, view.words)
    if (PARTS.has('heap')) await heapFigures(env, view, view.words, SEARCHES)
    return true
  } catch (error) {
    console.log(`${view.name}: FAILED: ${error.message.split('\n')[0]} (load average ${load()})`)
    console.error(error)
    return false
  } finally {
    await env.close()
  }
}

const started = performance.now()
console.log(`search-ui benchmark: page size ${PAGE_SIZE} (load average ${load()})`)
let failed = 0
for (const key of ['file', 'launcher', 'content']) {
  if (VIEWS.has(key) && !(await measureView(VIEW_SETTINGS[key]))) failed++
}
console.log(`took ${((performance.now() - started) / 1000).toFixed(0)} s (load average ${load()})${failed ? `, ${failed} views FAILED` : ''}`)
process.exitCode = failed ? 1 : 0
