// Find in the preview benchmark: for a 2 MiB text with 1,000 hits, one with 100,000 hits, and a 50-page PDF, the
// time from open to the first hit marked (opened from a content hit) against the time from open to the file shown
// without marking (opened from a file-name hit, which marks nothing), median of --runs (default 5), opened in
// turn; and the longest task of the page's thread from the open until every hit is counted and marked (beside it
// that of the unmarked opens, which the marks do not cause). Both forms
// of marks are measured: the CSS Custom Highlight API, and the <mark> elements of an engine without it.
// Goals: first hit marked within 1.2 x the time to show the file, and no task over 100 ms.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { openLoggedIn, setStorage, startEnvironment } from '../../ui/e2e/support/index.mjs'
import { pagesWithWord, textPdf } from '../../ui/e2e/preview-find.fixtures.mjs'

const at = process.argv.indexOf('--runs')
const RUNS = at > 0 ? Number(process.argv[at + 1]) : 5
const MiB = 1024 * 1024
const WORD = 'quarterly'

/** Nearly 2 MiB of log lines (all of it shown), `hits` of them holding the word, spread evenly. */
function textWithHits(hits) {
  const lines = []
  let length = 0
  for (let i = 0; length < 2 * MiB - 64 * 1024; i++) {
    const line = `2024-05-01T09:30:${String(i % 60).padStart(2, '0')}Z INFO request ${i} served in ${i % 97} ms`
    lines.push(line)
    length += line.length + 1
  }
  const step = lines.length / hits
  for (let h = 0; h < hits; h++) {
    const i = Math.floor(h * step)
    lines[i] = `${lines[i]} ${WORD}`
  }
  return lines.join('\n') + '\n'
}

/** Nearly 2 MiB of lines of `perLine` hits each, for counts beyond the number of lines. */
function denseText(hits, perLine) {
  const lineCount = Math.ceil(hits / perLine)
  const filler = 'x'.repeat(Math.max(1, Math.floor((2 * MiB - 64 * 1024) / lineCount) - perLine * (WORD.length + 1) - 1))
  return Array.from({ length: lineCount }, () => `${`${WORD} `.repeat(perLine)}${filler}`).join('\n') + '\n'
}

const SHOWN = {
  text: `!!document.querySelector('.file-preview__text .line-view__row')`,
  pdf: `!!document.querySelector('.file-preview canvas.pdf-page') && !document.querySelector('.file-preview .document-view[aria-busy="true"]')`,
}
const FIRST_MARKED = `(globalThis.CSS?.highlights?.get('preview-find-current')?.size ?? 0) > 0 || !!document.querySelector('.file-preview mark.preview-find-current')`

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)]
const fmt = (v) => (Number.isFinite(v) ? `${v.toFixed(1)} ms` : 'n/a')

/** Records the page thread's tasks of 50 ms or more. */
function watchTasks() {
  window.__tasks = []
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__tasks.push(entry.duration)
  }).observe({ type: 'longtask', buffered: false })
}

/**
 * Clicks Preview in the open row menu; resolves with the time until the frame that paints what `check` holds: it
 * holds as that frame's animation-frame callbacks run. (Waiting for a task after the frame would also count the
 * tasks queued meanwhile, such as the hits of the rest of the text arriving from the worker.)
 */
function timedOpen(check) {
  return new Promise((resolve) => {
    window.__tasks.length = 0
    const probe = new Function(`return (${check})`)
    const start = performance.now()
    document.querySelector('.row-context-menu [data-entry="preview"]').click()
    const frame = (time) => {
      if (!probe()) return requestAnimationFrame(frame)
      resolve(Math.max(0, time - start))
    }
    requestAnimationFrame(frame)
  })
}

/** Waits until the count stands still for half a second (every hit found and marked), in the page. */
function settledCount() {
  return new Promise((resolve) => {
    let last = null
    let since = performance.now()
    const timer = setInterval(() => {
      const text = document.querySelector('.file-preview [data-find-count]')?.textContent ?? ''
      if (text !== last) {
        last = text
        since = performance.now()
      } else if (performance.now() - since > 500 && !/Finding/.test(text)) {
        clearInterval(timer)
        resolve(text)
      }
    }, 50)
  })
}

async function main() {
  const work = mkdtempSync(path.join(tmpdir(), 'quillmere-find-bench-'))
  const root = path.join(work, 'root')
  mkdirSync(root)
  const files = [
    { label: '2 MiB text, 1,000 hits', name: 'hits-1k.log', kind: 'text', data: textWithHits(1000) },
    { label: '2 MiB text, 100,000 hits', name: 'hits-100k.log', kind: 'text', data: denseText(100000, 20) },
    {
      label: '50-page PDF, a hit a page',
      name: 'pages-50.pdf',
      kind: 'pdf',
      data: textPdf(pagesWithWord(50, WORD, Array.from({ length: 50 }, (_, i) => i + 1))),
    },
  ]
  for (const file of files) writeFileSync(path.join(root, file.name), file.data)
  const env = await startEnvironment({ service: { root } })

  /** A page on `route`; content searches are answered with the row of the file asked for (the service searches no 2 MiB text). */
  async function newPage(highlights) {
    const page = await env.browser.newPage()
    if (!highlights)
      await page.addInitScript(() => {
        delete globalThis.CSS.highlights
        delete globalThis.Highlight
      })
    await page.route(`${env.service.url}/api/content_search`, async (route) => {
      const body = JSON.parse(route.request().postData() ?? '{}')
      const file = files.find((f) => f.name.startsWith(body.search_content.split('<and>')[1] ?? ''))
      const response = await route.fetch()
      const row = {
        name: file.name,
        server_name: 'local',
        full_path: path.join(root, file.name),
        ext: file.name.split('.').pop(),
        size: file.data.length,
        modified: 133500000000000000,
        folder: false,
        score: 1,
      }
      await route.fulfill({ response, json: { data: [row], total: 1 } })
    })
    await setStorage(page, env.ui.url, {}, { clear: true })
    await openLoggedIn(page, env, {
      route: '/search',
      extra: { contentLoadIcons: 'false', contentSnippetPref: 'false', contentModePref: 'regular' },
    })
    await page.locator('.search-input input').waitFor()
    return page
  }

  async function openFrom(page, route, query, name, check) {
    if (new URL(page.url()).pathname !== route) {
      await page.evaluate((to) => document.querySelector(`a.nav-bar__link[href="${to}"]`).click(), route)
      await page.waitForFunction((to) => location.pathname === to, route)
    }
    const input = page.locator('.search-input input').first()
    await input.fill(query)
    const row = page.locator('.result-table__row').filter({ has: page.locator('[data-column="name"]', { hasText: name }) }).first()
    await row.click({ button: 'right', position: { x: 40, y: 5 } })
    await page.locator('.row-context-menu [data-entry="preview"]').waitFor()
    const ms = await page.evaluate(timedOpen, check)
    const count = await page.evaluate(settledCount)
    const longest = await page.evaluate(() => Math.max(0, ...window.__tasks))
    await page.keyboard.press('Escape')
    await page.locator('.file-preview').waitFor({ state: 'hidden' })
    return { ms, longest, count }
  }

  let met = true
  try {
    for (const highlights of [true, false]) {
      const page = await newPage(highlights)
      await page.evaluate(watchTasks)
      console.log(`marks as ${highlights ? 'highlights (CSS Custom Highlight API)' : '<mark> elements'}, median of ${RUNS} opens, in turn`)
      console.log(
        `  ${'file'.padEnd(26)} ${'shown'.padStart(10)} ${'marked'.padStart(10)} ${'ratio'.padStart(6)} ${'longest task'.padStart(13)} ${'(unmarked)'.padStart(11)}  count`,
      )
      for (const file of files) {
        const shown = []
        const marked = []
        let longest = 0
        let longestUnmarked = 0
        let count = ''
        for (let i = 0; i < RUNS; i++) {
          const plain = await openFrom(page, '/search', file.name, file.name, SHOWN[file.kind])
          shown.push(plain.ms)
          longestUnmarked = Math.max(longestUnmarked, plain.longest)
          // The content search's query names the word and, for the route above, the file.
          const hit = await openFrom(page, '/content-search', `${WORD} ${file.name.split('.')[0]}`, file.name, FIRST_MARKED)
          marked.push(hit.ms)
          longest = Math.max(longest, hit.longest)
          count = hit.count
        }
        const ratio = median(marked) / median(shown)
        met &&= ratio <= 1.2 && longest <= 100
        console.log(
          `  ${file.label.padEnd(26)} ${fmt(median(shown)).padStart(10)} ${fmt(median(marked)).padStart(10)} ${ratio.toFixed(2).padStart(6)} ${(longest ? fmt(longest) : '< 50 ms').padStart(13)} ${(longestUnmarked ? fmt(longestUnmarked) : '< 50 ms').padStart(11)}  ${count.trim()}`,
        )
        const key = `${file.name.split('.')[0].replace(/-/g, '_')}_${highlights ? 'highlights' : 'marks'}`
        console.log(`preview_find_${key}_ratio ${ratio.toFixed(2)} (goal <= 1.2: ${ratio <= 1.2 ? 'met' : 'MISSED'})`)
        console.log(`preview_find_${key}_longest_task_ms ${longest.toFixed(1)} (goal <= 100: ${longest <= 100 ? 'met' : 'MISSED'})`)
      }
      await page.close()
    }
    console.log(`preview_find_goals ${met ? 'met' : 'MISSED'}`)
  } finally {
    await env.close()
    rmSync(work, { recursive: true, force: true })
  }
}

await main()
