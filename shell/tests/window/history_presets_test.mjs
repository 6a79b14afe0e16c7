// Real-window test of search history and presets in the shell's engine: in the file-name view a search that
// stands for a second is recorded and applied again from the history panel; a preset saved from the preset
// panel is exported from the manage dialog into the download folder, a second export under a unique name.
//
//   node history_presets_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { Client, check, configuredFolder, login, openLoggedIn, runWindowTest, sleep, startService, waitFor } from './session.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: history_presets_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const PASSWORD = 'pw'
const SEARCH_INPUT = '.search-view .search-view__header .search-input input'
const TREE = { 'docs/report-2024.txt': 'r', 'docs/report-2025.txt': 'r', 'tools/tool.sh': '#!/bin/sh\n' }

const visible = (page, selector) =>
  page.evaluate((s) => [...document.querySelectorAll(s)].some((e) => e.getClientRects().length > 0), selector)

async function clickWhenVisible(page, selector, label = selector) {
  await waitFor(label, () => visible(page, selector), 30000)
  await page.evaluate((s) => [...document.querySelectorAll(s)].find((e) => e.getClientRects().length > 0).click(), selector)
}

/**
 * Opens a drop-down panel by its button. A click that lands while the page is still busy closing another
 * popup can open nothing; it is tried again, as a user would.
 */
async function openPanel(page, button, panelItem) {
  for (let attempt = 1; ; attempt++) {
    await page.click(button)
    try {
      await waitFor(`the panel of ${button}`, () => visible(page, panelItem), 5000)
      return
    } catch (error) {
      if (attempt === 3) throw error
    }
  }
}

async function typeSearch(page, text) {
  await page.focus(SEARCH_INPUT)
  await page.keyboard.press('Control+a')
  await page.keyboard.press('Backspace')
  await page.keyboard.type(text)
}

async function historyAndPresets() {
  const cwd = configuredFolder('history-presets', [])
  const { baseUrl } = await startService(devservice, TREE, PASSWORD)
  const client = new Client('history-presets', { cwd })
  await client.start()
  const { page } = client
  try {
    await check('the file-name view opens logged in', async () => {
      await openLoggedIn(page, baseUrl, await login(baseUrl, PASSWORD))
      await waitFor('the navigation bar', () => page.evaluate(() => document.querySelector('a.nav-bar__link[href="/search"]') !== null), 60000)
      await page.click('a.nav-bar__link[href="/search"]')
      await waitFor('the search input', () => page.evaluate((s) => document.querySelector(s) !== null, SEARCH_INPUT), 60000)
    })

    await check('a search that stands for a second is recorded, and applying it searches again', async () => {
      await typeSearch(page, 'report')
      await waitFor('the rows', () => page.evaluate(() => document.querySelectorAll('.search-view .result-table__row').length === 2), 30000)
      const stored = await waitFor('the history entry', async () => {
        const list = JSON.parse((await page.evaluate(() => localStorage.getItem('search_history_file'))) ?? '[]')
        return list.length > 0 && list
      })
      assert.deepEqual(stored.map((e) => [e.search_content, e.result_count]), [['report', 2]])
      await typeSearch(page, 'tool.sh')
      await waitFor('the other rows', () => page.evaluate(() => document.querySelectorAll('.search-view .result-table__row').length === 1), 30000)
      await openPanel(page, '.search-view .search-history-button', '.search-history-panel .search-history-entry')
      await clickWhenVisible(page, '.search-history-panel .search-history-entry', 'the history entry in the panel')
      await waitFor('the applied search', () => page.evaluate(() => document.querySelectorAll('.search-view .result-table__row').length === 2), 30000)
      assert.equal(await page.$eval(SEARCH_INPUT, (e) => e.value), 'report')
    })

    await check('the preset panel saves a preset, and Export All lands in the download folder', async () => {
      await openPanel(page, '.search-view .search-preset-button', '.search-preset-panel .search-preset-save')
      await clickWhenVisible(page, '.search-preset-panel .search-preset-save', 'Save Current')
      await waitFor('the save dialog', () => visible(page, '.preset-name-dialog input'))
      await page.type('.preset-name-dialog input', 'Daily')
      await page.keyboard.press('Enter')
      const stored = await waitFor('the stored preset', async () => {
        const list = JSON.parse((await page.evaluate(() => localStorage.getItem('search_presets'))) ?? '[]')
        return list.length === 1 && list
      })
      await sleep(500)
      await openPanel(page, '.search-view .search-preset-button', '.search-preset-panel .search-preset-manage')
      await clickWhenVisible(page, '.search-preset-panel .search-preset-manage', 'Manage')
      const downloads = join(client.home, 'Downloads')
      for (let i = 0; i < 2; i++) {
        await clickWhenVisible(page, '.preset-manage-dialog .preset-export-all', 'Export All')
        await waitFor(`export ${i + 1}`, () => client.lines.filter((l) => l.startsWith('Saved download to ')).length === i + 1, 30000)
      }
      assert.deepEqual(readdirSync(downloads).sort(), ['presets-file-search (1).json', 'presets-file-search.json'])
      const exported = JSON.parse(readFileSync(join(downloads, 'presets-file-search.json'), 'utf8'))
      assert.equal(exported.version, 1)
      assert.deepEqual(exported.presets, stored)
      assert.equal(exported.presets[0].params.search_content, 'report')
    })

    await check('no uncaught error in the page', async () => {
      assert.deepEqual(client.pageErrors(), [])
    })
  } finally {
    await client.close()
  }
}

await runWindowTest([historyAndPresets])
