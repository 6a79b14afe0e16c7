// The settings page against the stand-in service: the password change and the log-in that follows, the
// configuration round trip through the service's --config-file, the form's refusals, the shortcut card, and
// accessibility.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import {
  expectNoSeriousA11yViolations,
  loginWithForm,
  launchBrowser,
  openLoggedIn,
  prepareLogin,
  serveUi,
  setStorage,
  startService,
} from './support/index.mjs'

const FILES = { 'docs/a.txt': 'a' }

let ui
let browser
const closers = []
before(async () => {
  ui = await serveUi()
  closers.push(() => ui.close())
  browser = await launchBrowser()
  closers.push(() => browser.close())
})
after(async () => {
  while (closers.length) await closers.pop()()
})

/** A stand-in service of its own for one test, ended with the suite. */
async function service(options = {}) {
  const s = await startService({ files: FILES, ...options })
  closers.push(() => s.stop())
  return s
}

async function openSettings(svc) {
  const page = await browser.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error))
  await setStorage(page, ui.url, {}, { clear: true })
  await openLoggedIn(page, { uiUrl: ui.url, service: svc }, { route: '/settings' })
  await page.locator('.system-config-card[aria-busy="false"]').waitFor()
  return { page, errors }
}

const message = (page, kind, text) =>
  page.locator(`.el-message--${kind}`, { hasText: text }).first().waitFor({ timeout: 15000 })
const dialogButton = (page, text) => page.locator('.el-message-box__btns button', { hasText: text })
const configUpdates = (page) => {
  const bodies = []
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/api/update_config') bodies.push(JSON.parse(r.postData() ?? '{}'))
  })
  return bodies
}

describe('management', () => {
  test('a changed password, with the restart confirmed, logs out; the new password logs in', async () => {
    const svc = await service()
    const { page, errors } = await openSettings(svc)
    const relaunches = []
    page.on('request', (r) => {
      if (new URL(r.url()).pathname === '/api/relaunch') relaunches.push(r.method())
    })
    await page.locator('.management-card__old input').fill(svc.password)
    await page.locator('.management-card__new input').fill('brand-new-pw')
    await page.locator('.management-card button[type="submit"]').click()
    await message(page, 'success', 'Password changed successfully')
    await page.locator('.el-message-box', { hasText: 'Password changed. Do you want to restart the server?' }).waitFor()
    await dialogButton(page, 'Restart').click()
    await page.waitForURL(/\/login$/, { timeout: 15000 })
    assert.deepEqual(relaunches, ['GET'])
    assert.equal(await page.evaluate(() => localStorage.getItem('access_token')), null)

    await prepareLogin(page, { uiUrl: ui.url, service: svc })
    await page.goto(`${ui.url}/login`)
    await loginWithForm(page, { user: svc.user, password: 'brand-new-pw' })
    await page.waitForURL(/\/search$/, { timeout: 20000 })
    assert.deepEqual(errors, [])
  })

  test('a declined restart keeps the user on the page, logged in, with the typed passwords', async () => {
    const svc = await service()
    const { page } = await openSettings(svc)
    await page.locator('.management-card__old input').fill(svc.password)
    await page.locator('.management-card__new input').fill('other-pw')
    await page.locator('.management-card button[type="submit"]').click()
    await dialogButton(page, 'Cancel').click()
    await page.locator('.el-message-box').waitFor({ state: 'hidden' })
    assert.match(page.url(), /\/settings$/)
    assert.ok(await page.evaluate(() => localStorage.getItem('access_token')))
    assert.equal(await page.locator('.management-card__new input').inputValue(), 'other-pw')
  })
})

describe('system configuration', () => {
  let work
  before(() => {
    work = mkdtempSync(path.join(tmpdir(), 'quillmere-config-'))
  })
  after(() => rmSync(work, { recursive: true, force: true }))

  test('a round trip through the configuration file, with a recorded hotkey', async () => {
    const file = path.join(work, 'config.json')
    writeFileSync(
      file,
      JSON.stringify({
        server_name: 'From the file',
        username: 'root',
        password: '',
        last_password_change: 0,
        port_https: 443,
        port_http: 8088,
        drive_list: ['/data'],
        open_link_after_boot: true,
        max_batch: 700,
      }),
    )
    const svc = await service({ args: ['--config-file', file] })
    const { page, errors } = await openSettings(svc)
    assert.equal(await page.locator('.system-config-card__server-name input').inputValue(), 'From the file')
    assert.equal(await page.locator('.system-config-card__port-http input').inputValue(), '8088')
    assert.equal(await page.locator('.system-config-card__drives textarea').inputValue(), '/data')

    await page.locator('.system-config-card__server-name input').fill('Edited')
    await page.locator('.system-config-card__open-link').click()
    await page.locator('.system-config-card__drives textarea').fill('C:\n\n  D:  ')
    await page.locator('.system-config-card__add-hot-key').click()
    await page.locator('.system-config-card__hot-key-name input').fill('default_page')
    await page.locator('.system-config-card__hot-key-param input').fill('http://localhost:3001/search')
    const recorder = page.locator('.system-config-card__hot-key .key-recorder')
    await recorder.click()
    await page.keyboard.press('Control+Alt+Space')
    await message(page, 'warning', '"ctrl+alt+space" cannot be registered')
    await page.keyboard.press('Control+Alt+KeyK')
    await recorder.locator('kbd', { hasText: /^K$/ }).waitFor()
    assert.deepEqual(await recorder.locator('kbd').allTextContents(), ['Ctrl', 'Alt', 'K'])
    await page.locator('.system-config-card__current-password input').fill(svc.password)
    await page.locator('.system-config-card__update').click()
    await message(page, 'success', 'Configuration updated successfully')
    await page
      .locator('.el-message-box', { hasText: 'Configuration updated. Do you want to restart the server?' })
      .waitFor()
    await dialogButton(page, 'Cancel').click()
    assert.equal(await page.locator('.system-config-card__current-password input').inputValue(), '')

    const written = JSON.parse(readFileSync(file, 'utf8'))
    assert.equal(written.server_name, 'Edited')
    assert.deepEqual(written.drive_list, ['C:', 'D:'])
    assert.deepEqual(written.hot_keys, [
      { name: 'default_page', hot_key: 'ctrl+alt+k', param: 'http://localhost:3001/search' },
    ])
    assert.equal(written.max_batch, 700)
    assert.equal(written.open_link_after_boot, false, 'one click on the switch turns it off once')

    await page.reload()
    await page.locator('.system-config-card[aria-busy="false"]').waitFor()
    assert.equal(await page.locator('.system-config-card__server-name input').inputValue(), 'Edited')
    assert.equal(await page.locator('.system-config-card__drives textarea').inputValue(), 'C:\nD:')
    assert.deepEqual(await page.locator('.system-config-card__hot-key .key-recorder kbd').allTextContents(), [
      'Ctrl',
      'Alt',
      'K',
    ])
    assert.deepEqual(errors, [])
  })

  test('fallback values are sent only after the user confirms they replace the configuration', async () => {
    const file = path.join(work, 'fallback.json')
    const svc = await service({ args: ['--config-file', file] })
    const before = readFileSync(file, 'utf8')
    await svc.setFault({ endpoint: 'get_config', status: 500 })
    const { page } = await openSettings(svc)
    await message(page, 'error', 'Failed to fetch current configuration')
    assert.equal(await page.locator('.system-config-card__server-name input').inputValue(), 'Quillmere Server')
    assert.equal(await page.locator('.system-config-card__drives textarea').inputValue(), 'C:\nD:\nE:')
    const sent = configUpdates(page)
    await page.locator('.system-config-card__current-password input').fill(svc.password)
    await page.locator('.system-config-card__update').click()
    await page.locator('.el-message-box', { hasText: 'could not be fetched' }).waitFor()
    await dialogButton(page, 'Cancel').click()
    await page.locator('.el-message-box').waitFor({ state: 'hidden' })
    assert.deepEqual(sent, [])
    assert.equal(readFileSync(file, 'utf8'), before)
  })

  test('out-of-range numbers are refused before sending; a 400 shows the service message and keeps the form', async () => {
    const svc = await service()
    const { page } = await openSettings(svc)
    const sent = configUpdates(page)
    await page.locator('.system-config-card__current-password input').fill(svc.password)
    await page.locator('.system-config-card__port-http input').fill('70000')
    await page.locator('.system-config-card__update').click()
    await message(page, 'error', 'HTTP Port must be a whole number from 1 to 65535')
    assert.deepEqual(sent, [])

    await page.locator('.system-config-card__port-http input').fill('8080')
    const longName = 'n'.repeat(250)
    await page.locator('.system-config-card__server-name input').fill(longName)
    await page.locator('.system-config-card__update').click()
    await message(page, 'error', 'Failed to update configuration: field "server_name" is too long')
    assert.equal(sent.length, 1)
    assert.equal(await page.locator('.system-config-card__server-name input').inputValue(), longName)
    assert.equal(await page.locator('.system-config-card__current-password input').inputValue(), svc.password)
  })
})

describe('keyboard shortcuts', () => {
  test('recorded, conflicting, reset, exported and imported', async () => {
    const svc = await service()
    const { page, errors } = await openSettings(svc)
    const copyRow = page.locator('tr[data-action="search.copy"]')
    await page.locator('.shortcuts-card__group--search .el-collapse-item__header').click()
    await copyRow.locator('.key-recorder').click()
    await page.keyboard.press('Alt+Slash')
    await message(page, 'warning', 'Conflict with: Focus search input')
    await message(page, 'success', 'Shortcut saved')
    assert.deepEqual(await copyRow.locator('kbd').allTextContents(), ['Alt', '/'])
    await copyRow.locator('.shortcuts-card__reset').click()
    await copyRow.locator('.shortcuts-card__reset').waitFor({ state: 'detached' })
    assert.deepEqual(await copyRow.locator('kbd').allTextContents(), ['Ctrl', 'C'])

    await copyRow.locator('.key-recorder').click()
    await page.keyboard.press('Control+Shift+KeyK')
    await copyRow.locator('.shortcuts-card__reset').waitFor()
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.locator('.shortcuts-card__export').click(),
    ])
    assert.equal(download.suggestedFilename(), 'keyboard-shortcuts.json')
    const exported = readFileSync(await download.path(), 'utf8')
    assert.deepEqual(JSON.parse(exported).shortcuts, { 'search.copy': { key: 'k', modifiers: ['ctrl', 'shift'] } })

    await page.locator('.shortcuts-card__reset-all').click()
    await dialogButton(page, 'Confirm').click()
    await message(page, 'success', 'All shortcuts reset to default')
    await copyRow.locator('.shortcuts-card__reset').waitFor({ state: 'detached' })

    await page
      .locator('.shortcuts-card__chooser')
      .setInputFiles({ name: 'keyboard-shortcuts.json', mimeType: 'application/json', buffer: Buffer.from(exported) })
    await message(page, 'success', 'Shortcuts imported successfully')
    assert.deepEqual(await copyRow.locator('kbd').allTextContents(), ['Ctrl', 'Shift', 'K'])
    await page
      .locator('.shortcuts-card__chooser')
      .setInputFiles({ name: 'bad.json', mimeType: 'application/json', buffer: Buffer.from('{"version":2}') })
    await message(page, 'error', 'Failed to import shortcuts: Incompatible version')
    assert.deepEqual(errors, [])
  })
})

test('the settings page passes the accessibility check with every section open', async () => {
  const svc = await service()
  const { page } = await openSettings(svc)
  await page.locator('.shortcuts-card button', { hasText: 'Expand All' }).click()
  await page.locator('.system-config-card__add-hot-key').click()
  await page.locator('tr[data-action="launcherPanel.nextGroup"]').waitFor()
  await expectNoSeriousA11yViolations(page)
})
