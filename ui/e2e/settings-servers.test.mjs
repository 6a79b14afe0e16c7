// The settings page's remote servers, mounts and content rules against two stand-in services.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import {
  expectNoSeriousA11yViolations,
  getStorage,
  openLoggedIn,
  setStorage,
  startEnvironment,
  startService,
  watchConsole,
} from './support/index.mjs'

const FILES = {
  'notes/alpha.txt': 'alpha notes\n',
  'notes/beta.txt': 'beta notes\n',
  'code/gamma.js': 'const gamma = 1\n',
}
const FAR = { user: 'far-user', password: 'far-secret-pw' }
// A server name and handler that would run script if they reached the page as markup.
const HOSTILE_NAME = 'far <img src=x onerror="window.__pwned=1">'
const HOSTILE_HANDLER = '<img src=x onerror="window.__pwned=2">'

let env
let far
before(async () => {
  env = await startEnvironment({ service: { files: FILES } })
  far = await startService({ ...FAR, files: { 'far-only.txt': 'far away\n' } })
})
after(async () => {
  await far?.stop()
  await env?.close()
})

/** Records the method and JSON body of every request the page sends to `/api/<endpoint>`. */
function recordRequests(page, endpoint) {
  const requests = []
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === `/api/${endpoint}` && request.method() !== 'OPTIONS') {
      requests.push({ method: request.method(), body: JSON.parse(request.postData() ?? 'null') })
    }
  })
  return requests
}

async function openSettings(storage = {}) {
  const page = await env.browser.newPage()
  const console = watchConsole(page)
  await setStorage(page, env.ui.url, {}, { clear: true })
  await openLoggedIn(page, env, { route: '/settings', extra: storage })
  for (const card of ['.remote-servers-card', '.mount-servers-card', '.content-rules-card']) {
    await page.locator(`${card}[aria-busy="false"]`).waitFor()
  }
  return { page, console }
}

const message = (page, text) => page.locator('.el-message', { hasText: text }).first()
const visibleDialog = (page, selector) => page.locator(`${selector}:visible`)

/** The accessibility check, with the pointer moved off the buttons (a hovered button is drawn lighter). */
async function checkA11y(page, selector) {
  await page.mouse.move(0, 0)
  await expectNoSeriousA11yViolations(page, { selector })
}

async function choose(page, select, optionText) {
  await select.locator('.el-select__wrapper').click()
  await page.locator('.el-select-dropdown__item:visible', { hasText: optionText }).click()
}

/** Ticks the tree node whose own label is `label`. */
async function tick(dialog, label) {
  await dialog.locator('.server-tree__node', { hasText: label }).first().locator('input').check()
}

describe('remote servers and mounts', () => {
  test('a second service is added, mounted, unmounted and deleted; names show as text and no password is kept', async () => {
    const { page, console: pageConsole } = await openSettings()
    const remoteRequests = recordRequests(page, 'login_remote')
    try {
      await checkA11y(page, '.settings-view')
      assert.equal(await page.locator('.remote-servers-delete').isDisabled(), true)
      assert.equal(await page.locator('.mount-servers-mount').isDisabled(), true)

      // Add: an entry without password sends nothing.
      await page.locator('.remote-servers-add').click()
      const add = visibleDialog(page, '.add-server-dialog')
      await add.locator('.add-server-name input').fill(HOSTILE_NAME)
      await add.locator('.add-server-url input').fill(far.url)
      await add.locator('.add-server-user input').fill(FAR.user)
      await add.locator('.add-server-confirm').click()
      await message(page, 'Please fill in all required fields').waitFor()
      assert.equal(remoteRequests.filter((r) => r.method === 'POST').length, 0)
      await add.locator('.add-server-password input').fill(FAR.password)
      await checkA11y(page, '.add-server-dialog')
      await add.locator('.add-server-confirm').click()
      await message(page, 'Remote servers added successfully').waitFor()
      await add.waitFor({ state: 'hidden' })

      const item = page.locator('.remote-servers-list__item')
      assert.deepEqual(await item.locator('div').allInnerTexts(), [HOSTILE_NAME, `Base URL: ${far.url}`, 'Protocol: 3'])
      const history = JSON.parse(await getStorage(page, 'serverHistory'))
      assert.deepEqual(
        history.map(({ name, base_url, protocol, username }) => ({ name, base_url, protocol, username })),
        [{ name: HOSTILE_NAME, base_url: far.url, protocol: 3, username: FAR.user }],
      )
      assert.deepEqual(JSON.parse(await getStorage(page, 'remote_servers')), {
        [HOSTILE_NAME]: { base_url: far.url, protocol: 3 },
      })

      // The history fills the first form again, without its password.
      await page.locator('.remote-servers-add').click()
      await add.locator('.add-server-dialog__recent', { hasText: 'Recent Servers (1)' }).click()
      await page.locator('.recent-servers-menu__item:visible', { hasText: far.url }).click()
      assert.equal(await add.locator('.add-server-name input').inputValue(), HOSTILE_NAME)
      assert.equal(await add.locator('.add-server-user input').inputValue(), FAR.user)
      assert.equal(await add.locator('.add-server-password input').inputValue(), '')
      await add.locator('.add-server-cancel').click()

      // Mount without monitoring.
      await page.locator('.mount-servers-mount').click()
      const mount = visibleDialog(page, '.mount-dialog')
      await choose(page, mount.locator('.mount-row-name'), 'far')
      await choose(page, mount.locator('.mount-row-monitor'), 'False')
      await checkA11y(page, '.mount-dialog')
      await mount.locator('.mount-confirm').click()
      await message(page, 'Servers mounted successfully').waitFor()
      await page.locator('.mount-servers-list__item', { hasText: 'Success: true' }).waitFor()

      // A mounted server cannot be ticked for deletion.
      await page.locator('.remote-servers-delete').click()
      const del = visibleDialog(page, '.delete-server-dialog')
      await del.locator('.server-tree__mounted', { hasText: 'Mounted' }).waitFor()
      assert.equal(await del.locator('.server-tree input:disabled').count(), 3)
      await checkA11y(page, '.delete-server-dialog')
      await del.locator('.server-tree-cancel').click()

      // Unmount, then delete with the removal account.
      await page.locator('.mount-servers-unmount').click()
      const unmount = visibleDialog(page, '.unmount-dialog')
      await tick(unmount, HOSTILE_NAME)
      await checkA11y(page, '.unmount-dialog')
      await unmount.locator('.server-tree-confirm').click()
      await message(page, 'Servers unmounted successfully').waitFor()
      await page.locator('.mount-servers-list__item').waitFor({ state: 'detached' })

      await page.locator('.remote-servers-delete').click()
      await del.locator('.server-tree-confirm').click()
      await message(page, 'No servers selected').waitFor()
      await del.locator('.removal-account-user input').fill('remover')
      await del.locator('.removal-account-password input').fill('removal-secret')
      await tick(del, HOSTILE_NAME)
      await del.locator('.server-tree-confirm').click()
      await message(page, 'Remote servers deleted successfully').waitFor()
      await item.waitFor({ state: 'detached' })

      // The history outlives the server; its menu's last item clears it.
      await page.locator('.remote-servers-add').click()
      await add.locator('.add-server-dialog__recent').click()
      await page.locator('.recent-servers-menu__clear:visible').click()
      await add.locator('.add-server-dialog__recent').waitFor({ state: 'detached' })
      assert.deepEqual(JSON.parse(await getStorage(page, 'serverHistory')), [])
      await add.locator('.add-server-cancel').click()

      const removal = remoteRequests.find((r) => r.method === 'DELETE')
      assert.deepEqual(removal.body, {
        remote_servers: [
          { name: HOSTILE_NAME, base_url: far.url, protocol: 3, username: 'remover', password: 'removal-secret' },
        ],
      })
      assert.deepEqual(JSON.parse(await getStorage(page, 'remote_servers')), {})
      assert.equal(await getStorage(page, 'settingsRemovalUserPref'), 'remover')
      const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }))
      for (const secret of [FAR.password, 'removal-secret']) {
        assert.ok(!stored.includes(secret), `local storage holds ${secret}`)
        assert.ok(!pageConsole.messages.some((m) => m.text.includes(secret)), `the console shows ${secret}`)
      }
      assert.equal(await page.evaluate(() => window.__pwned), undefined)
      assert.deepEqual(pageConsole.errors, [])
    } finally {
      await page.close()
    }
  })

  test('a cached list shows until the fetch answers, and stays when it fails', async () => {
    await env.service.setFault({ endpoint: 'login_remote', method: 'GET', status: 500 })
    try {
      const { page } = await openSettings({
        remote_servers: JSON.stringify({ cached: { base_url: 'http://cached:1', protocol: 1 } }),
      })
      try {
        await message(page, 'Failed to fetch remote servers').waitFor()
        assert.deepEqual(await page.locator('.remote-servers-list__item .settings-list__name').allInnerTexts(), [
          'cached',
        ])
      } finally {
        await page.close()
      }
    } finally {
      await env.service.clearFaults()
    }
  })
})

describe('content rules', () => {
  test('a rule edited in the embedded file search is written, and the progress reaches 100%', async () => {
    const { page, console: pageConsole } = await openSettings()
    const writes = recordRequests(page, 'write_rules')
    try {
      // A handler the service refuses: its error shows as text and the user stays.
      await page.locator('.handler-add').click()
      await page.locator('.handler-ext input').last().fill('txt')
      await page.locator('.handler-name input').last().fill(HOSTILE_HANDLER)
      await page.locator('.content-rules-update').click()
      const progress = visibleDialog(page, '.rules-progress-dialog')
      await progress.locator('.rules-progress-close').waitFor()
      const refusal = await message(page, 'Error: ').innerText()
      assert.match(refusal, /^Error: .*<img src=x onerror="window.__pwned=2">/)
      await progress.locator('.rules-progress-close').click()
      await progress.waitFor({ state: 'hidden' })
      await page.locator('.handler-name input').last().fill('text')

      // A new rule opens the embedded view, which lists what the rule selects.
      await page.locator('.rule-add').click()
      const dialog = visibleDialog(page, '.rule-dialog')
      await dialog.locator('.el-dialog__title', { hasText: 'Configure Rule 1' }).waitFor()
      await dialog.locator('.result-table__row').first().waitFor()
      await dialog.locator('.search-input input').first().fill('alpha')
      await dialog.locator('.result-table__row', { hasText: 'alpha.txt' }).waitFor()
      await checkA11y(page, '.rule-dialog')
      await dialog.locator('.rule-dialog-save').click()
      await message(page, 'Rule configuration saved').waitFor()
      assert.deepEqual(await page.locator('.content-rules__rule-title').allInnerTexts(), ['Rule 1'])

      await page.locator('.content-rules-update').click()
      await progress.locator('.rules-progress__percentage', { hasText: /^100%$/ }).waitFor()
      await progress.locator('.rules-progress-close').waitFor()
      await checkA11y(page, '.rules-progress-dialog')
      const sent = writes.at(-1).body
      assert.equal(sent.rules[0].search_content, 'alpha')
      assert.deepEqual(sent.ext_handler_map, [{ ext: 'txt', handler: 'text' }])
      await progress.locator('.rules-progress-close').click()

      // Opened again, the stored rule comes back as it was sent.
      await page.reload()
      await page.locator('.content-rules-card[aria-busy="false"]').waitFor()
      await page.locator('.rule-configure').click()
      await dialog.locator('.result-table__row', { hasText: 'alpha.txt' }).waitFor()
      assert.equal(await dialog.locator('.search-input input').first().inputValue(), 'alpha')
      await dialog.locator('.rule-dialog-save').click()
      await page.locator('.content-rules-update').click()
      await progress.locator('.rules-progress__percentage', { hasText: /^100%$/ }).waitFor()
      assert.deepEqual(writes.at(-1).body.rules, sent.rules)
      assert.equal(await page.evaluate(() => window.__pwned), undefined)
      assert.deepEqual(pageConsole.errors, [])
    } finally {
      await page.close()
    }
  })

  test('a service that stops answering the progress ends the poll with a message; leaving the page stops polling', async () => {
    await env.service.setFault({ endpoint: 'write_rules_progress', status: 503 })
    const { page } = await openSettings()
    const polls = recordRequests(page, 'write_rules_progress')
    try {
      await page.locator('.content-rules-update').click()
      const progress = visibleDialog(page, '.rules-progress-dialog')
      await progress.locator('.rules-progress__message', { hasText: 'Error: HTTP 503' }).waitFor({ timeout: 20000 })
      await progress.locator('.rules-progress-close').click()
      await progress.waitFor({ state: 'hidden' })
      const ended = polls.length
      await page.waitForTimeout(2500)
      assert.equal(polls.length, ended, 'no poll after the end')

      await page.locator('.content-rules-update').click()
      await page.waitForTimeout(300)
      // The dialog covers the page while the update runs; a hotkey's navigation leaves it all the same.
      await page.locator('.nav-bar__link[data-path="/search"]').dispatchEvent('click')
      await page.waitForURL(/\/search/)
      const left = polls.length
      await page.waitForTimeout(3000)
      assert.equal(polls.length, left, 'no poll after leaving the settings page')
    } finally {
      await env.service.clearFaults()
      await page.close()
    }
  })
})
