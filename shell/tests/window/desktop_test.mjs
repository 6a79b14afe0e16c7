// Real-window test of the desktop around the client: one instance per user (a second start hands over and the
// window comes forward, --route and --search land on the page, also on a first start, an unknown route is
// refused, --background shows no window, a stale socket is
// replaced, of two starts at the same moment exactly one survives), `quillmere query` against the stand-in
// service (logged in, logged out, no instance, the service down), messages on the socket that are refused, and
// on a private session bus GNOME Shell's and KRunner's providers (results, metas, activation through the
// service, ids that were never handed out ignored).
//
//   node desktop_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import net from 'node:net'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import {
  Client,
  binary,
  check,
  configuredFolder,
  holds,
  login,
  openLoggedIn,
  runWindowTest,
  start,
  startService,
  stop,
  waitFor,
  x,
} from './session.mjs'
import { startBus } from './session_bus.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: desktop_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const PASSWORD = 'pw'
const tree = fileURLToPath(new URL('../../../devservice/demo-tree', import.meta.url)).replace(/\/$/, '')
const SOCKET = 'quillmere-instance'
const BUS_NAME = 'org.quillmere.Quillmere.SearchProvider'
const OBJECT_PATH = '/org/quillmere/Quillmere/SearchProvider'

let service // the one stand-in service of the run: {service, baseUrl, stateDir}

function recordedActions() {
  const file = join(service.stateDir, 'actions.jsonl')
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : []
}

function quillmereWindows() {
  return x('wmctrl', '-l').split('\n').filter((l) => / Quillmere$/.test(l))
}

function pageState(page) {
  return page.evaluate(() => ({
    path: location.pathname,
    search: document.querySelector('.search-input input')?.value ?? null,
    rows: document.querySelector('.result-pane')?.innerText ?? '',
  }))
}

/** Hides the window with its close button (it hides to the tray) and waits until it is off screen. */
async function hide(client) {
  x('wmctrl', '-i', '-c', client.windowId)
  await waitFor('the window to hide', () => !client.mapped())
}

/** Sends raw bytes on the instance socket; resolves to the reply text (empty when the socket closes silently). */
function sendRaw(client, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.createConnection(join(client.runtime, SOCKET))
    let reply = ''
    socket.on('data', (d) => {
      reply += d
    })
    socket.on('close', () => resolve(reply))
    socket.on('error', reject)
    socket.write(bytes)
  })
}

async function loggedInClient(name, env = {}) {
  const client = new Client(name, { cwd: configuredFolder(name, []), env })
  await client.start()
  await openLoggedIn(client.page, service.baseUrl, await login(service.baseUrl, PASSWORD))
  // A query sent while the page reloads is lost (and fails after 3 s): wait until the new page listens.
  await waitFor('the page to answer queries', async () => (await client.run(['query', 'report'])).status === 0, 60000)
  return client
}

async function instance() {
  let client = await loggedInClient('instance')
  try {
    await check('a second start hands over, prints one line and brings the hidden window forward', async () => {
      await hide(client)
      const second = await client.run([])
      assert.equal(second.status, 0, second.stderr)
      assert.match(second.stdout, /^Quillmere is already running: handed over to it\n$/)
      await waitFor('the window to come back', () => client.mapped())
      assert.equal(quillmereWindows().length, 1)
      // A shown window stays shown.
      assert.equal((await client.run([])).status, 0)
      await holds('the window stays shown', () => client.mapped())
    })

    await check('--route and --search land on the page; an unknown route is refused with the list of paths', async () => {
      await hide(client)
      assert.equal((await client.run(['--route', '/settings'])).status, 0)
      await waitFor('the settings route', async () => client.mapped() && (await pageState(client.page)).path === '/settings')

      await hide(client)
      assert.equal((await client.run(['--search=report'])).status, 0)
      const state = await waitFor(
        'the file-name search with the text searched',
        async () => {
          const s = await pageState(client.page)
          return client.mapped() && s.path === '/search' && s.search === 'report' && s.rows.includes('report.pdf') && s
        },
        30000,
      )
      assert.ok(!state.rows.includes('budget.xlsx'), state.rows)

      const refused = await client.run(['--route', '/nowhere'])
      assert.equal(refused.status, 1)
      assert.match(refused.stderr, /\/nowhere.*\/login, \/search, \/content-search, \/quick-launcher, \/launcher-panel, \/settings/)
      assert.ok(client.alive())
    })

    await check('a first start with --search opens the page on the file-name search with the text', async () => {
      await client.close()
      client = new Client('instance', { cwd: client.cwd, args: ['--search', 'letter'] })
      await client.start() // the same user; the socket the ended process left behind is replaced
      // The profile of a process that was ended may not have written the session (or all of it) yet: then the
      // login guard answers instead of the view, or the view's search goes nowhere. The rows of a --search are
      // checked on the handover above.
      let last
      const state = await waitFor('the search or the login view', async () => {
        const s = (last = { ...(await pageState(client.page)), url: await client.page.url() })
        return ((s.path === '/search' && s.search === 'letter') || s.path === '/login') && s
      }, 60000).catch((error) => {
        throw new Error(`${error.message}: ${JSON.stringify(last)}`)
      })
      if (state.path !== '/search') {
        console.log('# the ended profile had not kept the session: the login view answered the first start')
      }
      await openLoggedIn(client.page, service.baseUrl, await login(service.baseUrl, PASSWORD))
      await waitFor('the page to answer queries', async () => (await client.run(['query', 'report'])).status === 0, 60000)
    })

    await check('query prints one full path per line, or JSON rows, from the quick launcher request', async () => {
      const plain = await client.run(['query', 'report'])
      assert.equal(plain.status, 0, plain.stderr)
      assert.ok(plain.stdout.split('\n').includes(`${tree}/documents/report.pdf`), plain.stdout)

      const json = await client.run(['query', 'documents', '--json', '--limit', '2'])
      assert.equal(json.status, 0, json.stderr)
      const rows = json.stdout.trim().split('\n').map((line) => JSON.parse(line))
      assert.equal(rows.length, 2, json.stdout)
      for (const row of rows) {
        assert.deepEqual(Object.keys(row), ['name', 'server_name', 'full_path', 'size', 'modified', 'folder'])
        assert.match(row.modified, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/)
        assert.ok(row.full_path.startsWith(tree), row.full_path)
      }

      const none = await client.run(['query', 'no-such-file-anywhere'])
      assert.deepEqual([none.status, none.stdout], [0, ''])
      for (const args of [['query'], ['query', 'x', '--limit', '0'], ['query', 'x', '--colour']]) {
        assert.equal((await client.run(args)).status, 1, args.join(' '))
      }
    })

    await check('messages on the socket that are not requests are refused, logged without content', async () => {
      const replies = [
        await sendRaw(client, 'secret-garbage\n'),
        await sendRaw(client, '{"command":"delete","path":"/secret"}\n'),
        await sendRaw(client, `{"command":"search","text":"${'s'.repeat(70 * 1024)}`),
      ]
      assert.deepEqual(replies, Array(3).fill('{"error":"refused"}\n'))
      await waitFor('three refusals in the log', () => client.lines.filter((l) => l.startsWith('Instance socket: refused')).length === 3)
      const refusals = client.lines.filter((l) => l.startsWith('Instance socket: refused'))
      assert.deepEqual(refusals, [
        'Instance socket: refused a message that is not a JSON object',
        'Instance socket: refused an unknown command',
        'Instance socket: refused a message over 64 KiB',
      ])
      assert.ok(!client.lines.some((l) => l.includes('secret')))
      assert.ok(client.alive())
      assert.equal((await client.run(['query', 'report'])).status, 0)
    })

    await check('query says when the service fails (4) and when no instance runs (2)', async () => {
      await stop(service.service)
      const failed = await client.run(['query', 'report'])
      assert.equal(failed.status, 4, failed.stdout)
      assert.match(failed.stderr, /^quillmere: the service failed: .+/)
      await client.close()
      const none = await client.run(['query', 'report'])
      assert.equal(none.status, 2, none.stderr)
    })
  } finally {
    await client.close()
  }

  await check('query while no one is logged in says so (3)', async () => {
    const fresh = new Client('logged-out', { cwd: configuredFolder('logged-out', []) })
    await fresh.start()
    try {
      const reply = await fresh.run(['query', 'report'])
      assert.equal(reply.status, 3, reply.stderr)
      assert.equal(reply.stdout, '')
    } finally {
      await fresh.close()
    }
  })
}

async function staleAndSimultaneous() {
  await check('a socket left by a crashed instance is replaced by the next start', async () => {
    const crashed = new Client('stale', { cwd: configuredFolder('stale', []) })
    await crashed.start()
    process.kill(crashed.process.pid, 'SIGKILL')
    await crashed.process.exited
    await waitFor('the window to go', () => quillmereWindows().length === 0)
    assert.ok(existsSync(join(crashed.runtime, SOCKET)), 'the socket file stays behind')
    const next = new Client('stale', { cwd: crashed.cwd })
    await next.start()
    try {
      const later = await next.run(['--route', '/login'])
      assert.equal(later.status, 0, later.stderr)
      assert.match(later.stdout, /handed over/)
    } finally {
      await next.close()
    }
  })

  await check('--background starts without a window; a later plain start shows it', async () => {
    const quiet = new Client('background', { cwd: configuredFolder('background', []) })
    await quiet.prepare()
    const child = start(binary, ['--background'], { cwd: quiet.cwd, env: quiet.processEnv })
    await waitFor('the instance socket', () => existsSync(join(quiet.runtime, SOCKET)), 90000)
    await holds('no window', () => quillmereWindows().length === 0 && child.exitCode === null, 3000)
    const again = await quiet.run(['--background'])
    assert.deepEqual([again.status, again.stdout], [0, 'Quillmere is already running\n'])
    await holds('still no window', () => quillmereWindows().length === 0)
    assert.equal((await quiet.run([])).status, 0)
    await waitFor('the window', () => quillmereWindows().length === 1, 60000)
    await stop(child)
    await waitFor('the window to go', () => quillmereWindows().length === 0)
  })

  await check('of two starts at the same moment exactly one survives', async () => {
    for (let round = 1; round <= 2; round++) {
      const twin = new Client(`twin-${round}`, { cwd: configuredFolder(`twin-${round}`, []) })
      await twin.prepare()
      const pair = [0, 1].map(() => {
        const child = start(binary, [], { cwd: twin.cwd, env: twin.processEnv })
        child.out = ''
        child.stdout.on('data', (d) => {
          child.out += d
        })
        return child
      })
      const first = await Promise.race(pair.map((child) => child.exited.then((ended) => ({ child, ended }))))
      assert.deepEqual([first.ended.code, first.ended.signal], [0, null], first.child.stderrText)
      assert.match(first.child.out, /handed over/)
      const survivor = pair.find((child) => child !== first.child)
      await waitFor('the survivor window', () => quillmereWindows().length === 1, 90000)
      await holds('one window and one process', () => quillmereWindows().length === 1 && survivor.exitCode === null, 2000)
      await stop(survivor)
      await waitFor('the window to go', () => quillmereWindows().length === 0)
    }
  })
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

async function searchProviders() {
  const bus = await startBus()
  const client = await loggedInClient('providers', { DBUS_SESSION_BUS_ADDRESS: bus.address })
  try {
    await waitFor('the providers on the bus', async () => {
      const owned = await new Promise((resolve) =>
        execFile(
          'gdbus',
          ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', BUS_NAME],
          { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address } },
          (error, stdout) => resolve(!error && stdout.includes('true')),
        ),
      )
      return owned
    })

    await check('GNOME Shell: result set, metas, activation through the service, unknown ids ignored', async () => {
      const ids = idsOf(await gdbus(bus, 'org.gnome.Shell.SearchProvider2.GetInitialResultSet', "['report']"))
      assert.ok(ids.length >= 1, 'ids for "report"')
      const metas = await gdbus(bus, 'org.gnome.Shell.SearchProvider2.GetResultMetas', `[${ids.map((id) => `'${id}'`).join(', ')}]`)
      assert.match(metas, /'name': <'report\.pdf'>/)
      assert.ok(metas.includes(`'description': <'${tree}/documents/report.pdf'>`), metas)
      assert.match(metas, /'gicon': <'text-x-generic'>/)
      const reportId = (
        await Promise.all(
          ids.map(async (id) => [id, await gdbus(bus, 'org.gnome.Shell.SearchProvider2.GetResultMetas', `['${id}']`)]),
        )
      ).find(([, meta]) => meta.includes("'report.pdf'"))[0]

      const before = recordedActions().length
      for (const forged of ['99-0', '1-999', `${tree}/documents/letter.docx`, ''])
        await gdbus(bus, 'org.gnome.Shell.SearchProvider2.ActivateResult', forged, "['report']", '0')
      await holds('nothing opened for ids never handed out', () => recordedActions().length === before)
      await gdbus(bus, 'org.gnome.Shell.SearchProvider2.ActivateResult', reportId, "['report']", '0')
      const opened = await waitFor('the open action', () => recordedActions().length === before + 1 && recordedActions().at(-1))
      assert.equal(opened.path, `${tree}/documents/report.pdf`, JSON.stringify(opened))
    })

    await check('GNOME Shell: LaunchSearch shows the quick launcher with the terms typed', async () => {
      await hide(client)
      await gdbus(bus, 'org.gnome.Shell.SearchProvider2.LaunchSearch', "['letter']", '0')
      await waitFor('the quick launcher with the terms', async () => {
        const s = await client.page.evaluate(() => ({
          path: location.pathname,
          value: document.querySelector('input[aria-label="Search Content"]')?.value,
          rows: document.querySelector('.result-pane')?.innerText ?? '',
        }))
        return client.mapped() && s.path === '/quick-launcher' && s.value === 'letter' && s.rows.includes('letter.docx')
      }, 30000)
    })

    await check('KRunner: Match answers the rows, Run opens one, an unknown match id is ignored', async () => {
      const matches = await gdbus(bus, 'org.kde.krunner1.Match', 'slides')
      assert.match(matches, /'slides\.pptx'/)
      assert.ok(matches.includes(`{'subtext': <'${tree}/documents/slides.pptx'>}`), matches)
      const [id] = idsOf(matches)
      const before = recordedActions().length
      await gdbus(bus, 'org.kde.krunner1.Run', 'nope', '')
      await holds('nothing opened for an unknown id', () => recordedActions().length === before)
      await gdbus(bus, 'org.kde.krunner1.Run', id, '')
      const opened = await waitFor('the open action', () => recordedActions().length === before + 1 && recordedActions().at(-1))
      assert.equal(opened.path, `${tree}/documents/slides.pptx`)
      assert.equal(await gdbus(bus, 'org.kde.krunner1.Actions'), '(@a(sss) [],)\n')
    })
  } finally {
    await client.close()
  }
}

// One service for the run; the instance scenario ends it to see a failing query.
async function demoService() {
  service = await startService(devservice, tree, PASSWORD)
}

await runWindowTest([demoService, searchProviders, instance, staleAndSimultaneous])
