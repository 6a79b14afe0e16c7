// File preview benchmark:
// - for each kind in the demo tree, open to content painted (median of --runs, default 5) and the
//   longest task of the page's thread meanwhile;
// - a 1 GiB sparse log against a 100 KB log: the time ratio (goal <= 1.2) and the heap growth
//   (goal <= the 2 MiB read limit + 16 MiB);
// - a 1 MiB source file: the longest task while it is coloured (goal <= 100 ms), with the view
//   scrolled a page at a time meanwhile, and at the end its last line checked for colours.
// `--runs N` sets the runs per figure (`--log-runs N` those of the two logs, at least 11 by default); `--no-kinds` leaves out the table of kinds; `--trace` also
// records a trace while the source file is coloured and prints its longest page-thread task in wall
// time and in the thread's own CPU time (on a loaded machine the two differ by the time the thread
// waited for a core).
import { closeSync, cpSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, rmSync, writeFileSync, writeSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { openLoggedIn, repoDir, setStorage, startEnvironment } from '../../ui/e2e/support/index.mjs'
import { traceLongestTask } from '../support/longestTask.mjs'

const at = process.argv.indexOf('--runs')
const RUNS = at > 0 ? Number(process.argv[at + 1]) : 5
const atLog = process.argv.indexOf('--log-runs')
/** The two logs are compared over more runs: on a shared machine single opens vary by several times. */
const LOG_RUNS = atLog > 0 ? Number(process.argv[atLog + 1]) : Math.max(RUNS, 11)
const KINDS_TABLE = !process.argv.includes('--no-kinds')
const TRACE = process.argv.includes('--trace')
const TEXT_LIMIT = 2 * 1024 * 1024
const MiB = 1024 * 1024

const CONTENT = {
  markdown: `!!document.querySelector('.file-preview .markdown-body > *')`,
  text: `!!document.querySelector('.file-preview__text .line-view__row')`,
  code: `!!document.querySelector('.file-preview__code span[style*="color"]')`,
  html: `!!document.querySelector('.file-preview .html-body > *')`,
  image: `(document.querySelector('.file-preview img')?.naturalWidth ?? 0) > 0 && document.querySelector('.file-preview img').complete`,
  sheet: `!!document.querySelector('.file-preview .sheet-view__cell')`,
  docx: `!!document.querySelector('.file-preview .docx-wrapper, .file-preview section.docx')`,
  pptx: `(document.querySelector('.file-preview .document-view__canvas')?.innerText ?? '').includes('Quillmere demo')`,
  pdf: `(() => { const c = document.querySelector('.file-preview canvas.pdf-page'); return !!c && !document.querySelector('.file-preview .document-view[aria-busy="true"]') })()`,
  media: `(document.querySelector('.file-preview video')?.readyState ?? 0) >= 1`,
  unsupported: `!!document.querySelector('.file-preview__unsupported')`,
  error: `!!document.querySelector('.file-preview__error')`,
}

const KINDS = [
  ['markdown', 'README.md', CONTENT.markdown],
  ['text', 'todo.txt', CONTENT.text],
  ['code', 'hello.py', CONTENT.code],
  ['html', 'index.html', CONTENT.html],
  ['image', 'sunset.png', CONTENT.image],
  ['svg', 'logo.svg', CONTENT.image],
  ['docx', 'letter.docx', CONTENT.docx],
  ['xlsx', 'budget.xlsx', CONTENT.sheet],
  ['csv', 'sales.csv', CONTENT.sheet],
  ['pptx', 'slides.pptx', CONTENT.pptx],
  ['pdf', 'report.pdf', CONTENT.pdf],
  ['audio', 'tone-a440.wav', CONTENT.media],
  ['video', 'moving-bar.webm', CONTENT.media],
  ['avi (error)', 'moving-bar.avi', CONTENT.error],
  ['unsupported', 'old-notes.zip', CONTENT.unsupported],
]

function textLog(file, size) {
  const fd = openSync(file, 'w')
  const line = (i) => `2024-05-01T09:30:${String(i % 60).padStart(2, '0')}Z INFO request ${i} served in ${i % 97} ms\n`
  let written = 0
  for (let i = 0; written < Math.min(size, 4 * MiB); i++) written += writeSync(fd, line(i))
  ftruncateSync(fd, size)
  closeSync(fd)
}

function sourceFile(file, bytes) {
  const parts = []
  let length = 0
  for (let i = 0; length < bytes; i++) {
    const chunk = `export function item${i}(list, limit = ${i}) {\n  // keeps the first ${i % 10} entries\n  const out = list.filter((x) => x.size > limit && /^[a-z]+$/.test(x.name))\n  return out.map((x) => ({ ...x, label: \`#\${x.id}: \${x.name}\` }))\n}\n\n`
    parts.push(chunk)
    length += chunk.length
  }
  parts.push('// END-OF-SOURCE\n')
  writeFileSync(file, parts.join(''))
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)]
const fmt = (v) => (Number.isFinite(v) ? `${v.toFixed(1)} ms` : 'n/a')

/** Records long tasks (>= 50 ms) of the page's thread from now on (durations; start times beside). */
function watchTasks() {
  window.__tasks = []
  window.__taskStarts = []
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.__tasks.push(entry.duration)
      window.__taskStarts.push(entry.startTime)
    }
  }).observe({ type: 'longtask', buffered: false })
}

/** Clicks the menu's Preview and resolves with the time until `check` holds, after that frame's paint. */
function timedOpen(check) {
  return new Promise((resolve) => {
    window.__tasks.length = 0
    window.__taskStarts.length = 0
    const probe = new Function(`return (${check})`)
    const start = performance.now()
    document.querySelector('.row-context-menu [data-entry="preview"]').click()
    const frame = () => {
      if (!probe()) return requestAnimationFrame(frame)
      // The content is in the page as this frame's animation-frame callbacks run, so this frame paints
      // it; a message posted now arrives once the frame is rendered. (Waiting for the frame after
      // would also count whatever work the page does after showing the content.)
      const channel = new MessageChannel()
      channel.port1.onmessage = () => resolve(performance.now() - start)
      channel.port2.postMessage(0)
    }
    requestAnimationFrame(frame)
  })
}

async function main() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillmere-preview-bench-'))
  const root = path.join(work, 'root')
  cpSync(path.join(repoDir, 'devservice', 'demo-tree'), root, { recursive: true })
  mkdirSync(path.join(root, 'bench'))
  // ".out" names a text file the service's content index does not read at start.
  textLog(path.join(root, 'bench', 'huge-1g.out'), 1024 * MiB)
  textLog(path.join(root, 'bench', 'small-100k.out'), 100 * 1024)
  sourceFile(path.join(root, 'bench', 'source-1m.js'), MiB)
  const env = await startEnvironment({ service: { root } })
  const page = await env.browser.newPage()
  // The page's own `new Function` (the probe above) needs no content policy: the suites serve none.
  await setStorage(page, env.ui.url, {}, { clear: true })
  await openLoggedIn(page, { uiUrl: env.ui.url, service: env.service })
  await page.locator('.search-input input').waitFor()
  await page.evaluate(watchTasks)
  const cdp = await page.context().newCDPSession(page)

  async function showRow(name) {
    await page.locator('.search-input input').fill(name)
    const row = page.locator('.result-table__row').filter({ has: page.locator('[data-column="name"]', { hasText: name }) }).first()
    await row.waitFor()
    return row
  }
  async function open(row, check) {
    await row.click({ button: 'right', position: { x: 40, y: 5 } })
    await page.locator('.row-context-menu [data-entry="preview"]').waitFor()
    const ms = await page.evaluate(timedOpen, check)
    const longest = await page.evaluate(() => Math.max(0, ...window.__tasks))
    return { ms, longest }
  }
  async function close() {
    await page.keyboard.press('Escape')
    await page.locator('.file-preview').waitFor({ state: 'hidden' })
  }
  async function heap() {
    await cdp.send('HeapProfiler.collectGarbage')
    return (await cdp.send('Runtime.getHeapUsage')).usedSize
  }

  try {
    if (KINDS_TABLE) console.log(`open to content painted, median of ${RUNS} (the first open of a kind also loads its renderer)`)
    if (KINDS_TABLE) console.log(`  ${'kind'.padEnd(12)} ${'file'.padEnd(18)} ${'median'.padStart(10)} ${'first'.padStart(10)} ${'longest task'.padStart(13)}`)
    for (const [kind, name, check] of KINDS_TABLE ? KINDS : []) {
      const row = await showRow(name)
      const runs = []
      for (let i = 0; i < RUNS; i++) {
        runs.push(await open(row, check))
        await close()
      }
      const longest = Math.max(...runs.map((r) => r.longest))
      console.log(`  ${kind.padEnd(12)} ${name.padEnd(18)} ${fmt(median(runs.map((r) => r.ms))).padStart(10)} ${fmt(runs[0].ms).padStart(10)} ${(longest ? fmt(longest) : '< 50 ms').padStart(13)}`)
    }

    // The two logs are opened in turn, so that the machine's load, which drifts, weighs on both alike.
    const logs = [['100 KB', 'small-100k.out'], ['1 GiB', 'huge-1g.out']]
    const sizes = Object.fromEntries(logs.map(([label]) => [label, { times: [], growth: 0 }]))
    for (let i = 0; i < LOG_RUNS; i++) {
      for (const [label, name] of logs) {
        const row = await showRow(name)
        const before = await heap()
        sizes[label].times.push((await open(row, CONTENT.text)).ms)
        sizes[label].growth = Math.max(sizes[label].growth, (await heap()) - before)
        await close()
      }
    }
    for (const s of Object.values(sizes)) s.median = median(s.times)
    const ratio = sizes['1 GiB'].median / sizes['100 KB'].median
    console.log(`bounded text: 1 GiB sparse log against a 100 KB log, median of ${LOG_RUNS} opens each, in turn`)
    for (const [label, s] of Object.entries(sizes)) {
      console.log(`  ${label.padEnd(7)} open ${fmt(s.median)} (runs: ${s.times.map((t) => t.toFixed(0)).join(', ')}), heap growth while shown ${(s.growth / MiB).toFixed(2)} MiB`)
    }
    console.log(`preview_huge_log_time_ratio ${ratio.toFixed(2)} (goal <= 1.2: ${ratio <= 1.2 ? 'met' : 'MISSED'})`)
    const heapGoal = TEXT_LIMIT + 16 * MiB
    const growth = sizes['1 GiB'].growth
    console.log(`preview_huge_log_heap_growth_mib ${(growth / MiB).toFixed(2)} (goal <= ${heapGoal / MiB}: ${growth <= heapGoal ? 'met' : 'MISSED'})`)

    const row = await showRow('source-1m.js')
    await row.click({ button: 'right', position: { x: 40, y: 5 } })
    await page.locator('.row-context-menu [data-entry="preview"]').waitFor()
    const stopTrace = TRACE ? await traceLongestTask(cdp, 'quillmere-colour') : null
    await page.evaluate(() => {
      window.__tasks.length = 0
      window.__taskStarts.length = 0
      window.__colourStart = performance.now()
      performance.mark('quillmere-colour')
    })
    await page.locator('.row-context-menu [data-entry="preview"]').click()
    // The text shows first; the colours follow. Meanwhile the view is scrolled down a page every 250 ms,
    // as a reader would, so the rows drawn on scroll are measured with the colours arriving. The waiting
    // is done in the page (the harness's own polling would add tasks of its own to the page's thread).
    const colour = await page.evaluate(() => new Promise((resolve) => {
      let shownAt = null
      const started = window.__colourStart
      const seen = () => {
        if (document.querySelector('.file-preview__code .line-view__row')) shownAt = performance.now() - started
        else requestAnimationFrame(seen)
      }
      requestAnimationFrame(seen)
      const timer = setInterval(() => {
        const view = document.querySelector('.file-preview__code')
        if (shownAt === null || !view) return
        if (view.dataset.colours !== 'complete') {
          view.scrollTop += view.clientHeight
          return
        }
        clearInterval(timer)
        resolve({ shownAt, ms: performance.now() - started, longest: Math.max(0, ...window.__tasks), count: window.__tasks.length })
      }, 250)
    }))
    const shownAt = colour.shownAt
    // The last line is there and coloured once the view is scrolled to the end.
    await page.evaluate(() => new Promise((resolve, reject) => {
      const view = document.querySelector('.file-preview__code')
      view.scrollTop = view.scrollHeight
      const deadline = performance.now() + 10000
      const check = () => {
        const last = [...view.querySelectorAll('.line-view__row')].findLast((row) => row.textContent.includes('END-OF-SOURCE'))
        if (last?.querySelector('span[style*="color"]')) return resolve()
        if (performance.now() > deadline) return reject(new Error('the last line was not coloured'))
        requestAnimationFrame(check)
      }
      requestAnimationFrame(check)
    }))
    const afterScroll = await page.evaluate(() => Math.max(0, ...window.__tasks))
    colour.longest = Math.max(colour.longest, afterScroll)
    const traced = stopTrace ? await stopTrace() : null
    const when = await page.evaluate(() =>
      window.__tasks
        .map((ms, i) => [ms, window.__taskStarts[i] - window.__colourStart])
        .sort((a, b) => b[0] - a[0])
        .slice(0, 5)
        .map(([ms, at]) => `${ms.toFixed(0)} ms at +${at.toFixed(0)}`)
        .join(', '),
    )
    await close()
    console.log(`colouring a 1 MiB source file: text shown after ${fmt(shownAt)}, coloured to its end after ${fmt(colour.ms)}`)
    console.log(`  ${colour.count} tasks of 50 ms or more while coloured${colour.count ? `; the longest: ${when}` : ''}`)
    if (traced) console.log(`  traced: longest page-thread task ${fmt(traced.wall)} (its own CPU time ${fmt(traced.cpu)}); the most CPU time of one task ${fmt(traced.maxCpu)}`)
    console.log(`preview_colour_longest_task_ms ${colour.longest.toFixed(1)} (goal <= 100: ${colour.longest <= 100 ? 'met' : 'MISSED'})`)
  } finally {
    await page.close()
    await env.close()
    rmSync(work, { recursive: true, force: true })
  }
}

await main()
