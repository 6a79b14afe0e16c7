// Result export benchmark: the file-name view exports every row of the synthetic index (one million entries by
// default) in Chromium against the stand-in service. Prints, from the same run:
// - the export's time against the time the same page requests take alone in the same page (fetch and JSON
//   read, one after another, no file), measured before and after the export;
// - the peak JS heap during the export against the file's size;
// - the longest task on the page's thread (long-task entries, and a 10 ms heartbeat's longest gap);
// - the longest gap between page replies (each one a progress report) and between visible progress changes.
// Options: --entries N (default 1000000); --trace also records a trace of the page's thread during both runs
// and prints each run's longest task in wall time and in the thread's own CPU time (on a loaded machine a task's
// wall time also counts the time the thread waited for a core).
import { performance } from 'node:perf_hooks'
import { statSync } from 'node:fs'
import { openLoggedIn, setStorage, startEnvironment } from '../../ui/e2e/support/index.mjs'
import { traceLongestTask } from '../support/longestTask.mjs'

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`)
  return at > 0 ? Number(process.argv[at + 1]) : fallback
}
const ENTRIES = option('entries', 1000000)
const TRACE = process.argv.includes('--trace')
const PAGE_SIZE = 1000
const MiB = 1024 * 1024
const ms = (v) => `${v.toFixed(0)} ms`
const mib = (v) => `${(v / MiB).toFixed(1)} MiB`

/** Inside the page: long tasks, a heartbeat, search replies, progress changes and the offered file. */
function instrument() {
  const w = window
  w.__longTasks = []
  w.__longTaskTimes = []
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      w.__longTasks.push(entry.duration)
      w.__longTaskTimes.push([entry.startTime, entry.duration])
    }
  }).observe({ type: 'longtask', buffered: false })
  w.__beats = { last: 0, longest: 0, on: false }
  const beat = () => {
    const now = performance.now()
    if (w.__beats.on && w.__beats.last > 0) w.__beats.longest = Math.max(w.__beats.longest, now - w.__beats.last)
    w.__beats.last = now
    setTimeout(beat, 10)
  }
  beat()
  w.__replies = []
  const realFetch = w.fetch.bind(w)
  w.fetch = async (input, init) => {
    const response = await realFetch(input, init)
    if (!String(input).endsWith('/api/search')) return response
    const text = response.text.bind(response)
    response.text = async () => {
      const body = await text()
      w.__replies.push(performance.now())
      return body
    }
    return response
  }
  w.__progress = []
  const watchBar = () => {
    const bar = document.querySelector('.result-footer [role="progressbar"]')
    if (!bar) return requestAnimationFrame(watchBar)
    new MutationObserver(() => w.__progress.push(performance.now())).observe(bar, { attributes: true, attributeFilter: ['aria-valuenow'] })
  }
  w.__watchBar = watchBar
  w.__offered = null
  const realCreate = URL.createObjectURL.bind(URL)
  URL.createObjectURL = (blob) => {
    if (blob.type.startsWith('text/tab-separated-values')) w.__offered = { at: performance.now(), size: blob.size }
    return realCreate(blob)
  }
}

/**
 * The same requests as the export, one after another, each reply read as the interface reads it (text, then
 * JSON), nothing kept. Gives the time, the rows and the longest task meanwhile.
 */
function fetchAlone({ url, token, body, total, pageSize }) {
  return (async () => {
    window.__longTasks.length = 0
    const start = performance.now()
    let rows = 0
    for (let from = 0; from < total; from += pageSize) {
      const res = await fetch(url, {
        method: 'POST',
        headers: { Authorization: token, 'Content-Type': 'application/json' },
        body: JSON.stringify({ ...body, start: from, end: Math.min(from + pageSize - 1, total - 1) }),
      })
      rows += JSON.parse(await res.text()).data.length
    }
    return { time: performance.now() - start, rows, longestTask: Math.max(0, ...window.__longTasks), longTasks: window.__longTasks.length }
  })()
}

const env = await startEnvironment({ service: { args: ['--synthetic', String(ENTRIES)] } })
try {
  const page = await env.browser.newPage()
  const searches = []
  page.on('request', (r) => {
    if (r.method() === 'POST' && new URL(r.url()).pathname === '/api/search') searches.push(JSON.parse(r.postData()))
  })
  await page.addInitScript(instrument)
  await setStorage(page, env.ui.url, {}, { clear: true })
  const token = await openLoggedIn(page, env, { extra: { searchByPref: 'full_path', sortByPref: 'full_path', sortAscPref: 'true' } })
  await page.locator('.search-input input').fill('synthetic')
  await page.locator('.result-export__start').waitFor({ timeout: 120000 })
  await page.waitForFunction(() => !document.querySelector('.result-table[aria-busy="true"]'))
  const totalText = await page.locator('.search-total').innerText()
  const total = Number(totalText.replace(/\D/g, ''))
  const body = searches.at(-1)
  const pages = Math.ceil(total / PAGE_SIZE)
  console.log(`export of ${total} rows (${pages} requests of ${PAGE_SIZE}) from the file-name view, synthetic index of ${ENTRIES}`)

  const alone = { url: `${env.service.url}/api/search`, token, body, total, pageSize: PAGE_SIZE }
  const cdp = await page.context().newCDPSession(page)
  const stopAloneTrace = TRACE ? await traceLongestTask(cdp, 'bench-alone', { keepFromMs: 10 }) : null
  await page.evaluate(() => performance.mark('bench-alone'))
  const before = await page.evaluate(fetchAlone, alone)
  const aloneTrace = stopAloneTrace ? await stopAloneTrace() : null

  await cdp.send('HeapProfiler.collectGarbage')
  const heapBefore = (await cdp.send('Runtime.getHeapUsage')).usedSize
  let heapPeak = heapBefore
  let sampling = true
  const sampler = (async () => {
    while (sampling) {
      heapPeak = Math.max(heapPeak, (await cdp.send('Runtime.getHeapUsage')).usedSize)
      await new Promise((resolve) => setTimeout(resolve, 20))
    }
  })()

  const download = page.waitForEvent('download', { timeout: 30 * 60000 })
  const stopExportTrace = TRACE ? await traceLongestTask(cdp, 'bench-export', { keepFromMs: 10 }) : null
  const startedAt = await page.evaluate(() => {
    window.__replies.length = 0
    window.__longTasks.length = 0
    window.__longTaskTimes.length = 0
    window.__beats.on = true
    window.__beats.longest = 0
    window.__watchBar()
    const at = performance.now()
    performance.mark('bench-export')
    document.querySelector('.result-export__start').click()
    return at
  })
  await page.waitForFunction(() => window.__offered !== null, null, { timeout: 30 * 60000, polling: 200 })
  // The message shows for a few seconds only: it is watched for from the offer on.
  const succeeded = page.locator('.el-message--success', { hasText: 'Export successful' }).waitFor({ timeout: 60000 })
  sampling = false
  await sampler
  const exportTrace = stopExportTrace ? await stopExportTrace() : null
  const figures = await page.evaluate(() => {
    window.__beats.on = false
    return {
      offered: window.__offered,
      replies: window.__replies.length,
      longestTask: Math.max(0, ...window.__longTasks),
      longTasks: window.__longTasks.length,
      longTaskTimes: window.__longTaskTimes,
      longestBeat: window.__beats.longest,
      replyTimes: window.__replies,
      progressTimes: window.__progress,
    }
  })
  const gapOf = (times, from) => times.reduce((g, t, i) => Math.max(g, t - (i === 0 ? from : times[i - 1])), 0)
  const exportTime = figures.offered.at - startedAt
  const file = await download
  const savedSize = statSync(await file.path()).size
  await succeeded

  const afterRun = await page.evaluate(fetchAlone, alone)
  const baseline = (before.time + afterRun.time) / 2

  console.log(`file: ${mib(figures.offered.size)} (${savedSize} bytes saved), ${figures.replies} page replies read`)
  console.log(`export time ${ms(exportTime)} against the same ${pages} requests alone ${ms(baseline)} (before ${ms(before.time)}, after ${ms(afterRun.time)}): ratio ${(exportTime / baseline).toFixed(3)} (goal <= 1.15)`)
  console.log(`peak JS heap ${mib(heapPeak)} (before the export ${mib(heapBefore)}, growth ${mib(heapPeak - heapBefore)}) against the file ${mib(figures.offered.size)}: ratio ${(heapPeak / figures.offered.size).toFixed(3)} (growth ratio ${((heapPeak - heapBefore) / figures.offered.size).toFixed(3)}; goal <= 2.5)`)
  const longest = (n, t) => (n > 0 ? `${ms(t)} (${n} long tasks)` : 'none of 50 ms or more')
  console.log(`longest page-thread task: ${longest(figures.longTasks, figures.longestTask)}; the requests alone: ${longest(before.longTasks, before.longestTask)} before, ${longest(afterRun.longTasks, afterRun.longestTask)} after (goal <= 100 ms; longest 10 ms heartbeat gap during the export ${ms(figures.longestBeat)})`)
  if (figures.longTaskTimes.length > 0) {
    const at = figures.longTaskTimes.map(([t, d]) => `${ms(d)} at ${ms(t - startedAt)} (offer at ${ms(figures.offered.at - startedAt)})`)
    console.log(`long tasks during the export: ${at.join(', ')}`)
  }
  if (TRACE) {
    const traced = (t) => (t ? `${ms(t.wall)} (its own CPU time ${ms(t.cpu)}; the most CPU time of one task ${ms(t.maxCpu)})` : 'no trace')
    console.log(`traced: longest page-thread task of the export ${traced(exportTrace)}; of the requests alone ${traced(aloneTrace)}`)
  }
  console.log(`longest gap between progress reports (page replies): ${ms(gapOf(figures.replyTimes, startedAt))}; between visible progress changes: ${ms(gapOf(figures.progressTimes, startedAt))} (${figures.progressTimes.length} changes)`)
  await page.close()
} finally {
  await env.close()
}
