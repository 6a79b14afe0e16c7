// Search history and presets in the result views against the stand-in service: a search recorded after a
// second and applied again; a preset saved, applied, exported and imported back with a conflict; the panels
// and dialogs checked with axe.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import {
  expectNoSeriousA11yViolations,
  getStorage,
  openLoggedIn,
  setStorage,
  startEnvironment,
  waitFor,
} from './support/index.mjs'

const FILES = {
  'docs/report-2024.txt': 'the quarterly report\n',
  'docs/report-2025.txt': 'the yearly report\n',
  'docs/notes.md': 'notes and a report\n',
  'tools/tool.sh': '#!/bin/sh\n',
}

// The route, the search field and the request of each view.
const VIEWS = [
  { route: '/search', root: '.search-view', endpoint: '/api/search', historyKey: 'search_history_file' },
  {
    route: '/content-search',
    root: '.content-search-view',
    endpoint: '/api/content_search',
    historyKey: 'search_history_content',
  },
  {
    route: '/quick-launcher',
    root: '.quick-launcher-view',
    endpoint: '/api/quick_launcher',
    historyKey: 'search_history_launcher',
  },
]

let env
before(async () => {
  env = await startEnvironment({ service: { files: FILES } })
})
after(async () => {
  await env?.close()
})

async function openView(view, storage = {}) {
  const page = await env.browser.newPage()
  const requests = []
  const errors = []
  page.on('pageerror', (error) => errors.push(error))
  page.on('request', (r) => {
    if (r.method() === 'POST' && new URL(r.url()).pathname === view.endpoint)
      requests.push(JSON.parse(r.postData() ?? '{}'))
  })
  await setStorage(page, env.ui.url, {}, { clear: true })
  await openLoggedIn(page, env, { route: view.route, extra: storage })
  const input = page.locator(`${view.root} .search-view__header .search-input input`).first()
  await input.waitFor()
  return { page, requests, errors, input }
}

/** The transient messages shown so far. */
const messages = (page) => page.locator('.el-message__content').allTextContents()

describe('search history', () => {
  for (const view of VIEWS) {
    test(`${view.route}: a search that stands for a second is recorded, and applying it searches again`, async () => {
      const { page, requests, errors, input } = await openView(view)
      try {
        const button = page.locator(`${view.root} .search-history-button`)
        assert.equal(await button.isDisabled(), true, 'an empty history looks disabled')
        await input.fill('rep')
        await input.fill('report')
        await waitFor(() => requests.some((r) => String(r.search_content).startsWith('report')), 'the search')
        await page.waitForTimeout(1300)
        const stored = JSON.parse((await getStorage(page, view.historyKey)) ?? '[]')
        assert.deepEqual(
          stored.map((e) => e.search_content),
          ['report'],
        )
        assert.ok(stored[0].result_count > 0)

        await input.fill('tool')
        await waitFor(() => requests.at(-1)?.search_content === 'tool', 'the second search')
        await button.click()
        const panel = page.locator('.search-history-panel')
        await panel.locator('.search-history-entry', { hasText: 'report' }).waitFor()
        assert.match(await panel.locator('.search-history__captions').innerText(), /Keyword\s+Results\s+Time/)
        assert.equal(await panel.locator('.search-history__time').first().innerText(), 'Just now')
        const sent = requests.length
        await panel.locator('.search-history-entry', { hasText: 'report' }).click()
        await waitFor(() => requests.slice(sent).some((r) => r.search_content === 'report'), 'the applied search')
        assert.equal(await input.inputValue(), 'report')
        assert.deepEqual(errors, [])
      } finally {
        await page.close()
      }
    })
  }

  test('stored entries show their texts as text; delete and clear save at once', async () => {
    const entry = (id, text, count) => ({
      id,
      search_content: text,
      params: { mode: 'wildcard' },
      result_count: count,
      timestamp: Date.now() - 3 * 3600_000,
    })
    const history = [entry('1_a', '<img src=x onerror="window.__pwned=1"><b>bold</b>', 3), entry('1_b', 'report', 7)]
    const { page, errors } = await openView(VIEWS[0], { search_history_file: JSON.stringify(history) })
    try {
      await page.locator('.search-history-button').click()
      const panel = page.locator('.search-history-panel')
      const first = panel.locator('.search-history-entry').first()
      await first.waitFor()
      assert.equal(await first.locator('.search-history__text').innerText(), history[0].search_content)
      assert.equal(await first.locator('.search-history__time').innerText(), '3h ago')
      assert.equal(await page.evaluate(() => window.__pwned), undefined)
      await expectNoSeriousA11yViolations(page, { selector: '.search-history-panel' })

      await first.locator('.search-history-delete').click()
      await waitFor(
        async () => JSON.parse(await getStorage(page, 'search_history_file')).length === 1,
        'the deletion saved',
      )
      await panel.locator('.search-history-clear').click()
      await panel.locator('.history-presets__empty', { hasText: 'No search history' }).waitFor()
      assert.equal(await getStorage(page, 'search_history_file'), '[]')
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })
})

describe('search presets', () => {
  test('a preset is saved, applied, exported and imported back with a conflict', async () => {
    const { page, requests, errors, input } = await openView(VIEWS[0])
    try {
      await input.fill('report')
      await waitFor(() => requests.at(-1)?.search_content === 'report', 'the search')
      const panel = page.locator('.search-preset-panel')
      await page.locator('.search-preset-button').click()
      await panel.locator('.history-presets__empty', { hasText: 'No saved presets' }).waitFor()
      await expectNoSeriousA11yViolations(page, { selector: '.search-preset-panel' })

      // Save "Daily".
      await panel.locator('.search-preset-save').click()
      const dialog = page.locator('.preset-name-dialog')
      await dialog.locator('input').waitFor()
      await waitFor(
        () => page.evaluate(() => document.activeElement?.id === 'preset-name'),
        'the focus in the name field',
      )
      assert.equal(await dialog.locator('.preset-name-submit').isDisabled(), true)
      await expectNoSeriousA11yViolations(page, { selector: '.preset-name-dialog' })
      await dialog.locator('input').fill('  <i>Daily</i> ')
      await page.keyboard.press('Enter')
      await waitFor(async () => (await messages(page)).includes('Preset saved'), 'the saved message')
      const stored = JSON.parse(await getStorage(page, 'search_presets'))
      assert.equal(stored.length, 1)
      assert.equal(stored[0].name, '<i>Daily</i>')
      assert.equal(stored[0].pageType, 'search')
      assert.equal(stored[0].params.search_content, 'report')

      // The same name again is refused.
      await page.locator('.search-preset-button').click()
      await panel.locator('.search-preset-save').click()
      await dialog.locator('input').fill('<i>Daily</i>')
      await dialog.locator('.preset-name-submit').click()
      await dialog.locator('.preset-dialog__error', { hasText: 'Name already exists' }).waitFor()
      await dialog.locator('.preset-name-cancel').click()

      // Apply it from another text.
      await input.fill('tool')
      await waitFor(() => requests.at(-1)?.search_content === 'tool', 'another search')
      await page.locator('.search-preset-button').click()
      await panel.locator('.preset-entry__name').first().waitFor()
      assert.equal(await panel.locator('.preset-entry__name').first().innerText(), '<i>Daily</i>')
      await panel.locator('.preset-entry', { hasText: 'Daily' }).click()
      await waitFor(() => requests.at(-1)?.search_content === 'report', 'the preset applied')
      assert.equal(await input.inputValue(), 'report')
      await waitFor(async () => (await messages(page)).includes('Preset applied'), 'the applied message')

      // Overwrite it from its menu with the search text "report 2024": same id and place, the new parameters.
      await input.fill('report 2024')
      await waitFor(() => requests.at(-1)?.search_content === 'report<and>2024', 'the changed search')
      await page.locator('.search-preset-button').click()
      await panel.locator('.preset-entry__more').first().click()
      await page.locator('.el-dropdown-menu__item', { hasText: 'Overwrite' }).click()
      await dialog.locator('input').waitFor()
      assert.equal(await dialog.locator('input').inputValue(), '<i>Daily</i>')
      await dialog.locator('.preset-name-submit').click()
      await waitFor(async () => (await messages(page)).includes('Preset overwritten'), 'the overwritten message')
      const overwritten = JSON.parse(await getStorage(page, 'search_presets'))
      assert.deepEqual(
        [overwritten.length, overwritten[0].id, overwritten[0].params.search_content],
        [1, stored[0].id, 'report 2024'],
      )
      stored.splice(0, 1, overwritten[0])

      // Export All from the manage dialog.
      await page.locator('.search-preset-button').click()
      await panel.locator('.search-preset-manage').click()
      const manage = page.locator('.preset-manage-dialog')
      await manage.locator('.preset-manage-table').waitFor()
      await expectNoSeriousA11yViolations(page, { selector: '.preset-manage-dialog' })
      const downloading = page.waitForEvent('download')
      await manage.locator('.preset-export-all').click()
      const download = await downloading
      assert.equal(download.suggestedFilename(), 'presets-file-search.json')
      const exportedPath = await download.path()
      const exported = JSON.parse(await readFile(exportedPath, 'utf8'))
      assert.equal(exported.version, 1)
      assert.match(exported.exportedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
      assert.deepEqual(exported.presets, stored)

      // Import it back: the name conflicts; Rename adds "<i>Daily</i> (1)".
      await manage.locator('.preset-import-file').setInputFiles(exportedPath)
      const conflict = page.locator('.preset-conflict-dialog')
      await conflict.locator('.preset-conflict-rename').waitFor()
      assert.match(await conflict.innerText(), /A preset named "<i>Daily<\/i>" already exists/)
      await expectNoSeriousA11yViolations(page, { selector: '.preset-conflict-dialog' })
      await page.keyboard.press('Escape')
      assert.equal(await conflict.isVisible(), true, 'Escape does not close the conflict dialog')
      assert.equal(await manage.isVisible(), true, 'nor the manage dialog under it')
      await conflict.locator('.preset-conflict-rename').click()
      await waitFor(async () => (await messages(page)).includes('Imported 1 presets, skipped 0'), 'the import message')
      const names = JSON.parse(await getStorage(page, 'search_presets')).map((p) => p.name)
      assert.deepEqual(names, ['<i>Daily</i> (1)', '<i>Daily</i>'])
      await manage.locator('.preset-manage-table .el-table__row', { hasText: '<i>Daily</i> (1)' }).waitFor()
      assert.equal(
        await page.evaluate(() => [...document.querySelectorAll('i')].some((e) => e.textContent === 'Daily')),
        false,
      )
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })

  test('a file of another view imports nothing; a file without presets fails', async () => {
    const { page, errors } = await openView(VIEWS[1])
    try {
      await page.locator('.search-preset-button').click()
      await page.locator('.search-preset-panel .search-preset-manage').click()
      const fileInput = page.locator('.preset-manage-dialog .preset-import-file')
      const foreign = {
        presets: [{ id: '1_a', name: 'Daily', pageType: 'search', createdAt: 1, updatedAt: 1, params: {} }],
      }
      await fileInput.setInputFiles({
        name: 'presets.json',
        mimeType: 'application/json',
        buffer: Buffer.from(JSON.stringify(foreign)),
      })
      await waitFor(
        async () => (await messages(page)).includes('No matching presets found in file'),
        'the no-match message',
      )
      await fileInput.setInputFiles({
        name: 'presets.json',
        mimeType: 'application/json',
        buffer: Buffer.from('{"version":1}'),
      })
      await waitFor(
        async () => (await messages(page)).includes('Import failed: invalid file format'),
        'the failure message',
      )
      assert.equal(await getStorage(page, 'search_presets'), null)
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })
})
