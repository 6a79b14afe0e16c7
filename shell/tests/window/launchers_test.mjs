// Real-window test of the launchers in the shell's engine, on the demo tree and a board pointing into it: both
// views open; Enter in the quick launcher and a double-click on a panel tile each record an open action in the
// stand-in service; a hotkey bound to "/quick-launcher" brings the hidden window up on the launcher with its
// search field focused, so that typing goes straight in.
//
//   node launchers_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { Client, check, configuredFolder, holds, login, openLoggedIn, runWindowTest, startService, waitFor, x } from './session.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: launchers_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const HOTKEY = 'ctrl+shift+l'
const PASSWORD = 'pw'
const tree = fileURLToPath(new URL('../../../devservice/demo-tree', import.meta.url)).replace(/\/$/, '')
let stateDir

/** The stand-in service over the demo tree, with a board of two groups; resolves to its base address. */
async function startDemoService() {
  const board = {
    groups: [
      { name: 'Documents', items: [`${tree}/documents/report.pdf`, `${tree}/documents/letter.docx`] },
      { name: 'Folders', items: [`${tree}/notes/`] },
    ],
  }
  const started = await startService(devservice, tree, PASSWORD, { stateFiles: { 'launcher_groups.json': JSON.stringify(board) } })
  stateDir = started.stateDir
  return started.baseUrl
}

function recordedActions() {
  const file = join(stateDir, 'actions.jsonl')
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : []
}

/** The path, and whether the quick launcher's search field has the focus, with its text. */
function launcherState(page) {
  return page.evaluate(() => {
    const input = document.querySelector('input[aria-label="Search Content"]')
    return { path: location.pathname, focused: input !== null && document.activeElement === input, value: input?.value ?? null }
  })
}

async function launchers() {
  const cwd = configuredFolder('launchers', [{ name: 'default_page', hot_key: HOTKEY, param: 'http://localhost:3001/quick-launcher' }])
  const baseUrl = await startDemoService()
  const client = new Client('launchers', { cwd })
  await client.start()
  const { page } = client
  try {
    await check('the quick launcher opens on the demo tree and Enter records an open action', async () => {
      await waitFor('the hotkey registration line', () => client.lines.includes(`Successfully registered hotkey: ${HOTKEY}`))
      await openLoggedIn(page, baseUrl, await login(baseUrl, PASSWORD))
      await waitFor('the frame', () => page.$('a.nav-bar__link[href="/quick-launcher"]'), 60000)
      await page.click('a.nav-bar__link[href="/quick-launcher"]')
      await waitFor('the launcher focused', async () => {
        const s = await launcherState(page)
        return s.path === '/quick-launcher' && s.focused
      }, 60000)
      await page.keyboard.type('report.pdf')
      await waitFor('the row', async () => (await page.evaluate(() => document.querySelector('.result-pane')?.innerText ?? '')).includes('report.pdf'), 30000)
      const before = recordedActions().length
      await page.keyboard.press('ArrowDown')
      await page.keyboard.press('Enter')
      const line = await waitFor('the open action', () => recordedActions().slice(before).find((l) => l.includes('report.pdf')), 30000)
      assert.match(line, /open/)
      assert.equal((await launcherState(page)).value, 'report.pdf')
    })

    await check('the launcher panel shows the board with icons and a double-click records an open action', async () => {
      await page.click('a.nav-bar__link[href="/launcher-panel"]')
      await waitFor('the tiles with icons', () => page.evaluate(() => document.querySelectorAll('.launcher-tile img').length === 3), 30000)
      const names = await page.evaluate(() => [...document.querySelectorAll('.launcher-tile__name')].map((n) => n.textContent.trim()))
      assert.deepEqual(names, ['report.pdf', 'letter.docx', 'notes'])
      const before = recordedActions().length
      const tile = await page.$('.launcher-tile[title$="letter.docx"]')
      const box = await tile.boundingBox()
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { clickCount: 2 })
      const line = await waitFor('the open action', () => recordedActions().slice(before).find((l) => l.includes('letter.docx')), 30000)
      assert.match(line, /open/)
    })

    await check('the hotkey brings the hidden window up on the launcher with its search field focused', async () => {
      await page.click('a.nav-bar__link[href="/settings"]')
      await waitFor('the settings route', async () => (await launcherState(page)).path === '/settings')
      x('wmctrl', '-ic', client.windowId)
      await waitFor('the window to hide', () => !client.mapped())
      x('xdotool', 'key', HOTKEY)
      await waitFor('the window to show', () => client.mapped(), 30000)
      await waitFor('the launcher with its field focused', async () => {
        const s = await launcherState(page)
        return s.path === '/quick-launcher' && s.focused
      }, 30000)
      await holds('the focus', async () => (await launcherState(page)).focused, 1000)
      x('xdotool', 'type', '--delay', '50', 'slides')
      await waitFor('the typed text in the field', async () => (await launcherState(page)).value === 'slides', 30000)
      await waitFor('the row', async () => (await page.evaluate(() => document.querySelector('.result-pane')?.innerText ?? '')).includes('slides.pptx'), 30000)
    })
  } finally {
    await client.close()
  }
}

await runWindowTest([launchers])
