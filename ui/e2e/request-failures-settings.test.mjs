// Every request of the settings page, failed in each way a service or network can fail it, through the same
// driver as the other views' table (support/requestFailures.mjs): its first reads when the page opens, and every
// write of its cards, with the dialog or form that sent it still holding what was typed.
import { before, after, test } from 'node:test'
import assert from 'node:assert/strict'
import { startEnvironment } from './support/index.mjs'
import { NO_REPLY, error, failedRead, failureTable, none, sendUnderFault, success } from './support/requestFailures.mjs'
import { coverageGaps } from './request-failures.endpoints.mjs'

let env
before(async () => {
  env = await startEnvironment({ service: { files: { 'notes/alpha.txt': 'alpha notes\n' } } })
})
after(async () => {
  await env?.close()
})

/** A remote server and a mount the service reports through injected replies, for the delete, mount and unmount dialogs. */
const FAR = { name: 'far', base_url: 'http://127.0.0.1:9', protocol: 3 }
const listsFar = () =>
  env.service.setFault({
    endpoint: 'login_remote',
    method: 'GET',
    status: 200,
    body: { remote_server_tokens: { [FAR.name]: { base_url: FAR.base_url, protocol: FAR.protocol } } },
  })
const mountsFar = () =>
  env.service.setFault({
    endpoint: 'mount',
    method: 'GET',
    status: 200,
    body: { server_names: [{ name: FAR.name, success: true }] },
  })

const cardsIdle = (page) =>
  page.waitForFunction(() => !document.querySelector('.settings-view [aria-busy="true"]'), null, { timeout: 20000 })

async function openSettings(ctx, storage) {
  const opened = await ctx.open('/settings', storage)
  await opened.page.locator('.system-config-card').waitFor()
  await cardsIdle(opened.page)
  return opened
}

const serverNames = (page) => page.locator('.remote-servers-list__item .settings-list__name').allInnerTexts()
const mountNames = (page) => page.locator('.mount-servers-list__item .settings-list__name').allInnerTexts()
const visibleDialog = (page, selector) => page.locator(`${selector}:visible`)
const confirmBox = (page) => page.locator('.el-message-box')

/** Answers the restart question that follows a successful change with Cancel. */
async function declineRestart(page) {
  await confirmBox(page).waitFor()
  await page.locator('.el-message-box__btns button', { hasText: 'Cancel' }).click()
  await confirmBox(page).waitFor({ state: 'hidden' })
}

async function choose(page, select, optionText) {
  await select.locator('.el-select__wrapper').click()
  await page.locator('.el-select-dropdown__item:visible', { hasText: optionText }).click()
}

// --- Scenarios ---------------------------------------------------------------------------------------------

/** The page opened with one of its first reads failing. */
async function firstRead(ctx) {
  await ctx.inject()
  const { page, errors } = await openSettings(ctx, ctx.row.storage)
  return { page, errors, kept: ctx.expected && ctx.row.failed ? () => ctx.row.failed(page) : undefined }
}

async function changePassword(ctx) {
  const { page, errors } = await openSettings(ctx)
  await page.locator('.management-card__old input').fill(ctx.env.service.password)
  await page.locator('.management-card__new input').fill('other-pw')
  await sendUnderFault(ctx, page, 'change_password', () =>
    page.locator('.management-card button[type="submit"]').click(),
  )
  return {
    page,
    errors,
    kept: async () => {
      if (ctx.expected.kind === 'success') await declineRestart(page)
      assert.equal(await page.locator('.management-card__old input').inputValue(), ctx.env.service.password)
      assert.equal(await page.locator('.management-card__new input').inputValue(), 'other-pw')
      assert.ok(await page.evaluate(() => localStorage.getItem('access_token')), 'still logged in')
    },
  }
}

async function searchableFiles(ctx) {
  const { page, errors } = await openSettings(ctx)
  await page.locator('.management-card__old input').fill('typed')
  await sendUnderFault(ctx, page, 'content_status', () => page.locator('.management-card__searchable').click())
  return {
    page,
    errors,
    kept: async () => assert.equal(await page.locator('.management-card__old input').inputValue(), 'typed'),
  }
}

/** Restart confirmed: the relaunch request's failure is never reported; the page stays, logged in. */
async function restart(ctx) {
  const { page, errors } = await openSettings(ctx)
  await sendUnderFault(ctx, page, 'relaunch', async () => {
    await page.locator('.management-card__restart').click()
    await confirmBox(page).waitFor()
    await page.locator('.el-message-box__btns button', { hasText: 'Restart' }).click()
  })
  await page.waitForTimeout(300)
  return {
    page,
    errors,
    kept: async () => {
      assert.match(page.url(), /\/settings$/)
      assert.ok(await page.evaluate(() => localStorage.getItem('access_token')), 'still logged in')
    },
  }
}

async function updateConfig(ctx) {
  const { page, errors } = await openSettings(ctx)
  const name = page.locator('.system-config-card__server-name input')
  const password = page.locator('.system-config-card__current-password input')
  await name.fill('Typed name')
  await password.fill(ctx.env.service.password)
  await sendUnderFault(ctx, page, 'update_config', () => page.locator('.system-config-card__update').click())
  return {
    page,
    errors,
    kept: async () => {
      const sent = ctx.expected.kind === 'success'
      if (sent) await declineRestart(page)
      assert.equal(await name.inputValue(), 'Typed name')
      // A sent configuration empties the current password; a failed one keeps it for another try.
      assert.equal(await password.inputValue(), sent ? '' : ctx.env.service.password)
    },
  }
}

async function addServer(ctx) {
  const { page, errors } = await openSettings(ctx)
  await page.locator('.remote-servers-add').click()
  const add = visibleDialog(page, '.add-server-dialog')
  const typed = { name: 'typed-far', url: 'http://127.0.0.1:9', user: 'far-user', password: 'far-pw' }
  await add.locator('.add-server-name input').fill(typed.name)
  await add.locator('.add-server-url input').fill(typed.url)
  await add.locator('.add-server-user input').fill(typed.user)
  await add.locator('.add-server-password input').fill(typed.password)
  await sendUnderFault(ctx, page, 'login_remote', () => add.locator('.add-server-confirm').click(), 'POST')
  return {
    page,
    errors,
    kept: async () => {
      // The dialog stays open with its entries; nothing reached the list or the history.
      assert.equal(await add.isVisible(), true)
      assert.equal(await add.locator('.add-server-name input').inputValue(), typed.name)
      assert.equal(await add.locator('.add-server-url input').inputValue(), typed.url)
      assert.equal(await add.locator('.add-server-user input').inputValue(), typed.user)
      assert.equal(await add.locator('.add-server-password input').inputValue(), typed.password)
      assert.deepEqual(await serverNames(page), [])
      assert.equal(await page.evaluate(() => localStorage.getItem('serverHistory')), null)
    },
  }
}

async function deleteServer(ctx) {
  await listsFar()
  const { page, errors } = await openSettings(ctx)
  assert.deepEqual(await serverNames(page), [FAR.name])
  await page.locator('.remote-servers-delete').click()
  const del = visibleDialog(page, '.delete-server-dialog')
  await del.locator('.removal-account-user input').fill('remover')
  await del.locator('.removal-account-password input').fill('removal-pw')
  await del.locator('.server-tree__node', { hasText: FAR.name }).first().locator('input').check()
  await sendUnderFault(ctx, page, 'login_remote', () => del.locator('.server-tree-confirm').click(), 'DELETE')
  return {
    page,
    errors,
    kept: async () => {
      if (ctx.expected.kind === 'success') {
        // A reply without a readable server list is taken as an empty one.
        await del.waitFor({ state: 'hidden' })
        assert.deepEqual(await serverNames(page), [])
        return
      }
      assert.equal(await del.isVisible(), true)
      assert.equal(await del.locator('.removal-account-password input').inputValue(), 'removal-pw')
      assert.deepEqual(await serverNames(page), [FAR.name])
    },
  }
}

async function mountServer(ctx) {
  await listsFar()
  const { page, errors } = await openSettings(ctx)
  await page.locator('.mount-servers-mount').click()
  const mount = visibleDialog(page, '.mount-dialog')
  await choose(page, mount.locator('.mount-row-name'), FAR.name)
  await choose(page, mount.locator('.mount-row-monitor'), 'False')
  await sendUnderFault(ctx, page, 'mount', () => mount.locator('.mount-confirm').click(), 'POST')
  return {
    page,
    errors,
    kept: async () => {
      if (ctx.expected.kind === 'success') return mount.waitFor({ state: 'hidden' })
      assert.equal(await mount.isVisible(), true)
      assert.equal((await mount.locator('.mount-row-name').innerText()).trim(), FAR.name)
    },
  }
}

async function unmountServer(ctx) {
  await mountsFar()
  const { page, errors } = await openSettings(ctx)
  assert.deepEqual(await mountNames(page), [FAR.name])
  await page.locator('.mount-servers-unmount').click()
  const unmount = visibleDialog(page, '.unmount-dialog')
  await unmount.locator('.server-tree__node', { hasText: FAR.name }).first().locator('input').check()
  await sendUnderFault(ctx, page, 'unmount', () => unmount.locator('.server-tree-confirm').click(), 'POST')
  return {
    page,
    errors,
    kept: async () => {
      if (ctx.expected.kind === 'success') return unmount.waitFor({ state: 'hidden' })
      assert.equal(await unmount.isVisible(), true)
      assert.deepEqual(await mountNames(page), [FAR.name])
    },
  }
}

/** An extension handler typed, then "Update Content Rules"; `line` is the progress dialog's line afterwards. */
async function updateRules(ctx) {
  const { page, errors } = await openSettings(ctx)
  await page.locator('.handler-add').click()
  await page.locator('.handler-ext input').last().fill('htm')
  await page.locator('.handler-name input').last().fill('html')
  await sendUnderFault(ctx, page, ctx.row.endpoint, () => page.locator('.content-rules-update').click())
  const progress = visibleDialog(page, '.rules-progress-dialog')
  return {
    page,
    errors,
    kept: async () => {
      const line = ctx.row.lines[ctx.fault]
      if (line) {
        await progress.locator('.rules-progress__message', { hasText: line }).waitFor({ timeout: 30000 })
        await progress.locator('.rules-progress-close').click()
        await progress.waitFor({ state: 'hidden' })
      } else {
        // The write was taken; the dialog follows the progress.
        await progress.waitFor()
      }
      assert.equal(await page.locator('.handler-name input').last().inputValue(), 'html')
      assert.ok(await page.evaluate(() => localStorage.getItem('access_token')), 'still logged in')
    },
  }
}

/** The rule dialog's embedded file-name search, showing the rule's files, then another search. */
async function ruleDialogSearch(ctx) {
  const { page, errors } = await openSettings(ctx)
  await page.locator('.rule-add').click()
  const dialog = visibleDialog(page, '.rule-dialog')
  const rows = dialog.locator('.result-table__row [data-column="name"]')
  await rows.first().waitFor()
  await dialog.locator('.result-table[aria-busy="false"]').waitFor()
  const before = await rows.allInnerTexts()
  const input = dialog.locator('.search-input input').first()
  await sendUnderFault(ctx, page, 'search', () => input.fill('alpha'))
  await dialog.locator('.result-table[aria-busy="false"]').waitFor()
  return {
    page,
    errors,
    kept: ctx.expected
      ? async () => {
          assert.deepEqual(await rows.allInnerTexts(), before, 'the previous rows are kept')
          assert.equal(await input.inputValue(), 'alpha')
        }
      : undefined,
  }
}

// --- The table ----------------------------------------------------------------------------------------------

/** A 200 whose body a status-only request never reads. */
const STATUS_ONLY_WRONG_SHAPE = { ok: 'maybe', error: null }
const explained = (own) => error(`${own}: ${NO_REPLY}`)

const ROWS = [
  // The page reads the remote servers, the mounts, the content rules and the configuration when it opens; a
  // configuration it cannot read fills the form with the fallback values, a remote-server list it cannot read
  // leaves the cached one.
  {
    endpoint: 'login_remote',
    method: 'GET',
    where: 'remote servers card',
    scenario: firstRead,
    storage: { remote_servers: JSON.stringify({ cached: { base_url: 'http://cached:1', protocol: 1 } }) },
    outcomes: failedRead('Failed to fetch remote servers', NO_REPLY),
    wrongShape: { remote_server_tokens: ['far'] },
    failed: async (page) => assert.deepEqual(await serverNames(page), ['cached']),
  },
  {
    endpoint: 'mount',
    method: 'GET',
    where: 'mount servers card',
    scenario: firstRead,
    outcomes: failedRead('Failed to fetch mount servers', NO_REPLY),
    wrongShape: { server_names: 'far' },
  },
  {
    endpoint: 'get_config',
    where: 'configuration card',
    scenario: firstRead,
    outcomes: failedRead('Failed to fetch current configuration'),
    wrongShape: { server_name: 5, port_https: 'x', drive_list: 'C:', hot_keys: [null, 3] },
    failed: async (page) =>
      assert.equal(await page.locator('.system-config-card__server-name input').inputValue(), 'Quillmere Server'),
  },
  {
    endpoint: 'get_rules',
    where: 'content rules card',
    scenario: firstRead,
    outcomes: failedRead('Failed to fetch content rules'),
    wrongShape: { rules: 'none', ext_handlers: [1] },
  },
  {
    endpoint: 'search',
    where: 'content rules, the rule dialog',
    scenario: ruleDialogSearch,
    outcomes: failedRead('Search failed', NO_REPLY),
    wrongShape: { data: [null, { name: 3 }], total: 'two' },
  },
  // Status-only writes: a 2xx reply is a success whatever its body.
  {
    endpoint: 'change_password',
    where: 'management card',
    scenario: changePassword,
    outcomes: {
      status: error('Failed to change password'),
      notJson: success('Password changed successfully'),
      wrongShape: success('Password changed successfully'),
      drop: explained('Failed to change password'),
    },
    wrongShape: STATUS_ONLY_WRONG_SHAPE,
  },
  {
    endpoint: 'content_status',
    where: 'management card, Searchable Files',
    scenario: searchableFiles,
    outcomes: {
      ...failedRead('Failed to fetch searchable files status', NO_REPLY),
      wrongShape: error('Failed to fetch searchable files status'),
    },
    wrongShape: { searchable_files: '12' },
  },
  {
    endpoint: 'relaunch',
    where: 'management card, Restart',
    scenario: restart,
    outcomes: {
      status: none,
      notJson: success('Server restart initiated'),
      wrongShape: success('Server restart initiated'),
      drop: none,
    },
    wrongShape: STATUS_ONLY_WRONG_SHAPE,
  },
  {
    endpoint: 'update_config',
    where: 'configuration card',
    scenario: updateConfig,
    outcomes: {
      status: error('Failed to update configuration'),
      notJson: success('Configuration updated successfully'),
      wrongShape: success('Configuration updated successfully'),
      drop: explained('Failed to update configuration'),
    },
    wrongShape: STATUS_ONLY_WRONG_SHAPE,
  },
  // Adding has a time limit of its own, with a message of its own.
  {
    endpoint: 'login_remote',
    method: 'POST',
    where: 'add server dialog',
    scenario: addServer,
    outcomes: {
      ...failedRead('Failed to add server. Please check your settings.', NO_REPLY),
      wrongShape: error('Failed to add server. Please check your settings.'),
      delay: error('Connection timed out. Please check the server address and port.'),
    },
    wrongShape: { remote_server_tokens: null },
    delayMs: 3600,
  },
  {
    endpoint: 'login_remote',
    method: 'DELETE',
    where: 'delete server dialog',
    scenario: deleteServer,
    outcomes: {
      ...failedRead('Failed to delete remote servers', NO_REPLY),
      wrongShape: success('Remote servers deleted successfully'),
    },
    wrongShape: { remote_server_tokens: 'gone' },
  },
  {
    endpoint: 'mount',
    method: 'POST',
    where: 'mount dialog',
    scenario: mountServer,
    outcomes: {
      status: error('Failed to mount servers'),
      notJson: success('Servers mounted successfully'),
      wrongShape: success('Servers mounted successfully'),
      drop: error(NO_REPLY),
    },
    wrongShape: STATUS_ONLY_WRONG_SHAPE,
  },
  {
    endpoint: 'unmount',
    where: 'unmount dialog',
    scenario: unmountServer,
    outcomes: {
      status: error('Failed to unmount servers'),
      notJson: success('Servers unmounted successfully'),
      wrongShape: success('Servers unmounted successfully'),
      drop: error(NO_REPLY),
    },
    wrongShape: STATUS_ONLY_WRONG_SHAPE,
  },
  // A refused update shows its status; the dialog's line says the same.
  {
    endpoint: 'write_rules',
    where: 'content rules, Update Content Rules',
    scenario: updateRules,
    outcomes: {
      status: error('Error: 500 Internal Server Error'),
      notJson: none,
      wrongShape: none,
      drop: error(`Error: ${NO_REPLY}`),
    },
    lines: { status: '500 Internal Server Error', drop: NO_REPLY },
    wrongShape: STATUS_ONLY_WRONG_SHAPE,
  },
  // Poll failures end the polling after five in a row, on the dialog's line, without a message; a record of the
  // wrong shape is read leniently (numbers as text), and one that says the run is over ends it.
  {
    endpoint: 'write_rules_progress',
    where: 'content rules, progress poll',
    scenario: updateRules,
    outcomes: { status: none, notJson: none, wrongShape: none, delay: none, drop: none },
    lines: {
      status: 'Error: HTTP 500: Internal Server Error',
      notJson: 'Error: unreadable reply',
      wrongShape: 'Content Rules Update Progress',
      drop: `Error: ${NO_REPLY}`,
      delay: 'Error: timed out after 5000 ms',
    },
    wrongShape: {
      is_running: 'no',
      start_time: '99999999999',
      total_file_count: 'many',
      current_file_count: null,
      message: 7,
    },
    delayMs: 5200,
  },
]

failureTable(ROWS, () => env)

test('the table covers every request of the settings page', () => {
  assert.deepEqual(coverageGaps('settings', ROWS), { uncovered: [], unlisted: [] })
})
