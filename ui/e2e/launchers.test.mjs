// The quick launcher and the launcher panel against the stand-in service: the launcher's requests, Enter and
// Escape; the panel's edit mode, dragging across groups, the ordering of writes; accessibility of both.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, existsSync } from 'node:fs'
import path from 'node:path'
import { expectNoSeriousA11yViolations, openLoggedInPage, waitFor } from './support/index.mjs'
import { startEnvironment } from './support/index.mjs'
import { choose } from './search-support.mjs'

const FILES = {
  'apps/report-2024.txt': 'r',
  'apps/tool.sh': '#!/bin/sh',
  'media/song.wav': 'w',
  'media/clip.avi': 'v',
}

let env
before(async () => {
  env = await startEnvironment({ service: { files: FILES } })
})
after(async () => {
  await env?.close()
})

/** The service's recorded file actions (one JSON object a line). */
function recordedActions() {
  const file = path.join(env.service.stateDir, 'actions.jsonl')
  if (!existsSync(file)) return []
  return readFileSync(file, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line))
}

const openPage = (route, storage = {}) => openLoggedInPage(env, route, storage)

describe('quick launcher', () => {
  async function openLauncher(storage) {
    const session = await openPage('/quick-launcher', storage)
    const requests = []
    session.page.on('request', (r) => {
      if (r.method() === 'POST' && new URL(r.url()).pathname === '/api/quick_launcher')
        requests.push(JSON.parse(r.postData() ?? '{}'))
    })
    await session.page.locator('.quick-launcher-view .search-input input').waitFor()
    return { ...session, requests }
  }

  test('typing sends the launcher request, with the search field focused on opening', async () => {
    const { page, requests, errors } = await openLauncher()
    try {
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Search Content')
      await page.keyboard.type('report 2024')
      await waitFor(() => requests.at(-1)?.search_content === 'report<and>2024', 'the last request')
      assert.deepEqual(requests.at(-1), {
        search_content: 'report<and>2024',
        mode: 'wildcard',
        case_sensitive: false,
        search_by: 'full_path',
        sort_by: 'modified',
        sort_asc: false,
        content_plugin: [''],
        kind: 0,
        start: 0,
        end: 9,
      })
      await page.locator('.result-table__row', { hasText: 'report-2024.txt' }).waitFor()
      // Alt+2 and Alt+4: the pinyin plugin and the next kind, each searching again
      await page.keyboard.press('Alt+Digit2')
      await page.keyboard.press('Alt+Digit4')
      await waitFor(() => requests.at(-1)?.kind === 1, 'the kind key')
      assert.deepEqual(requests.at(-1).content_plugin, ['', 'pinyin'])
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })

  test('the option line chooses the kind and plugins, each searching again and kept, and switches icons', async () => {
    const { page, requests, errors } = await openLauncher()
    try {
      // The labels as shown, the colon the line draws after two of them included.
      const labels = await page
        .locator('.quick-launcher-options .advanced-label')
        .evaluateAll((els) =>
          els.map((el) => el.textContent.trim() + getComputedStyle(el, '::after').content.replace(/^none$|"/g, '')),
        )
      assert.deepEqual(labels, ['Kind', 'Content Plugin:', 'Load Icons:'])
      await page.keyboard.type('report')
      await waitFor(() => requests.at(-1)?.search_content === 'report', 'the first request')
      await choose(page, 'kind', 'File')
      await waitFor(() => requests.at(-1)?.kind === 2, 'the kind choice')
      await page.locator('[data-plugin="pinyin"]').click()
      await waitFor(() => requests.at(-1)?.content_plugin?.includes('pinyin'), 'the plugin check box')
      assert.deepEqual(requests.at(-1).content_plugin, ['', 'pinyin'])
      const sent = requests.length
      await page.locator('[data-option="load_icons"]').click()
      await waitFor(
        () => page.evaluate(() => localStorage.getItem('quickLauncherLoadIcons') !== null),
        'the icon switch kept',
      )
      assert.equal(requests.length, sent, 'the icon switch searches nothing')
      const stored = await page.evaluate(() => [
        localStorage.getItem('quickLauncherKindPref'),
        localStorage.getItem('quickLauncherContentPlugins'),
      ])
      assert.deepEqual(stored, ['2', JSON.stringify(['', 'pinyin'])])
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })

  test('Enter opens the selected entry on the service and leaves the view as it was', async () => {
    const { page } = await openLauncher()
    try {
      const before = recordedActions().length
      const input = page.locator('.quick-launcher-view .search-input input')
      await input.fill('tool.sh')
      await page.locator('.result-table__row', { hasText: 'tool.sh' }).waitFor()
      await page.keyboard.press('Enter')
      await page.waitForTimeout(300)
      assert.equal(recordedActions().length, before, 'nothing selected: nothing opened')
      await input.focus()
      await page.keyboard.press('ArrowDown')
      await page.keyboard.press('Enter')
      const opened = await waitFor(
        () =>
          recordedActions()
            .slice(before)
            .find((a) => JSON.stringify(a).includes('tool.sh')),
        'the open action',
      )
      assert.match(JSON.stringify(opened), /open/)
      assert.equal(await input.inputValue(), 'tool.sh')
    } finally {
      await page.close()
    }
  })

  test('the row menu has the launcher column and Enter-folder puts the folder into the search text', async () => {
    const { page, requests } = await openLauncher()
    try {
      const input = page.locator('.quick-launcher-view .search-input input')
      await input.fill('tool.sh')
      await page.locator('.result-table__row', { hasText: 'tool.sh' }).click({ button: 'right' })
      const entries = await page.locator('.row-context-menu .row-context-menu__entry').allInnerTexts()
      assert.deepEqual(
        entries.map((e) => e.trim()),
        [
          'Open',
          'Open as Admin',
          'Show in Folder',
          'Enter Parent Folder',
          'Preview',
          'Download',
          'Copy Meta Data',
          'Copy',
          'Cut',
        ],
      )
      await page.locator('.row-context-menu__entry', { hasText: 'Enter Parent Folder' }).click()
      const folder = `${env.service.root}/apps`
      assert.equal(await input.inputValue(), folder)
      await waitFor(() => requests.at(-1)?.search_content === folder, 'the search for the folder')
      await page.locator('.result-table__row', { hasText: 'report-2024.txt' }).waitFor()
    } finally {
      await page.close()
    }
  })

  test('Escape clears the text and options and forgets the stored page size', async () => {
    const { page } = await openLauncher({ quickLauncherPageSizePref: '20', quickLauncherKindPref: '2' })
    try {
      const input = page.locator('.quick-launcher-view .search-input input')
      await input.fill('apps')
      await page.locator('.result-table__row').first().waitFor()
      await page.keyboard.press('Escape')
      await page.locator('.el-message', { hasText: 'Reset' }).waitFor()
      assert.equal(await input.inputValue(), '')
      assert.equal((await page.locator('.search-total').innerText()).trim(), 'Total: 0')
      const stored = await page.evaluate(() => [
        localStorage.getItem('quickLauncherPageSizePref'),
        localStorage.getItem('quickLauncherKindPref'),
      ])
      assert.deepEqual(stored, [null, null])
    } finally {
      await page.close()
    }
  })

  test('passes the accessibility check with results shown', async () => {
    const { page } = await openLauncher()
    try {
      await page.locator('.quick-launcher-view .search-input input').fill('apps')
      await page.locator('.result-table__row').first().waitFor()
      await expectNoSeriousA11yViolations(page)
    } finally {
      await page.close()
    }
  })
})

describe('launcher panel', () => {
  async function storeBoard(groups) {
    const token = await env.service.login()
    const res = await fetch(`${env.service.url}/api/launcher_groups`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: token },
      body: JSON.stringify({ groups }),
    })
    assert.ok(res.ok)
  }

  async function storedBoard() {
    const token = await env.service.login()
    const res = await fetch(`${env.service.url}/api/launcher_groups`, { headers: { Authorization: token } })
    return (await res.json()).groups
  }

  async function openPanel() {
    const session = await openPage('/launcher-panel')
    const writes = []
    session.page.on('request', (r) => {
      if (r.method() === 'POST' && new URL(r.url()).pathname === '/api/launcher_groups')
        writes.push(JSON.parse(r.postData() ?? '{}').groups)
    })
    await session.page.locator('.launcher-search input').waitFor()
    await session.page.waitForFunction(() => document.activeElement?.closest('.launcher-search'))
    return { ...session, writes }
  }

  const tile = (page, name) =>
    page.locator('.launcher-tile', { has: page.locator('.launcher-tile__name', { hasText: new RegExp(`^${name}$`) }) })
  const root = () => env.service.root

  /** Drags a tile onto another with the mouse, in small steps (SortableJS follows pointer moves). */
  async function dragTile(page, from, to, { below = false } = {}) {
    const a = await from.boundingBox()
    const b = await to.boundingBox()
    await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2)
    await page.mouse.down()
    const tx = b.x + b.width * (below ? 0.8 : 0.3)
    const ty = b.y + b.height / 2
    for (let i = 1; i <= 20; i++) {
      await page.mouse.move(
        a.x + a.width / 2 + ((tx - a.x - a.width / 2) * i) / 20,
        a.y + a.height / 2 + ((ty - a.y - a.height / 2) * i) / 20,
      )
      await page.waitForTimeout(20)
    }
    await page.waitForTimeout(300)
    await page.mouse.up()
  }

  const names = (page) =>
    page
      .locator('.launcher-group')
      .evaluateAll((groups) =>
        groups.map((g) => [
          g.querySelector('.launcher-group__name').textContent.trim(),
          [...g.querySelectorAll('.launcher-tile__name')].map((n) => n.textContent.trim()),
        ]),
      )

  test('edit mode: add, set path, rename a group, and a drag across groups that a reload shows', async () => {
    await storeBoard([
      { name: 'Apps', items: [`${root()}/apps/tool.sh`, 'report-2024.txt'] },
      { name: 'Media', items: [`${root()}/media/song.wav`, `${root()}/media/clip.avi`] },
    ])
    const { page, writes, errors } = await openPanel()
    try {
      await tile(page, 'report-2024.txt').locator('.launcher-tile__needs-path').waitFor()
      await page.locator('.launcher-edit-mode').click()
      await page.locator('.launcher-edit-mode', { hasText: 'Exit Edit' }).waitFor()
      await expectNoSeriousA11yViolations(page)

      // add, with quotes around the path
      await page.locator('.launcher-add-item').click()
      await page.locator('.launcher-path-input input').fill(`"${root()}/apps/report-2024.txt"`)
      await page.locator('.launcher-path-confirm').click()
      await page.locator('.el-message', { hasText: 'Item added to launcher' }).waitFor()
      await waitFor(() => writes.length === 1, 'the write of the new item')
      assert.deepEqual(writes[0][0].items, [
        `${root()}/apps/tool.sh`,
        'report-2024.txt',
        `${root()}/apps/report-2024.txt`,
      ])
      await page.locator('.launcher-path-dialog').waitFor({ state: 'hidden' })

      // set path: select the tile that needs one from the keyboard, open its menu, choose "Set Path"
      await page.keyboard.press('ArrowDown')
      await page.keyboard.press('ArrowDown')
      await page.keyboard.press('ArrowRight')
      await page.locator('.row-context-menu__entry', { hasText: 'Set Path' }).click()
      await page.locator('.launcher-path-input input').fill(`${root()}/apps/tool.sh.bak`)
      await page.locator('.launcher-path-confirm').click()
      await page.locator('.el-message', { hasText: 'Path updated' }).waitFor()
      await waitFor(() => writes.length === 2, 'the write of the new path')
      assert.equal(writes[1][0].items[1], `${root()}/apps/tool.sh.bak`)
      assert.equal(await page.locator('.launcher-tile__needs-path').count(), 0)
      await page.locator('.launcher-path-dialog').waitFor({ state: 'hidden' })

      // rename a group
      await page.locator('.launcher-group', { hasText: 'Apps' }).locator('.launcher-group__edit').click()
      await page.locator('.launcher-group-name input').fill('  Tools  ')
      await page.locator('.launcher-group-confirm').click()
      await waitFor(() => writes.length === 3, 'the write of the new name')
      assert.equal(writes[2][0].name, 'Tools')
      await page.locator('.launcher-group-dialog').waitFor({ state: 'hidden' })

      // drag tool.sh from Tools onto clip.avi in Media: one write in the new order
      await dragTile(page, tile(page, 'tool.sh'), tile(page, 'clip.avi'))
      await page.locator('.el-message', { hasText: 'Position updated' }).waitFor()
      assert.equal(writes.length, 4)
      assert.deepEqual(writes[3], [
        { name: 'Tools', items: [`${root()}/apps/tool.sh.bak`, `${root()}/apps/report-2024.txt`] },
        { name: 'Media', items: [`${root()}/media/song.wav`, `${root()}/apps/tool.sh`, `${root()}/media/clip.avi`] },
      ])
      await page.reload()
      await tile(page, 'clip.avi').waitFor()
      assert.deepEqual(await names(page), [
        ['Tools', ['tool.sh.bak', 'report-2024.txt']],
        ['Media', ['song.wav', 'tool.sh', 'clip.avi']],
      ])
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })

  test('a double-click on a tile records an open action; a folder is shown in its folder', async () => {
    await storeBoard([{ name: 'Apps', items: [`${root()}/apps/tool.sh`, `${root()}/media/`] }])
    const { page } = await openPanel()
    try {
      const before = recordedActions().length
      await tile(page, 'tool.sh').dblclick()
      await tile(page, 'media').dblclick()
      const actions = await waitFor(
        () => (recordedActions().length >= before + 2 ? recordedActions().slice(before) : null),
        'two actions',
      )
      assert.match(JSON.stringify(actions[0]), /open/)
      assert.match(JSON.stringify(actions[0]), /tool\.sh/)
      assert.match(JSON.stringify(actions[1]), /locate/)
    } finally {
      await page.close()
    }
  })

  test('a slow write followed by a second change leaves the newest board on the service', async () => {
    await storeBoard([{ name: 'Apps', items: [] }])
    const { page, writes } = await openPanel()
    try {
      await env.service.setFault({ endpoint: 'launcher_groups', method: 'POST', delay_ms: 1500 })
      await page.locator('.launcher-edit-mode').click()
      for (const name of ['First', 'Second']) {
        await page.locator('.launcher-add-group').click()
        await page.locator('.launcher-group-name input').fill(name)
        await page.locator('.launcher-group-confirm').click()
        await page.locator('.launcher-group-dialog').waitFor({ state: 'hidden' })
      }
      await waitFor(() => writes.length === 2, 'both writes')
      await waitFor(async () => (await storedBoard()).length === 3, 'the newest board', 15000)
      assert.deepEqual(
        (await storedBoard()).map((g) => g.name),
        ['Apps', 'First', 'Second'],
      )
      await page.waitForTimeout(2000)
      assert.deepEqual(
        (await storedBoard()).map((g) => g.name),
        ['Apps', 'First', 'Second'],
      )
    } finally {
      await env.service.clearFaults()
      await page.close()
    }
  })

  test('HTML in names shows as text; the empty state and the accessibility check', async () => {
    await storeBoard([
      { name: '<img src=x onerror="window.__xss=1">', items: ['/x/<img src=y onerror=window.__xss=2>.txt'] },
    ])
    const { page } = await openPanel()
    try {
      await page.locator('.launcher-tile__name', { hasText: '<img src=y onerror=window.__xss=2>.txt' }).waitFor()
      assert.equal(await page.locator('.launcher-group__name').innerText(), '<img src=x onerror="window.__xss=1">')
      assert.equal(await page.evaluate(() => window.__xss), undefined)
      await expectNoSeriousA11yViolations(page)
      await page.locator('.launcher-search input').fill('nothing matches')
      await page.locator('.launcher-empty', { hasText: 'No launcher items yet' }).waitFor()
      await expectNoSeriousA11yViolations(page)
    } finally {
      await page.close()
    }
  })
})
