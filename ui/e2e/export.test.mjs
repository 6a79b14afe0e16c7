// The result export against the stand-in service: 2,500 files exported from the file-name view in the order
// the view sorts them, the file's bytes, the footer while an export runs (progress, Cancel, accessibility), a
// cancelled export and a failed one.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { expectNoSeriousA11yViolations, startEnvironment } from './support/index.mjs'
import { openSearch, recordSearches, settle } from './search-support.mjs'

const COUNT = 2500
// Three sizes with the texts the file must show for them.
const SIZE_TEXTS = { 512: '512 B', 1536: '1.50 KB', 2048: '2.00 KB' }
const SIZES = Object.keys(SIZE_TEXTS).map(Number)
const MODIFIED = new Date(2024, 0, 5, 9, 3, 7)
const MODIFIED_TEXT = '2024/1/5 9:3:7'
// The last file's name holds a tab, which the file writes as a space.
const TAB_NAME = 'f2499\tend.txt'

const work = mkdtempSync(path.join(tmpdir(), 'quillmere-export-e2e-'))
const root = path.join(work, 'root')
let env

before(async () => {
  mkdirSync(root)
  for (let i = 0; i < COUNT; i++) {
    const name = i === COUNT - 1 ? TAB_NAME : `f${String(i).padStart(4, '0')}.txt`
    const file = path.join(root, name)
    writeFileSync(file, Buffer.alloc(SIZES[i % SIZES.length], 0x61))
    utimesSync(file, MODIFIED, MODIFIED)
  }
  env = await startEnvironment({ service: { root } })
})
after(async () => {
  await env?.close()
  rmSync(work, { recursive: true, force: true })
})

/** The file-name view sorted by size, ascending, showing the 2,500 files. */
async function openSorted() {
  const view = await openSearch(env, { storage: { sortByPref: 'size', sortAscPref: 'true', pageSizePref: '100' } })
  const exports = recordSearches(view.page)
  await view.page.locator('.search-input input').fill('f')
  await settle(view.page, view.searches, 1)
  await view.page.locator('.search-total', { hasText: `Total: ${COUNT}` }).waitFor()
  return { ...view, exports }
}

/** The lines the file must hold: the service's rows for the view's request, in the service's order. */
async function expectedLines(body, headers) {
  const res = await fetch(`${env.service.url}/api/search`, {
    method: 'POST',
    headers: { Authorization: await env.service.login(), 'Content-Type': 'application/json' },
    body: JSON.stringify({ ...body, start: 0, end: COUNT - 1 }),
  })
  const { data } = await res.json()
  assert.equal(data.length, COUNT)
  const text = (value) => value.replace(/[\t\r\n]/g, ' ')
  return [
    headers.join('\t'),
    ...data.map((row) =>
      [text(row.name), row.server_name, row.ext, text(row.full_path), SIZE_TEXTS[row.size], MODIFIED_TEXT].join('\t'),
    ),
  ]
}

describe('result export', () => {
  test('exports every row in the order on screen as UTF-8 TSV with a BOM, and says "Export successful"', async () => {
    const { page, searches, exports, errors } = await openSorted()
    exports.length = 0
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('.result-export__start').click()])
    assert.match(download.suggestedFilename(), /^search_results_\d{13}\.tsv$/)
    await page.locator('.el-message--success', { hasText: 'Export successful' }).waitFor()
    const bytes = readFileSync(await download.path())

    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf])
    assert.notEqual(bytes.at(-1), 0x0a)
    const lines = bytes.subarray(3).toString('utf8').split('\n')
    // Three requests of at most 1,000 rows, each the view's own search for its range.
    assert.deepEqual(
      exports.map((b) => [b.start, b.end]),
      [
        [0, 999],
        [1000, 1999],
        [2000, 2499],
      ],
    )
    const viewSearch = searches.at(-1)
    for (const body of exports) assert.deepEqual({ ...body, start: 0, end: 0 }, { ...viewSearch, start: 0, end: 0 })
    assert.deepEqual(
      lines,
      await expectedLines(viewSearch, ['Name', 'Server', 'Extension', 'Full Path', 'Size', 'Modified']),
    )
    // ascending size, as the view sorts them; the tab in a name is a space
    const sizes = lines
      .slice(1)
      .map((line) => Number(Object.entries(SIZE_TEXTS).find(([, t]) => t === line.split('\t')[4])[0]))
    assert.deepEqual(
      sizes,
      [...sizes].sort((a, b) => a - b),
    )
    assert.ok(lines.some((line) => line.startsWith('f2499 end.txt\tlocal\ttxt\t')))
    await page.locator('.result-export__start').waitFor()
    assert.deepEqual(errors, [])
    await page.close()
  })

  test('while an export runs the footer shows its progress and Cancel and passes the accessibility check; Cancel offers nothing', async () => {
    const { page, errors } = await openSorted()
    let downloads = 0
    page.on('download', () => downloads++)
    // Every search reply now waits: the export's first page stays under way.
    await env.service.setFault({ endpoint: 'search', delay_ms: 4000 })
    try {
      await page.locator('.result-export__start').click()
      const bar = page.locator('.result-footer [role="progressbar"]')
      await bar.waitFor()
      assert.equal(await bar.getAttribute('aria-valuenow'), '0')
      assert.equal(await page.locator('.result-export__start').count(), 0)
      await expectNoSeriousA11yViolations(page, { selector: '.result-footer' })
      await page.locator('.result-export__cancel', { hasText: 'Cancel' }).click()
      await page.locator('.result-export__start').waitFor()
      await page.waitForTimeout(500)
      assert.equal(await bar.count(), 0)
      assert.equal(await page.locator('.el-message').count(), 0)
      assert.equal(downloads, 0)
    } finally {
      await env.service.clearFaults()
    }
    assert.deepEqual(errors, [])
    await page.close()
  })

  test('a page answered with a failure status stops the export with "Export failed" and offers nothing', async () => {
    const { page, exports } = await openSorted()
    let downloads = 0
    page.on('download', () => downloads++)
    exports.length = 0
    await env.service.setFault({ endpoint: 'search', status: 503 })
    try {
      await page.locator('.result-export__start').click()
      await page.locator('.el-message--error', { hasText: 'Export failed' }).waitFor()
    } finally {
      await env.service.clearFaults()
    }
    await page.locator('.result-export__start').waitFor()
    assert.deepEqual(
      exports.map((b) => b.start),
      [0],
    )
    assert.equal(downloads, 0)
    await page.close()
  })
})
