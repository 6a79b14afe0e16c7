// Real-window test of the hotkey flow through the interface: a hotkey bound to "/search" brings the window up
// on the file-name search view with its search input focused, and the Alt+"/" that follows selects the
// search text. The interface is logged in to a stand-in service started here (see session.mjs for the rest).
//
//   node hotkey_search_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { Client, check, configuredFolder, holds, login, openLoggedIn, runWindowTest, startService, waitFor, x } from './session.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: hotkey_search_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const HOTKEY = 'ctrl+shift+s'
const PASSWORD = 'pw'
const SEARCH_INPUT = '.search-input input'
const TEXT = 'report'

/** What the page shows: its path, the focused element and, when that is the search input, its text and selection. */
function pageState(page) {
  return page.evaluate((selector) => {
    const input = document.querySelector(selector)
    const active = document.activeElement
    return {
      path: location.pathname,
      searchInputFocused: input !== null && active === input && input.closest('.search-input') !== null,
      active: active ? `${active.tagName.toLowerCase()}${active.id ? `#${active.id}` : ''}.${active.className}` : null,
      value: input?.value ?? null,
      selection: input ? [input.selectionStart, input.selectionEnd] : null,
    }
  }, SEARCH_INPUT)
}

async function hideWindow(client) {
  x('wmctrl', '-ic', client.windowId)
  await waitFor('the window to hide', () => !client.mapped())
}

/** Waits until the page state satisfies `predicate`; a time-out names the last state seen. */
async function waitForState(page, label, predicate, timeoutMs = 30000) {
  let last
  try {
    return await waitFor(label, async () => {
      last = await pageState(page)
      return predicate(last) && last
    }, timeoutMs)
  } catch (error) {
    throw new Error(`${error.message}; last state: ${JSON.stringify(last)}`)
  }
}

async function hotkeyToSearch() {
  const cwd = configuredFolder('hotkey-search', [{ name: 'default_page', hot_key: HOTKEY, param: 'http://localhost:3001/search' }])
  const { baseUrl } = await startService(
    devservice,
    { 'report-2023.txt': 'yearly report\n', 'notes/report-draft.md': '# draft\n', 'holiday.jpg': 'not really a picture' },
    PASSWORD,
  )
  const client = new Client('hotkey-search', { cwd })
  await client.start()
  const { page } = client
  try {
    await check('a logged-in interface opens on "/search" and its searches reach the service', async () => {
      await waitFor('the hotkey registration line', () => client.lines.includes(`Successfully registered hotkey: ${HOTKEY}`))
      await openLoggedIn(page, baseUrl, await login(baseUrl, PASSWORD))
      await waitForState(page, 'the search view', (s) => s.path === '/search' && s.value !== null, 60000)
      await page.focus(SEARCH_INPUT)
      await page.keyboard.type(TEXT)
      const rows = await waitFor(
        'the matching rows',
        async () => {
          const text = await page.evaluate(() => document.querySelector('.result-pane')?.innerText ?? '')
          return text.includes('report-2023.txt') && text.includes('report-draft.md') && text
        },
        30000,
      )
      assert.ok(!rows.includes('holiday.jpg'), rows)
    })

    await check('with "/search" shown, the hotkey brings the hidden window up with the kept search text selected', async () => {
      // Caret at the end and the focus elsewhere: only the shell's Alt+"/" can focus and select again, because
      // "navigate" to the shown path changes nothing (the view is not opened anew).
      await page.evaluate((selector) => {
        const input = document.querySelector(selector)
        input.setSelectionRange(input.value.length, input.value.length)
        input.blur()
      }, SEARCH_INPUT)
      const before = await pageState(page)
      assert.equal(before.searchInputFocused, false, JSON.stringify(before))
      await hideWindow(client)
      x('xdotool', 'key', HOTKEY)
      await waitFor('the window to show', () => client.mapped(), 30000)
      const state = await waitForState(page, 'the search text focused and selected', (s) =>
        s.searchInputFocused && s.selection[0] === 0 && s.selection[1] === TEXT.length)
      assert.equal(state.path, '/search')
      assert.equal(state.value, TEXT)
      await holds('the selection', async () => {
        const s = await pageState(page)
        return s.searchInputFocused && s.value === TEXT && s.selection.join() === `0,${TEXT.length}`
      }, 1000)
    })

    await check('from another route, the hotkey brings the hidden window up on "/search" with the search input focused', async () => {
      await page.click('a.nav-bar__link[href="/settings"]')
      await waitForState(page, 'the settings route', (s) => s.path === '/settings' && s.value === null)
      await hideWindow(client)
      x('xdotool', 'key', HOTKEY)
      await waitFor('the window to show', () => client.mapped(), 30000)
      const state = await waitForState(page, 'the search view with its input focused', (s) =>
        s.path === '/search' && s.searchInputFocused)
      // The view is opened anew and does not keep its text across routes, so there is no text to select.
      assert.equal(state.value, '')
      await holds('the focus', async () => (await pageState(page)).searchInputFocused, 1000)
    })

    await check('keys typed on the keyboard after the hotkey go into the search input', async () => {
      x('xdotool', 'type', '--delay', '50', 'draft')
      const rows = await waitFor(
        'the rows of the typed text',
        async () => {
          const text = await page.evaluate(() => document.querySelector('.result-pane')?.innerText ?? '')
          return text.includes('report-draft.md') && !text.includes('report-2023.txt') && text
        },
        30000,
      )
      assert.equal((await pageState(page)).value, 'draft', rows)
    })
  } finally {
    await client.close()
  }
}

await runWindowTest([hotkeyToSearch])
