// Real-window test of the launchers' learning in the shell: an entry opened from the quick launcher (in the shell's
// own engine) comes first in GNOME Shell's result sets, in KRunner's matches and in `quillmere query`, ahead of the
// service's order; one activated through the GNOME provider is remembered too; `quillmere query --no-history`
// keeps the service's order. GNOME Shell and KRunner are `gdbus` on a private session bus.
//
//   node frecency_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { Client, check, configuredFolder, login, openLoggedIn, runWindowTest, startService, waitFor } from './session.mjs'
import { startBus } from './session_bus.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: frecency_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const PASSWORD = 'pw'
const TEXT = 'documents'
const tree = fileURLToPath(new URL('../../../devservice/demo-tree', import.meta.url)).replace(/\/$/, '')
const BUS_NAME = 'org.quillmere.Quillmere.SearchProvider'
const OBJECT_PATH = '/org/quillmere/Quillmere/SearchProvider'

let service

function openedPaths() {
  const file = join(service.stateDir, 'actions.jsonl')
  if (!existsSync(file)) return []
  return readFileSync(file, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line).path)
}

function gdbus(bus, ...args) {
  return new Promise((resolve, reject) => {
    execFile(
      'gdbus',
      ['call', '--session', '--dest', BUS_NAME, '--object-path', OBJECT_PATH, '--method', ...args],
      { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, timeout: 20000 },
      (error, stdout, stderr) => (error ? reject(new Error(`${error.message}\n${stderr}`)) : resolve(stdout)),
    )
  })
}

const idsOf = (reply) => [...reply.matchAll(/'(\d+-\d+)'/g)].map((m) => m[1])

/** The full paths of a GNOME result set, in its order, from the metas of its ids. */
async function gnomePaths(bus, ids) {
  const paths = []
  for (const id of ids) {
    const meta = await gdbus(bus, 'org.gnome.Shell.SearchProvider2.GetResultMetas', `['${id}']`)
    paths.push(/'description': <'([^']*)'>/.exec(meta)?.[1])
  }
  return paths
}

async function queryLines(client, ...args) {
  const reply = await client.run(['query', TEXT, ...args])
  assert.equal(reply.status, 0, reply.stderr)
  return reply.stdout.split('\n').filter(Boolean)
}

async function learning() {
  service = await startService(devservice, tree, PASSWORD)
  const bus = await startBus()
  const client = new Client('frecency', {
    cwd: configuredFolder('frecency', []),
    env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
  })
  await client.start()
  try {
    const { page } = client
    await openLoggedIn(page, service.baseUrl, await login(service.baseUrl, PASSWORD))
    await waitFor('the page to answer queries', async () => (await client.run(['query', 'report'])).status === 0, 60000)
    await waitFor('the providers on the bus', async () => {
      try {
        return idsOf(await gdbus(bus, 'org.gnome.Shell.SearchProvider2.GetInitialResultSet', `['${TEXT}']`)).length > 0
      } catch {
        return false
      }
    }, 30000)

    const serviceOrder = await queryLines(client, '--no-history')
    assert.ok(serviceOrder.length >= 3, serviceOrder.join('\n'))
    const opened = serviceOrder.at(-1)
    const activated = serviceOrder.at(-2)

    await check('with nothing remembered, query and the GNOME provider give the service order', async () => {
      assert.deepEqual(await queryLines(client), serviceOrder)
      const ids = idsOf(await gdbus(bus, 'org.gnome.Shell.SearchProvider2.GetInitialResultSet', `['${TEXT}']`))
      assert.deepEqual(await gnomePaths(bus, ids), serviceOrder)
    })

    await check("an entry opened from the quick launcher comes first in GNOME Shell's result set", async () => {
      await page.click('a.nav-bar__link[href="/quick-launcher"]')
      // the file-name view's field has the same label: the launcher's own, once the route has changed
      await page.type('.quick-launcher-view input[aria-label="Search Content"]', TEXT)
      const rows = await waitFor('the rows', async () => {
        const texts = await page.evaluate(() => [...document.querySelectorAll('.result-table__row')].map((r) => r.innerText))
        return texts.some((text) => text.includes(opened)) && texts
      }, 30000)
      // the arrow keys to the row, then Enter: the launcher's own open
      for (let i = 0; i <= rows.findIndex((text) => text.includes(opened)); i++) await page.keyboard.press('ArrowDown')
      await page.keyboard.press('Enter')
      await waitFor('the open through the service', () => openedPaths().at(-1) === opened)
      await waitFor('the entry in "Opened before"', () =>
        page.evaluate(
          (path) => [...document.querySelectorAll('.remembered-group__path')].some((p) => p.textContent === path),
          opened,
        ),
      )

      const ids = idsOf(await gdbus(bus, 'org.gnome.Shell.SearchProvider2.GetInitialResultSet', `['${TEXT}']`))
      const paths = await gnomePaths(bus, ids)
      assert.equal(paths[0], opened, paths.join('\n'))
      assert.equal(new Set(paths).size, paths.length, 'no row twice')
      assert.deepEqual(paths.slice(1), serviceOrder.filter((path) => path !== opened))
      // the subsearch too, and KRunner's Match
      const sub = idsOf(
        await gdbus(bus, 'org.gnome.Shell.SearchProvider2.GetSubsearchResultSet', `[${ids.map((id) => `'${id}'`).join(', ')}]`, `['${TEXT}']`),
      )
      assert.equal((await gnomePaths(bus, sub))[0], opened)
      const matches = await gdbus(bus, 'org.kde.krunner1.Match', TEXT)
      assert.equal(/'subtext': <'([^']*)'>/.exec(matches)?.[1], opened, matches)
    })

    await check('query puts the remembered entry first; --no-history keeps the service order', async () => {
      const lines = await queryLines(client)
      assert.equal(lines[0], opened)
      assert.deepEqual(lines.slice(1), serviceOrder.filter((path) => path !== opened))
      assert.deepEqual(await queryLines(client, '--no-history'), serviceOrder)
    })

    await check('an entry activated through the GNOME provider is remembered and ranks by its use', async () => {
      const ids = idsOf(await gdbus(bus, 'org.gnome.Shell.SearchProvider2.GetInitialResultSet', `['${TEXT}']`))
      const paths = await gnomePaths(bus, ids)
      await gdbus(bus, 'org.gnome.Shell.SearchProvider2.ActivateResult', ids[paths.indexOf(activated)], `['${TEXT}']`, '0')
      await waitFor('the open through the service', () => openedPaths().at(-1) === activated)
      // one use each: the later one first
      const again = await waitFor('the activated entry first', async () => {
        const now = idsOf(await gdbus(bus, 'org.gnome.Shell.SearchProvider2.GetInitialResultSet', `['${TEXT}']`))
        const order = await gnomePaths(bus, now)
        return order[0] === activated && order
      })
      assert.equal(again[1], opened, again.join('\n'))
      assert.deepEqual(await queryLines(client, '--no-history'), serviceOrder)
    })
  } finally {
    await client.close()
  }
}

await runWindowTest([learning])
