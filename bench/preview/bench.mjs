// File preview benchmark:
// - for each kind in the demo tree, open to content painted (median of --runs, default 5) and the
//   longest task of the page's thread meanwhile;
// - a 1 GiB sparse log against a 100 KB log: the time ratio (goal <= 1.2) and the heap growth
//   (goal <= the 2 MiB read limit + 16 MiB);
// - a 1 MiB source file: the longest task while it is coloured (goal <= 100 ms).
import { closeSync, cpSync, ftruncateSync, mkdirSync, mkdtempSync, openSync, rmSync, writeFileSync, writeSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { openLoggedIn, repoDir, setStorage, startEnvironment } from '../../ui/e2e/support/index.mjs'

const at = process.argv.indexOf('--runs')
const RUNS = at > 0 ? Number(process.argv[at + 1]) : 5
const TEXT_LIMIT = 2 * 1024 * 1024
const MiB = 1024 * 1024

const CONTENT = {
  markdown: `!!document.querySelector('.file-preview .markdown-body > *')`,
  text: `!!document.querySelector('.file-preview__text code')`,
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

/** Records long tasks (>= 50 ms) of the page's thread from now on. */
function watchTasks() {
  window.__tasks = []
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__tasks.push(entry.duration)
  }).observe({ type: 'longtask', buffered: false })
}

/** Clicks the menu's Preview and resolves with the time until `check` holds, after that frame's paint. */
function timedOpen(check) {
  return new Promise((resolve) => {
    window.__tasks.length = 0
    const probe = new Function(`return (${check})`)
    const start = performance.now()
    document.querySelector('.row-context-menu [data-entry="preview"]').click()
    const frame = () => {
      if (!probe()) return requestAnimationFrame(frame)
      // The frame that shows the content is painted after the animation-frame callbacks.
      const channel = new MessageChannel()
      channel.port1.onmessage = () => resolve(performance.now() - start)
      requestAnimationFrame(() => channel.port2.postMessage(0))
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
    console.log(`open to content painted, median of ${RUNS} (the first open of a kind also loads its renderer)`)
    console.log(`  ${'kind'.padEnd(12)} ${'file'.padEnd(18)} ${'median'.padStart(10)} ${'first'.padStart(10)} ${'longest task'.padStart(13)}`)
    for (const [kind, name, check] of KINDS) {
      const row = await showRow(name)
      const runs = []
      for (let i = 0; i < RUNS; i++) {
        runs.push(await open(row, check))
        await close()
      }
      const longest = Math.max(...runs.map((r) => r.longest))
      console.log(`  ${kind.padEnd(12)} ${name.padEnd(18)} ${fmt(median(runs.map((r) => r.ms))).padStart(10)} ${fmt(runs[0].ms).padStart(10)} ${(longest ? fmt(longest) : '< 50 ms').padStart(13)}`)
    }

    const sizes = {}
    for (const [label, name] of [['100 KB', 'small-100k.out'], ['1 GiB', 'huge-1g.out']]) {
      const row = await showRow(name)
      const times = []
      let growth = 0
      for (let i = 0; i < RUNS; i++) {
        const before = await heap()
        times.push((await open(row, CONTENT.text)).ms)
        growth = Math.max(growth, (await heap()) - before)
        await close()
      }
      sizes[label] = { median: median(times), growth }
    }
    const ratio = sizes['1 GiB'].median / sizes['100 KB'].median
    console.log('bounded text: 1 GiB sparse log against a 100 KB log')
    for (const [label, s] of Object.entries(sizes)) {
      console.log(`  ${label.padEnd(7)} open ${fmt(s.median)}, heap growth while shown ${(s.growth / MiB).toFixed(2)} MiB`)
    }
    console.log(`preview_huge_log_time_ratio ${ratio.toFixed(2)} (goal <= 1.2: ${ratio <= 1.2 ? 'met' : 'MISSED'})`)
    const heapGoal = TEXT_LIMIT + 16 * MiB
    const growth = sizes['1 GiB'].growth
    console.log(`preview_huge_log_heap_growth_mib ${(growth / MiB).toFixed(2)} (goal <= ${heapGoal / MiB}: ${growth <= heapGoal ? 'met' : 'MISSED'})`)

    const row = await showRow('source-1m.js')
    await row.click({ button: 'right', position: { x: 40, y: 5 } })
    await page.locator('.row-context-menu [data-entry="preview"]').waitFor()
    await page.evaluate(() => {
      window.__tasks.length = 0
      window.__colourStart = performance.now()
    })
    await page.locator('.row-context-menu [data-entry="preview"]').click()
    await page.waitForFunction(
      () => document.querySelector('.file-preview__code')?.lastElementChild?.textContent.includes('END-OF-SOURCE'),
      null,
      { timeout: 120000, polling: 100 },
    )
    const colour = await page.evaluate(() => ({ ms: performance.now() - window.__colourStart, longest: Math.max(0, ...window.__tasks), count: window.__tasks.length }))
    await close()
    console.log(`colouring a 1 MiB source file: ${fmt(colour.ms)} in all, ${colour.count} tasks of 50 ms or more`)
    console.log(`preview_colour_longest_task_ms ${colour.longest.toFixed(1)} (goal <= 100: ${colour.longest <= 100 ? 'met' : 'MISSED'})`)
  } finally {
    await page.close()
    await env.close()
    rmSync(work, { recursive: true, force: true })
  }
}

await main()
