// The quick launcher learning from use, against the stand-in service: three entries opened different numbers of
// times (double-click, Enter, the row menu's Open) come back ranked in "Opened before" and "Recently opened"; the
// arrow keys walk the group and the table; Forget, the settings' switch and Clear.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import path from 'node:path'
import {
  expectNoSeriousA11yViolations,
  getStorage,
  openLoggedInPage,
  startEnvironment,
  waitFor,
} from './support/index.mjs'

const REMEMBERED_KEY = 'launcherRememberedOpens'
const FILES = {
  'projects/alpha/notes.txt': 'a',
  'projects/beta/notes.txt': 'b',
  'projects/gamma/notes.txt': 'c',
  'projects/delta/plan.txt': 'd',
}

let env
before(async () => {
  env = await startEnvironment({ service: { files: FILES } })
})
after(async () => {
  await env?.close()
})

/** The paths the service was asked to open, in order. */
function openedPaths() {
  const file = path.join(env.service.stateDir, 'actions.jsonl')
  if (!existsSync(file)) return []
  return readFileSync(file, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((action) => JSON.stringify(action).includes('open'))
    .map((action) => action.path ?? action.body?.path ?? JSON.stringify(action))
}

const pathOf = (name) => `${env.service.root}/projects/${name}/notes.txt`
const groupNames = (page) => page.locator('.remembered-group__entry .remembered-group__path').allInnerTexts()
const selectedInGroup = (page) =>
  page.locator('.remembered-group__entry[aria-selected="true"] .remembered-group__path').allInnerTexts()
const currentTableRow = (page) => page.locator('.result-table__row.is-current').allInnerTexts()

async function openLauncher(storage = {}) {
  const session = await openLoggedInPage(env, '/quick-launcher', storage)
  await session.page.locator('.quick-launcher-view .search-input input').waitFor()
  return session
}

async function search(page, text) {
  const input = page.locator('.quick-launcher-view .search-input input')
  await input.fill(text)
  if (text) await page.locator('.result-table__row').first().waitFor()
  return input
}

/** Opens the table's row of `name` once, by `how`, and waits until the service was asked. */
async function openRow(page, name, how) {
  const before = openedPaths().length
  const row = page.locator('.result-table__row', { hasText: `/${name}/` })
  if (how === 'double-click') await row.dblclick()
  else if (how === 'menu') {
    await row.click({ button: 'right' })
    await page.locator('.row-context-menu__entry', { hasText: /^\s*Open\s*$/ }).click()
  } else {
    await row.click()
    await page.keyboard.press('Enter')
  }
  await waitFor(() => openedPaths().length > before, `the open of ${name}`)
}

describe('the quick launcher learns from use', () => {
  test('ranks what was opened, walks group and table by keys, forgets, obeys the switch and Clear', async () => {
    const { page, errors } = await openLauncher()
    try {
      // gamma once, beta twice, alpha three times, each way of opening among them
      await search(page, 'notes')
      await openRow(page, 'gamma', 'menu')
      await openRow(page, 'beta', 'Enter')
      await openRow(page, 'beta', 'double-click')
      for (const how of ['double-click', 'Enter', 'menu']) await openRow(page, 'alpha', how)

      const ranked = [pathOf('alpha'), pathOf('beta'), pathOf('gamma')]
      await waitFor(async () => (await groupNames(page)).length === 3, 'three remembered entries')
      assert.deepEqual(await groupNames(page), ranked)
      assert.equal((await page.locator('.remembered-group__heading').innerText()).trim(), 'Opened before')
      // the table stays the service's: every match, newest first
      assert.equal(await page.locator('.result-table__row').count(), 3)

      // a text that only some match: the group keeps its order among them
      await search(page, 'ALPHA|gamma')
      await waitFor(async () => (await groupNames(page)).length === 2, 'the matching entries')
      assert.deepEqual(await groupNames(page), [pathOf('alpha'), pathOf('gamma')])

      // an empty text: "Recently opened", an empty table and a total of 0
      await search(page, '')
      await waitFor(
        async () => (await page.locator('.remembered-group__heading').innerText()).trim() === 'Recently opened',
        'the empty-text list',
      )
      assert.deepEqual(await groupNames(page), ranked)
      assert.equal(await page.locator('.result-table__row').count(), 0)
      assert.match(await page.locator('.search-total').innerText(), /: 0$/)
      await expectNoSeriousA11yViolations(page)

      // keys: down through the group, into the table, and back up
      const input = await search(page, 'notes')
      await waitFor(async () => (await groupNames(page)).length === 3, 'the group for the text')
      await input.focus()
      await page.keyboard.press('ArrowDown')
      assert.deepEqual(await selectedInGroup(page), [pathOf('alpha')])
      await page.keyboard.press('ArrowDown')
      await page.keyboard.press('ArrowDown')
      assert.deepEqual(await selectedInGroup(page), [pathOf('gamma')])
      assert.deepEqual(await currentTableRow(page), [])
      await page.keyboard.press('ArrowDown')
      assert.deepEqual(await selectedInGroup(page), [])
      assert.equal((await currentTableRow(page)).length, 1, 'the first row of the table')
      await page.keyboard.press('ArrowUp')
      assert.deepEqual(await selectedInGroup(page), [pathOf('gamma')])
      assert.deepEqual(await currentTableRow(page), [])

      // Enter opens the group's selected entry through the service
      const before = openedPaths().length
      await page.keyboard.press('Enter')
      await waitFor(() => openedPaths().length > before, 'the open of the group entry')
      assert.match(JSON.stringify(openedPaths().at(-1)), /gamma/)

      // the row menu on a group entry, "Forget" among its entries
      await page.locator('.remembered-group__entry', { hasText: '/beta/' }).click({ button: 'right' })
      const entries = await page.locator('.row-context-menu .row-context-menu__entry').allInnerTexts()
      assert.equal(entries.map((e) => e.trim()).at(-1), 'Forget')
      await page.locator('.row-context-menu__entry', { hasText: 'Forget' }).click()
      await waitFor(async () => (await groupNames(page)).length === 2, 'beta forgotten')
      assert.deepEqual(await groupNames(page), [pathOf('alpha'), pathOf('gamma')])
      const stored = JSON.parse(await getStorage(page, REMEMBERED_KEY))
      assert.deepEqual(
        stored.map((entry) => [entry.full_path, entry.count]),
        [
          [pathOf('alpha'), 3],
          [pathOf('gamma'), 2],
        ],
      )
      // a row the launcher does not remember has no "Forget"
      await page.keyboard.press('Escape')
      await search(page, 'plan')
      await page.locator('.result-table__row', { hasText: 'plan.txt' }).click({ button: 'right' })
      const plain = await page.locator('.row-context-menu .row-context-menu__entry').allInnerTexts()
      assert.equal(plain.map((e) => e.trim()).includes('Forget'), false)
      await page.keyboard.press('Escape')

      // the switch: off hides the group and records nothing, and keeps what was learned
      await page.goto(new URL('/settings', page.url()).href)
      const learn = page.locator('.launcher-learning-card__switch')
      await learn.click()
      assert.equal(await getStorage(page, 'launcherLearnFromOpens'), 'false')
      await page.goto(new URL('/quick-launcher', page.url()).href)
      await search(page, 'notes')
      await openRow(page, 'beta', 'double-click')
      assert.equal(await page.locator('.remembered-group__entry').count(), 0)
      assert.deepEqual(JSON.parse(await getStorage(page, REMEMBERED_KEY)), stored)

      // on again: the group is back as it was; Clear empties it
      await page.goto(new URL('/settings', page.url()).href)
      await page.locator('.launcher-learning-card__switch').click()
      assert.equal(await getStorage(page, 'launcherLearnFromOpens'), null)
      await page.goto(new URL('/quick-launcher', page.url()).href)
      await search(page, 'notes')
      await waitFor(async () => (await groupNames(page)).length === 2, 'the group back')
      await page.goto(new URL('/settings', page.url()).href)
      await page.locator('.launcher-learning-card__clear').click()
      await page.locator('.el-message--success').first().waitFor()
      assert.equal(await getStorage(page, REMEMBERED_KEY), null)
      await page.goto(new URL('/quick-launcher', page.url()).href)
      await search(page, '')
      await page.waitForTimeout(200)
      assert.equal(await page.locator('.remembered-group__entry').count(), 0)
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })

  test('a remembered entry the service no longer has shows the open failure and is marked', async () => {
    const gone = {
      server_name: 'local',
      full_path: `${env.service.root}/projects/removed/notes.txt`,
      name: 'notes.txt',
      folder: false,
      count: 4,
      uses: [Date.now()],
    }
    const { page } = await openLauncher({ [REMEMBERED_KEY]: JSON.stringify([gone]) })
    try {
      await search(page, 'notes')
      const entry = page.locator('.remembered-group__entry', { hasText: '/removed/' })
      await entry.dblclick()
      await page.locator('.el-message--error', { hasText: 'Run failed' }).first().waitFor()
      await page.locator('.remembered-group__entry.is-failed', { hasText: '/removed/' }).waitFor()
      assert.equal((await entry.locator('.remembered-group__failed').innerText()).trim(), 'Could not be opened')
    } finally {
      await page.close()
    }
  })

  test('paths are shown as text, never as markup', async () => {
    const odd = {
      server_name: 'local',
      full_path: `${env.service.root}/<img src=x onerror="window.__injected=1">notes`,
      name: '<b>notes</b>',
      folder: false,
      count: 1,
      uses: [Date.now()],
    }
    const { page } = await openLauncher({ [REMEMBERED_KEY]: JSON.stringify([odd]) })
    try {
      await page.locator('.remembered-group__entry').waitFor()
      assert.deepEqual(await groupNames(page), [odd.full_path])
      assert.equal((await page.locator('.remembered-group__name').innerText()).trim(), '<b>notes</b>')
      assert.equal(await page.locator('.remembered-group img, .remembered-group b').count(), 0)
      assert.equal(await page.evaluate(() => window.__injected), undefined)
    } finally {
      await page.close()
    }
  })

  test("the launcher panel's tile opens are remembered and offered by the quick launcher", async () => {
    const token = await env.service.login()
    const tool = `${env.service.root}/projects/delta/plan.txt`
    const res = await fetch(`${env.service.url}/api/launcher_groups`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: token },
      body: JSON.stringify({ groups: [{ name: 'Work', items: [tool, `${env.service.root}/projects/alpha/`] }] }),
    })
    assert.ok(res.ok)
    const { page } = await openLoggedInPage(env, '/launcher-panel')
    try {
      const before = openedPaths().length
      await page.locator('.launcher-tile', { hasText: 'plan.txt' }).dblclick()
      await page.locator('.launcher-tile', { hasText: 'alpha' }).dblclick()
      await waitFor(
        async () => JSON.parse((await getStorage(page, REMEMBERED_KEY)) ?? '[]').length === 2,
        'both tiles remembered',
      )
      assert.ok(openedPaths().length > before)
      await page.goto(new URL('/quick-launcher', page.url()).href)
      await search(page, 'plan')
      await waitFor(async () => (await groupNames(page)).length === 1, 'the remembered tile')
      assert.deepEqual(await groupNames(page), [tool])
      assert.equal(
        (await page.locator('.remembered-group__server').innerText()).trim(),
        'local',
        'a tile is opened on the logged-in service itself',
      )
    } finally {
      await page.close()
    }
  })
})
