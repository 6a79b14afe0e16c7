// The row menu and the file actions of the file-name search view against the stand-in service: the request
// each action sends (endpoint, body, headers, routing) and the message it shows.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startEnvironment } from './support/index.mjs'
import { openSearch, settle } from './search-support.mjs'

const FILES = {
  'docs/plan.txt': 'the plan',
  'docs/a b#1.txt': 'spaces and a hash',
  'apps/Tool.app/Contents/Info.plist': '<plist/>',
}

let env
before(async () => {
  env = await startEnvironment({
    service: { files: FILES },
    browser: { permissions: ['clipboard-read', 'clipboard-write'] },
  })
})
after(async () => {
  await env?.close()
})

const enc = (text) => encodeURIComponent(text)

/** A logged-in search page showing the rows that match `text`; gives the page and the access token. */
async function searchFor(text) {
  const session = await openSearch(env)
  const { page, searches } = session
  await page.locator('.search-input input').fill(text)
  await settle(page, searches, 1)
  await page.locator('.result-table__row').first().waitFor()
  const token = await page.evaluate(() => localStorage.getItem('access_token'))
  return { ...session, token }
}

function rowOf(page, name) {
  return page
    .locator('.result-table__row')
    .filter({ has: page.locator(`[data-column="name"]`, { hasText: name }) })
    .first()
}

async function fullPathOf(page, name) {
  return (await rowOf(page, name).locator('[data-column="full_path"]').innerText()).trim()
}

/** The next request of the page to an endpoint (path after /api/). */
function nextRequest(page, endpoint) {
  return page.waitForRequest(
    (r) => new URL(r.url()).pathname.startsWith(`/api/${endpoint}`) && r.method() !== 'OPTIONS',
  )
}

/** Waits for a transient message with exactly this text. */
async function message(page, text) {
  await page
    .locator('.el-message', { hasText: text })
    .filter({ hasText: new RegExp(`^\\s*${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\s*$`) })
    .first()
    .waitFor({ timeout: 15000 })
}

async function menuEntries(page) {
  return page
    .locator('.row-context-menu .row-context-menu__entry')
    .allInnerTexts()
    .then((t) => t.map((s) => s.trim()))
}

async function highlighted(page) {
  return page.locator('.row-context-menu .is-highlighted').getAttribute('data-entry')
}

describe('the row menu', () => {
  test('opens by mouse at the pointer with the entries of a file and closes on a click outside', async () => {
    const { page } = await searchFor('plan')
    try {
      await rowOf(page, 'plan.txt').click({ button: 'right', position: { x: 40, y: 5 } })
      assert.deepEqual(await menuEntries(page), [
        'Open',
        'Open as Admin',
        'Show in Folder',
        'Enter Parent Folder',
        'Preview',
        'Download',
        'Copy Meta Data',
        'Copy',
        'Cut',
      ])
      assert.equal(await page.locator('.row-context-menu .is-highlighted').count(), 0)
      await page.locator('.search-total').click()
      await page.locator('.row-context-menu').waitFor({ state: 'detached' })
    } finally {
      await page.close()
    }
  })

  test('opens by keyboard on the selected row, walks with the arrows and runs the highlight with Enter', async () => {
    const { page, token } = await searchFor('plan')
    try {
      const path = await fullPathOf(page, 'plan.txt')
      await rowOf(page, 'plan.txt').click()
      await page.keyboard.press('ArrowRight')
      assert.equal(await highlighted(page), 'open')
      await page.keyboard.press('ArrowDown')
      await page.keyboard.press('ArrowDown')
      assert.equal(await highlighted(page), 'showInFolder')
      // other keys belong to the menu while it is open: Ctrl+C copies nothing
      await page.keyboard.press('Control+c')
      assert.equal(await highlighted(page), 'showInFolder')
      const request = nextRequest(page, 'locate/')
      await page.keyboard.press('Enter')
      const sent = await request
      assert.equal(sent.url(), `${env.service.url}/api/locate/?path=${enc(path)}`)
      const headers = await sent.allHeaders()
      assert.equal(headers.authorization, token)
      assert.equal(headers['x-proxy'], 'local')
      await message(page, 'Locate request sent')
      await page.locator('.row-context-menu').waitFor({ state: 'detached' })
      // ArrowLeft closes the keyboard menu
      await page.keyboard.press('ArrowRight')
      await page.keyboard.press('ArrowLeft')
      await page.locator('.row-context-menu').waitFor({ state: 'detached' })
    } finally {
      await page.close()
    }
  })

  test('a keyboard menu on an app bundle skips "Open as Admin", which the mouse menu shows', async () => {
    const { page } = await searchFor('Tool.app')
    try {
      await rowOf(page, 'Tool.app').click({ button: 'right' })
      assert.deepEqual((await menuEntries(page)).slice(0, 3), ['Open', 'Open as Admin', 'Show in Folder'])
      await page.keyboard.press('Escape')
      await page.locator('.row-context-menu').waitFor({ state: 'detached' })
      await rowOf(page, 'Tool.app').click()
      await page.keyboard.press('ArrowRight')
      await page.keyboard.press('ArrowDown')
      assert.equal(await highlighted(page), 'showInFolder')
    } finally {
      await page.close()
    }
  })
})

describe('file actions', () => {
  test('a double-click opens the row routed to its server and says "Running"', async () => {
    const { page, token } = await searchFor('plan')
    try {
      const path = await fullPathOf(page, 'plan.txt')
      const request = nextRequest(page, 'openfile')
      await rowOf(page, 'plan.txt').dblclick()
      const sent = await request
      assert.equal(sent.method(), 'POST')
      assert.deepEqual(sent.postDataJSON(), { path, work_folder: path.slice(0, path.lastIndexOf('/')), admin: false })
      const headers = await sent.allHeaders()
      assert.equal(headers.authorization, token)
      assert.equal(headers['x-proxy'], 'local')
      assert.equal(headers['content-type'], 'application/json')
      await message(page, 'Running')
    } finally {
      await page.close()
    }
  })

  test('"Open as Admin" of a "/" path adds the macOS/Linux note', async () => {
    const { page } = await searchFor('plan')
    try {
      await rowOf(page, 'plan.txt').click({ button: 'right' })
      const request = nextRequest(page, 'openfile')
      await page.locator('.row-context-menu [data-entry="openAsAdmin"]').click()
      assert.equal((await request).postDataJSON().admin, true)
      await message(page, 'Running as admin')
      await message(page, 'Note: On macOS/Linux, non-executable files may open as normal user due to OS limitations.')
    } finally {
      await page.close()
    }
  })

  test('Download opens the routed download address in a new window', async () => {
    const { page, token } = await searchFor('a b#1')
    try {
      const path = await fullPathOf(page, 'a b#1.txt')
      await rowOf(page, 'a b#1.txt').click({ button: 'right' })
      const download = page
        .context()
        .waitForEvent('request', (r) => new URL(r.url()).pathname.startsWith('/api/download/'))
      const popup = page.waitForEvent('popup')
      await page.locator('.row-context-menu [data-entry="download"]').click()
      const sent = await download
      assert.equal(sent.url(), `${env.service.url}/api/download/${enc(path)}?Authorization=${enc(token)}&x-proxy=local`)
      assert.ok(sent.url().includes('%2F') && sent.url().includes('%20b%231.txt'))
      // the address goes to a new browsing target, never to the search page itself
      const opened = await popup
      assert.notEqual(opened, page)
      assert.equal(page.url().includes('/api/download/'), false)
      await opened.close()
    } finally {
      await page.close()
    }
  })

  test('Copy and Cut go unrouted to the service clipboard; Ctrl+C copies the selected row', async () => {
    const { page, token } = await searchFor('plan')
    try {
      const path = await fullPathOf(page, 'plan.txt')
      await rowOf(page, 'plan.txt').click({ button: 'right' })
      let request = nextRequest(page, 'clipboard')
      await page.locator('.row-context-menu [data-entry="cut"]').click()
      let sent = await request
      assert.deepEqual(sent.postDataJSON(), { files: [path], operation: 2 })
      const headers = await sent.allHeaders()
      assert.equal(headers.authorization, token)
      assert.equal(headers['x-proxy'], undefined)
      await message(page, `Cut: ${path}`)

      await rowOf(page, 'plan.txt').click()
      request = nextRequest(page, 'clipboard')
      await page.keyboard.press('Control+c')
      sent = await request
      assert.deepEqual(sent.postDataJSON(), { files: [path], operation: 1 })
      await message(page, `Copied: ${path}`)
    } finally {
      await page.close()
    }
  })

  test("failures show the action's own words", async () => {
    const { page } = await searchFor('plan')
    try {
      await env.service.setFault({ endpoint: 'clipboard', status: 403, body: '{"message":"Access denied"}' })
      await rowOf(page, 'plan.txt').click({ button: 'right' })
      await page.locator('.row-context-menu [data-entry="copy"]').click()
      await message(page, 'Failed to copy: Access denied')

      await env.service.setFault({ endpoint: 'locate/', status: 500 })
      await rowOf(page, 'plan.txt').click({ button: 'right' })
      await page.locator('.row-context-menu [data-entry="showInFolder"]').click()
      await message(page, 'Locate failed')

      await env.service.setFault({ endpoint: 'openfile', status: 500 })
      await rowOf(page, 'plan.txt').dblclick()
      await message(page, 'Run failed')
    } finally {
      await env.service.clearFaults()
      await page.close()
    }
  })

  test('Copy Meta Data writes the description to the system clipboard', async () => {
    const { page } = await searchFor('plan')
    try {
      const path = await fullPathOf(page, 'plan.txt')
      await rowOf(page, 'plan.txt').click({ button: 'right' })
      await page.locator('.row-context-menu [data-entry="copyMetaData"]').click()
      await message(page, 'Meta Data copied to clipboard')
      const text = await page.evaluate(() => navigator.clipboard.readText())
      const lines = text.split('\n')
      assert.deepEqual(lines.slice(0, 4), ['Name: plan.txt', 'Server: local', `Full Path: ${path}`, 'Size: 8 B'])
      assert.match(lines[4], /^Modified: \d{4}\/\d{1,2}\/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2}$/)
      assert.equal(lines.length, 5)
    } finally {
      await page.close()
    }
  })

  test('Enter Parent Folder narrows the search to the folder with its separator', async () => {
    const { page, searches } = await searchFor('plan')
    try {
      const path = await fullPathOf(page, 'plan.txt')
      const count = searches.length
      await rowOf(page, 'plan.txt').click({ button: 'right' })
      await page.locator('.row-context-menu [data-entry="enterFolder"]').click()
      const folder = path.slice(0, path.lastIndexOf('/') + 1)
      assert.equal(await page.locator('.search-path input').inputValue(), folder)
      await settle(page, searches, count + 1)
      assert.equal(searches.at(-1).path, folder)
    } finally {
      await page.close()
    }
  })
})
