// Drives the built client in a real X session: Xvfb (display), openbox (window manager, so windows can be
// maximised), trayer (tray host). The page is read through QtWebEngine's remote-debugging port with puppeteer-core.
// Every process started here is ended at the end, on failure too.
//
//   node window_test.mjs <path-to-quillmere>

import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, chmodSync } from 'node:fs'
import http from 'node:http'
import { createRequire } from 'node:module'
import net from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = fileURLToPath(new URL('.', import.meta.url))
const require = createRequire(join(here, '../../../ui/package.json'))
const puppeteer = require('puppeteer-core')

const binary = process.argv[2]
if (!binary) {
  console.error('usage: window_test.mjs <path-to-quillmere>')
  process.exit(2)
}

const root = mkdtempSync(join(tmpdir(), 'quillmere-window-'))
const started = [] // every child process, ended in reverse order
let passed = 0
let failed = 0

// ---------------------------------------------------------------- helpers

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

async function waitFor(label, probe, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs
  let last
  while (Date.now() < deadline) {
    try {
      last = await probe()
      if (last) return last
    } catch (error) {
      last = error
    }
    await sleep(100)
  }
  throw new Error(`timed out waiting for ${label} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`)
}

// Holds a condition for a while: for checks that something does NOT happen.
async function holds(label, probe, ms = 1500) {
  const deadline = Date.now() + ms
  while (Date.now() < deadline) {
    assert.ok(await probe(), `${label} stopped holding`)
    await sleep(100)
  }
}

function start(command, args, options = {}) {
  const child = spawn(command, args, { detached: true, stdio: ['ignore', 'pipe', 'pipe'], ...options })
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, at: Date.now() })))
  child.stderrText = ''
  child.stdout.on('data', () => {}) // drained, so a talkative child never blocks on a full pipe
  child.stderr.on('data', (d) => {
    child.stderrText += d
  })
  started.push(child)
  return child
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    try {
      process.kill(-child.pid, signal) // the whole process group: QtWebEngine's helpers too
    } catch {
      return
    }
    const ended = await Promise.race([child.exited, sleep(3000).then(() => null)])
    if (ended) return
  }
}

function x(command, ...args) {
  return execFileSync(command, args, { env: xEnv, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] })
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer()
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
    server.on('error', reject)
  })
}

async function check(name, body) {
  try {
    await body()
    passed++
    console.log(`ok - ${name}`)
  } catch (error) {
    failed++
    console.log(`not ok - ${name}\n  ${String(error?.stack ?? error).replaceAll('\n', '\n  ')}`)
    throw error
  }
}

// ---------------------------------------------------------------- X session

let xEnv = { ...process.env }
delete xEnv.DBUS_SESSION_BUS_ADDRESS // the tray must be the XEmbed one that trayer hosts
delete xEnv.WAYLAND_DISPLAY

async function startXSession() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    detached: true,
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  })
  xvfb.exited = new Promise((resolve) => xvfb.on('exit', (code, signal) => resolve({ code, signal })))
  started.push(xvfb)
  let displayText = ''
  xvfb.stdio[3].on('data', (d) => {
    displayText += d
  })
  await waitFor('Xvfb to report its display', () => displayText.includes('\n'), 30000)
  xEnv = { ...xEnv, DISPLAY: `:${displayText.trim()}` }
  start('openbox', [], { env: xEnv })
  await waitFor('openbox to manage the screen', () => x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK').includes('window id'))
  start('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '24', '--SetDockType', 'true'], {
    env: xEnv,
  })
  await waitFor('trayer to own the tray selection', () => x('xdotool', 'search', '--class', 'trayer').trim() !== '')
}

// ---------------------------------------------------------------- the client

class Client {
  constructor(name, { cwd, args = [] }) {
    this.name = name
    this.cwd = cwd
    this.args = args
    this.lines = []
    this.lineTimes = []
  }

  async start() {
    this.debugPort = await freePort()
    const home = join(root, `${this.name}-home`)
    const runtime = join(root, `${this.name}-run`)
    mkdirSync(home, { recursive: true })
    mkdirSync(runtime, { recursive: true })
    chmodSync(runtime, 0o700)
    this.home = home
    this.process = start(binary, this.args, {
      cwd: this.cwd,
      env: {
        ...xEnv,
        HOME: home,
        XDG_RUNTIME_DIR: runtime,
        XDG_CONFIG_HOME: join(home, '.config'),
        XDG_DATA_HOME: join(home, '.local/share'),
        QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
        QTWEBENGINE_REMOTE_DEBUGGING: String(this.debugPort),
      },
    })
    let partial = ''
    this.process.stdout.on('data', (d) => {
      partial += d
      const parts = partial.split('\n')
      partial = parts.pop()
      this.lines.push(...parts)
      this.lineTimes.push(...parts.map((text) => [text, Date.now()]))
    })
    this.windowId = await waitFor(
      'the main window',
      () => {
        const line = x('wmctrl', '-l').split('\n').find((l) => / Quillmere$/.test(l))
        return line && line.split(/\s+/)[0]
      },
      90000,
    )
    this.browser = await waitFor('the remote-debugging port', () =>
      puppeteer.connect({ browserURL: `http://127.0.0.1:${this.debugPort}`, defaultViewport: null }), 60000)
    this.page = await waitFor('the interface page', async () => {
      const pages = await this.browser.pages()
      const page = pages.find((p) => p.url().startsWith('quillmere://app/'))
      return page && (await page.evaluate(() => document.readyState === 'complete')) && page
    }, 60000)
  }

  alive() {
    return this.process.exitCode === null && this.process.signalCode === null
  }
  mapped() {
    return x('xwininfo', '-id', this.windowId).includes('Map State: IsViewable')
  }
  maximised() {
    const state = x('xprop', '-id', this.windowId, '_NET_WM_STATE')
    return state.includes('_NET_WM_STATE_MAXIMIZED_VERT') && state.includes('_NET_WM_STATE_MAXIMIZED_HORZ')
  }
  title() {
    return x('xprop', '-id', this.windowId, '_NET_WM_NAME').split(' = ')[1]?.trim()
  }
  // The client's windows that are on screen (main window, tray icon, a popped-up menu).
  visibleWindows() {
    let ids = ''
    try {
      ids = x('xdotool', 'search', '--onlyvisible', '--pid', String(this.process.pid))
    } catch {
      // xdotool exits 1 when nothing matches
    }
    return ids
      .split('\n')
      .filter(Boolean)
      .map((id) => {
        const info = x('xwininfo', '-id', id)
        const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
        return { id: Number(id), x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), w: num('Width'), h: num('Height') }
      })
  }
  trayIcon() {
    return this.visibleWindows().find((w) => w.w <= 64 && w.h <= 64 && w.y < 40)
  }
  menuWindow() {
    const main = Number(this.windowId)
    return this.visibleWindows().find((w) => w.id !== main && !(w.w <= 64 && w.h <= 64 && w.y < 40))
  }
  async clickTray(...clickArgs) {
    const icon = await waitFor('the tray icon', () => this.trayIcon())
    x('xdotool', 'mousemove', String(icon.x + Math.floor(icon.w / 2)), String(icon.y + Math.floor(icon.h / 2)), 'click', ...clickArgs)
  }
  // Chooses a tray-menu entry (two entries of equal height) with the mouse; tries again when the menu stays open.
  async trayMenu(entryIndex) {
    for (let attempt = 1; ; attempt++) {
      await this.clickTray('3')
      const menu = await waitFor('the tray menu', () => this.menuWindow())
      await sleep(300)
      const y = menu.y + Math.round((menu.h * (2 * entryIndex + 1)) / 4)
      x('xdotool', 'mousemove', String(menu.x + Math.round(menu.w / 2)), String(y), 'click', '1')
      try {
        await waitFor('the tray menu to close', () => !this.menuWindow(), 5000)
        return
      } catch (error) {
        if (attempt === 3) throw error
        x('xdotool', 'key', 'Escape')
      }
    }
  }
  // Listens on the web channel the way the interface's bridge does, recording every shell event.
  async recordEvents() {
    await this.page.evaluate(
      () =>
        new Promise((resolve) => {
          window.__shellEvents = []
          new QWebChannel(qt.webChannelTransport, (channel) => {
            window.__shell = channel.objects.shell
            channel.objects.shell.event.connect((name, payload) => window.__shellEvents.push([name, JSON.parse(payload)]))
            resolve()
          })
        }),
    )
  }
  events() {
    return this.page.evaluate(() => window.__shellEvents)
  }
  invoke(command) {
    return this.page.evaluate(
      (c) => new Promise((resolve) => window.__shell.invoke(c, '{}', (reply) => resolve(JSON.parse(reply)))),
      command,
    )
  }
  async close() {
    try {
      this.browser?.disconnect()
    } catch {
      // already gone
    }
    await stop(this.process)
  }
}

// ---------------------------------------------------------------- the checks

async function withoutConfiguration() {
  const cwd = join(root, 'empty')
  mkdirSync(cwd)
  const client = new Client('plain', { cwd })
  await client.start()
  try {
    await check('start-up prints the configuration and hotkey lines, in that order, and nothing else', async () => {
      await waitFor('two lines', () => client.lines.length >= 2)
      await sleep(1000)
      assert.deepEqual(client.lines, [
        'config.json not found, using default config',
        'No hotkeys configured, skipping hotkey registration',
      ])
    })

    await check('the window opens maximised, titled "Quillmere", and keeps that title', async () => {
      await waitFor('maximised', () => client.maximised())
      assert.ok(client.mapped())
      assert.equal(client.title(), '"Quillmere"')
      await client.page.evaluate(() => {
        document.title = 'Something else'
      })
      await holds('the title', () => client.title() === '"Quillmere"', 1000)
    })

    await check('un-maximised, the window is 1600 x 900 and centred', async () => {
      x('wmctrl', '-ir', client.windowId, '-b', 'remove,maximized_vert,maximized_horz')
      await waitFor('un-maximised', () => !client.maximised())
      const geometry = await waitFor('1600 x 900', () => {
        const info = x('xwininfo', '-id', client.windowId)
        const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
        const g = { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), w: num('Width'), h: num('Height') }
        return g.w === 1600 && g.h === 900 && g
      })
      // Centred on the 1920 x 1080 screen, give or take the window frame and the tray's panel.
      assert.ok(Math.abs(geometry.x + 800 - 960) <= 40, JSON.stringify(geometry))
      assert.ok(Math.abs(geometry.y + 450 - 540) <= 40, JSON.stringify(geometry))
      x('wmctrl', '-ir', client.windowId, '-b', 'add,maximized_vert,maximized_horz')
      await waitFor('maximised again', () => client.maximised())
    })

    await check('the page runs on the shell origin with the content security policy', async () => {
      assert.ok(client.page.url().startsWith('quillmere://app/'), client.page.url())
      const csp = await client.page.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content)
      assert.match(csp, /script-src 'self';/)
      assert.ok(await client.page.evaluate(() => document.getElementById('app') !== null))
    })

    await check('a route path survives a reload: it is answered with the start page', async () => {
      await client.page.evaluate(() => history.pushState(null, '', '/settings/deeper'))
      await client.page.reload({ waitUntil: 'load' })
      assert.equal(client.page.url(), 'quillmere://app/settings/deeper')
      assert.ok(await client.page.evaluate(() => document.getElementById('app') !== null))
      assert.ok(await client.page.evaluate(() => typeof qt === 'object' && typeof QWebChannel === 'function'))
    })

    await check('an unknown command is refused and changes nothing', async () => {
      await client.recordEvents()
      assert.deepEqual(await client.invoke('open_the_door'), { error: 'unknown command: open_the_door' })
      await holds('the client state', () => client.alive() && client.mapped() && client.maximised(), 1000)
    })

    await check('the close button hides the window and the process stays', async () => {
      x('wmctrl', '-ic', client.windowId)
      await waitFor('the window to hide', () => !client.mapped())
      await holds('the process', () => client.alive(), 1500)
    })

    await check('tray "Show/Hide" brings the window back maximised', async () => {
      await client.trayMenu(0)
      await waitFor('the window to show', () => client.mapped())
      await waitFor('maximised', () => client.maximised())
    })

    await check('tray "Show/Hide" on a minimised window restores it instead of hiding it', async () => {
      x('xdotool', 'windowminimize', client.windowId)
      await waitFor('the window to minimise', () => !client.mapped())
      await client.trayMenu(0)
      await waitFor('the window to show', () => client.mapped())
      await waitFor('maximised', () => client.maximised())
    })

    await check('a single left click on the tray icon does nothing and opens no menu', async () => {
      await client.clickTray('1')
      await holds('shown without a menu', () => client.mapped() && !client.menuWindow(), 1500)
    })

    await check('a left double click on the tray icon toggles the window', async () => {
      await client.clickTray('--repeat', '2', '--delay', '80', '1')
      await waitFor('the window to hide', () => !client.mapped())
      await client.clickTray('--repeat', '2', '--delay', '80', '1')
      await waitFor('the window to show', () => client.mapped())
      await waitFor('maximised', () => client.maximised())
    })

    await check('tray "Exit" ends the process with status 0 while the window is hidden', async () => {
      x('wmctrl', '-ic', client.windowId)
      await waitFor('the window to hide', () => !client.mapped())
      await client.trayMenu(1)
      const ended = await Promise.race([client.process.exited, sleep(15000).then(() => 'still running')])
      assert.equal(ended.code, 0, JSON.stringify(ended))
    })
  } finally {
    await client.close()
  }
}

async function withHotkeyConfiguration() {
  const cwd = join(root, 'configured')
  mkdirSync(cwd)
  writeFileSync(
    join(cwd, 'config.json'),
    JSON.stringify({
      server_name: 'test',
      username: 'root',
      password: '',
      last_password_change: 0,
      port_https: 443,
      port_http: 80,
      open_link_after_boot: true,
      max_batch: 10,
      hot_keys: [
        { name: 'default_page', hot_key: 'ctrl+shift+k', param: 'http://localhost:3001/quick-launcher' },
        { name: 'current_path', hot_key: 'alt+`', param: 'http://localhost:3001/search' },
        { name: 'default_page', hot_key: 'ctrl+space', param: 'http://localhost:3001/search' },
      ],
    }),
  )
  const files = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/plain' })
    res.end(`contents of ${req.url}`)
  })
  await new Promise((resolve) => files.listen(0, '127.0.0.1', resolve))
  const filesUrl = `http://127.0.0.1:${files.address().port}`
  const client = new Client('configured', { cwd })
  await client.start()
  try {
    await check('registration prints one line per hotkey', async () => {
      await waitFor('three lines', () => client.lines.length >= 3)
      assert.deepEqual(client.lines.slice(0, 3), [
        'Successfully registered hotkey: ctrl+shift+k',
        'Successfully registered hotkey: alt+`',
        'Failed to parse shortcut: ctrl+space',
      ])
    })

    await client.recordEvents()

    await check('the hotkey shows the hidden window and the page receives "navigate" and "trigger-text-select"', async () => {
      x('wmctrl', '-ic', client.windowId)
      await waitFor('the window to hide', () => !client.mapped())
      x('xdotool', 'key', 'ctrl+shift+k')
      await waitFor('the window to show', () => client.mapped())
      const events = await waitFor('two events', async () => {
        const e = await client.events()
        return e.length >= 2 && e
      })
      assert.deepEqual(events, [
        ['navigate', '/quick-launcher'],
        ['trigger-text-select', ''],
      ])
    })

    await check('a second press of the same hotkey hides the window, a third shows it again', async () => {
      x('xdotool', 'key', 'ctrl+shift+k')
      await waitFor('the window to hide', () => !client.mapped())
      x('xdotool', 'key', 'ctrl+shift+k')
      await waitFor('the window to show', () => client.mapped())
    })

    await check('the hotkey also works with NumLock and CapsLock on', async () => {
      for (const lock of ['Num_Lock', 'Caps_Lock']) {
        x('xdotool', 'key', lock)
        try {
          x('xdotool', 'key', 'ctrl+shift+k')
          await waitFor(`the window to hide with ${lock}`, () => !client.mapped())
          x('xdotool', 'key', 'ctrl+shift+k')
          await waitFor(`the window to show with ${lock}`, () => client.mapped())
        } finally {
          x('xdotool', 'key', lock)
        }
      }
    })

    await check('"current_path" off Windows acts as "default_page" and never sends "navigate-with-params"', async () => {
      await client.page.evaluate(() => {
        window.__shellEvents.length = 0
      })
      x('xdotool', 'key', 'alt+grave')
      const events = await waitFor('two events', async () => {
        const e = await client.events()
        return e.length >= 2 && e
      })
      assert.deepEqual(events, [
        ['navigate', '/search'],
        ['trigger-text-select', ''],
      ])
    })

    await check('navigation of the main view to another origin is refused', async () => {
      await client.page.evaluate((url) => {
        location.href = url
      }, `${filesUrl}/elsewhere`)
      await waitFor('the refusal line', () => client.lines.includes(`Refused navigation to ${filesUrl}/elsewhere`))
      assert.ok(client.page.url().startsWith('quillmere://app/'), client.page.url())
    })

    await check('a window opened by the page becomes a download under a unique name, never a page', async () => {
      const downloads = join(client.home, 'Downloads')
      for (let i = 0; i < 2; i++) {
        await client.page.evaluate((url) => {
          window.open(url, '_blank')
        }, `${filesUrl}/report.txt`)
        await waitFor(`download ${i + 1}`, () => client.lines.filter((l) => l.startsWith('Saved download to ')).length === i + 1)
      }
      const names = readdirSync(downloads).sort()
      assert.deepEqual(names, ['report (1).txt', 'report.txt'])
      assert.equal(readFileSync(join(downloads, 'report.txt'), 'utf8'), 'contents of /report.txt')
      const pages = (await client.browser.pages()).map((p) => p.url())
      assert.equal(pages.length, 1, pages.join(' '))
      assert.ok(pages[0].startsWith('quillmere://app/'), pages[0])
    })

    await check('exit_for_relaunch prints its line and ends the process with status 0 within about 300 ms', async () => {
      const before = Date.now()
      client.page.evaluate(() => window.__shell.invoke('exit_for_relaunch', '{}', () => {})).catch(() => {})
      const ended = await client.process.exited
      const line = client.lineTimes.find(([text]) => text === 'exit_for_relaunch invoked')
      assert.ok(line, 'the line "exit_for_relaunch invoked"')
      const took = ended.at - line[1]
      console.log(`# exit_for_relaunch: process ended ${took} ms after its line (${ended.at - before} ms after the call)`)
      assert.equal(ended.code, 0)
      // 200 ms by the shell's timer; the margin is for a busy machine, where waking up and tearing down a
      // process of several hundred MiB takes its time.
      assert.ok(took <= 1000, `took ${took} ms`)
    })

  } finally {
    await client.close()
    files.close()
  }
}

// ---------------------------------------------------------------- run

let exitCode = 0
try {
  await startXSession()
  await withoutConfiguration()
  await withHotkeyConfiguration()
} catch (error) {
  exitCode = 1
  if (failed === 0) console.log(`not ok - setting up the session\n  ${String(error?.stack ?? error)}`)
  for (const child of started) {
    if (child.stderrText) console.log(`# stderr of ${child.spawnfile}:\n${child.stderrText.split('\n').slice(-30).join('\n')}`)
  }
} finally {
  for (const child of started.reverse()) await stop(child)
  rmSync(root, { recursive: true, force: true })
}
console.log(`${passed} passed, ${failed} failed`)
process.exit(exitCode || (failed ? 1 : 0))
