// Real-window test of the settings page's right column in the shell's engine: logged in to a stand-in service over
// the demo tree, "/settings" loads the remote-server, mount and content-rule cards; a new rule's dialog shows the
// embedded file search with rows, and writing the rules follows the progress to 100 %, with no uncaught error in
// the page (see session.mjs for the rest).
//
//   node settings_servers_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { fileURLToPath } from 'node:url'
import { Client, check, configuredFolder, login, openLoggedIn, runWindowTest, startService, waitFor } from './session.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: settings_servers_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const DEMO_TREE = fileURLToPath(new URL('../../../devservice/demo-tree', import.meta.url))
const PASSWORD = 'pw'
const CARDS = ['.remote-servers-card', '.mount-servers-card', '.content-rules-card']

const shown = (page, selector) =>
  page.evaluate((s) => [...document.querySelectorAll(s)].some((e) => e.getClientRects().length > 0), selector)

async function settingsCards() {
  const cwd = configuredFolder('settings-servers', [])
  const { baseUrl } = await startService(devservice, DEMO_TREE, PASSWORD)
  const client = new Client('settings-servers', { cwd })
  await client.start()
  const { page } = client
  try {
    await check('the settings page opens from the navigation bar and its cards finish loading', async () => {
      await openLoggedIn(page, baseUrl, await login(baseUrl, PASSWORD))
      await waitFor('the navigation bar', () => page.evaluate(() => document.querySelector('a.nav-bar__link[href="/settings"]') !== null), 60000)
      await page.click('a.nav-bar__link[href="/settings"]')
      for (const card of CARDS) {
        await waitFor(`${card} loaded`, () => page.evaluate((s) => document.querySelector(s)?.getAttribute('aria-busy') === 'false', card), 60000)
      }
      // The busy overlays fade out before the cards take clicks.
      await waitFor('the busy overlays gone', () => page.evaluate(() => document.querySelector('.settings-view .el-loading-mask') === null), 20000)
      const titles = await page.evaluate(() => [...document.querySelectorAll('.settings-card__title')].map((h) => h.textContent.trim()))
      for (const title of ['Remote Servers', 'Mount Servers', 'Content Rules']) assert.ok(titles.includes(title), JSON.stringify(titles))
      assert.equal(await page.evaluate(() => document.querySelector('.remote-servers-delete').disabled), true, 'nothing to delete yet')
    })

    await check('a new rule opens the embedded file search, which lists the files the rule selects', async () => {
      await page.click('.rule-add')
      const names = await waitFor('rows in the rule dialog', async () => {
        const rows = await page.evaluate(() =>
          [...document.querySelectorAll('.rule-dialog .result-table__row [data-column="name"]')].map((c) => c.textContent.trim()),
        )
        return rows.length > 0 && rows
      }, 60000)
      assert.ok(names.every((n) => n !== ''), JSON.stringify(names))
      const title = await page.evaluate(() => document.querySelector('.rule-dialog .el-dialog__title')?.textContent.trim())
      assert.equal(title, 'Configure Rule 1')
      await page.click('.rule-dialog-save')
      await waitFor('the dialog to close', async () => !(await shown(page, '.rule-dialog')), 20000)
    })

    await check('writing the rules follows the progress to 100 % and the dialog can then be closed', async () => {
      await page.click('.content-rules-update')
      await waitFor('100 % and the Close button', async () => {
        const text = await page.evaluate(() => document.querySelector('.rules-progress__percentage')?.textContent.trim())
        return text === '100%' && (await shown(page, '.rules-progress-close'))
      }, 60000)
      await page.click('.rules-progress-close')
      await waitFor('the progress dialog to close', async () => !(await shown(page, '.rules-progress-dialog')), 20000)
    })

    await check('no uncaught error in the page', async () => {
      assert.deepEqual(client.pageErrors(), [])
    })
  } finally {
    await client.close()
  }
}

await runWindowTest([settingsCards])
