// The set-up shared by the real-window tests: an X session of Xvfb (display), openbox (window manager, so
// windows can be maximised) and trayer (tray host), and the built client in it, started and driven by
// WebKitWebDriver (one driver per client, in the client's environment; see webdriver.mjs). Every process started
// here is ended at the end, on failure and on an interrupt too.
//
// A test script calls runWindowTest(scenarios); the client's path is its first argument.

import assert from 'node:assert/strict'
import { execFile, execFileSync, spawn } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, chmodSync, writeFileSync } from 'node:fs'
import net from 'node:net'
import { constants, tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { Page, Session, driverReady } from './webdriver.mjs'

// Absolute: the client is started in folders of its own.
export const binary = process.argv[2] && resolve(process.argv[2])
if (!binary) {
  console.error(`usage: ${process.argv[1]} <path-to-quillmere> ...`)
  process.exit(2)
}

/** A temporary folder for the whole run, removed at the end. */
export const root = mkdtempSync(join(tmpdir(), 'quillmere-window-'))
const started = [] // every child process, ended in reverse order
let passed = 0
let failed = 0

// ---------------------------------------------------------------- helpers

/** A fresh working folder under the test root holding a complete client configuration with these hotkeys. */
export function configuredFolder(name, hotKeys) {
  const cwd = join(root, name)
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
      hot_keys: hotKeys,
    }),
  )
  return cwd
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** The probe's answer, or false when it throws. */
function safely(probe) {
  try {
    return probe()
  } catch {
    return false
  }
}

export async function waitFor(label, probe, timeoutMs = 20000) {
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
export async function holds(label, probe, ms = 1500) {
  const deadline = Date.now() + ms
  while (Date.now() < deadline) {
    assert.ok(await probe(), `${label} stopped holding`)
    await sleep(100)
  }
}

export function start(command, args, options = {}) {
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

export async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    try {
      process.kill(-child.pid, signal) // the whole process group: a driver's client and the engine's processes too
    } catch {
      return
    }
    const ended = await Promise.race([child.exited, sleep(3000).then(() => null)])
    if (ended) return
  }
}

/** The processes whose parent is `pid`, from /proc. */
function childrenOf(pid) {
  const children = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      // after the command's name in parentheses: the state, then the parent's id
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) children.push(Number(entry))
    } catch {
      // ended meanwhile
    }
  }
  return children
}

/** `pid` and every process below it. */
export function processTree(pid) {
  const tree = [pid]
  for (let i = 0; i < tree.length; i++) tree.push(...childrenOf(tree[i]))
  return tree
}

export function x(command, ...args) {
  return execFileSync(command, args, { env: xEnv, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] })
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer()
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
    server.on('error', reject)
  })
}

export async function check(name, body) {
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

// ---------------------------------------------------------------- the stand-in service

/**
 * Starts the stand-in service (its executable's path) with the account "root" and `password`, over `files`: a
 * folder to serve as it is, or a tree (relative path to content) written under the test root. `stateFiles` are
 * written into its state folder first; `port` 0 lets it pick a free one. Resolves to the process, whose output is kept in `stdoutText` and
 * `stderrText`, the base address, the tree's folder and the state folder.
 */
export async function startService(devservice, files, password, { stateFiles = {}, port = 0 } = {}) {
  const tree = typeof files === 'string' ? files : join(root, 'tree')
  if (typeof files !== 'string') {
    for (const [path, content] of Object.entries(files)) {
      mkdirSync(dirname(join(tree, path)), { recursive: true })
      writeFileSync(join(tree, path), content)
    }
  }
  const stateDir = join(root, 'service-state')
  mkdirSync(stateDir)
  for (const [name, content] of Object.entries(stateFiles)) writeFileSync(join(stateDir, name), content)
  const service = start(devservice, ['--root', tree, '--port', String(port), '--password', password, '--state-dir', stateDir])
  service.stdoutText = ''
  service.stdout.on('data', (d) => {
    service.stdoutText += d
  })
  const baseUrl = await waitFor(
    'the stand-in service to listen',
    () => /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(service.stdoutText)?.[1],
    30000,
  )
  return { service, baseUrl, tree, stateDir }
}

/**
 * Makes the page open `url` in a new window as the interface does: from a user's click (the engine blocks a
 * window a script opens on its own). The click is caught before anything of the page sees it.
 */
export async function openFromClick(page, url) {
  await page.evaluate((address) => {
    document.addEventListener(
      'click',
      (event) => {
        event.preventDefault()
        event.stopPropagation()
        window.open(address, '_blank')
      },
      { capture: true, once: true },
    )
  }, url)
  await page.mouse.click(1, 1)
}

/** Logs in as "root"; resolves to the access token. */
export async function login(baseUrl, password) {
  const reply = await fetch(`${baseUrl}/api/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'root', password }),
  })
  assert.equal(reply.status, 200, await reply.clone().text())
  const { access_token: token } = await reply.json()
  assert.ok(typeof token === 'string' && token !== '', 'a token from /api/login')
  return token
}

/**
 * Stores a logged-in session with the service in the page (agreement accepted, English), with `extra` stored
 * settings, and reloads it.
 */
export async function openLoggedIn(page, baseUrl, token, extra = {}) {
  await page.evaluate(
    (entries) => {
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value)
    },
    {
      apiBaseUrl: baseUrl,
      access_token: token,
      [`agreement_accepted_${baseUrl}`]: 'true',
      locale: 'en',
      // A port scan that starts before the reload covers one port only.
      scan_config: JSON.stringify({ startPort: 1, endPort: 1, timeout: 3000 }),
      ...extra,
    },
  )
  await page.reload({ waitUntil: 'load', timeout: 120000 })
}

// ---------------------------------------------------------------- X session

export let xEnv = { ...process.env }
delete xEnv.DBUS_SESSION_BUS_ADDRESS // the tray must be the XEmbed one that trayer hosts
delete xEnv.WAYLAND_DISPLAY
delete xEnv.XDG_SESSION_TYPE // an X session: key grabs, not the desktop portal

export async function startXSession() {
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
  // On a loaded machine the window manager can take long to start, or quit before it has taken the screen:
  // it is started again (at most three times) and waited for with a generous limit.
  const managed = () => x('xprop', '-root', '_NET_SUPPORTING_WM_CHECK').includes('window id')
  let openbox = start('openbox', [], { env: xEnv })
  for (let attempt = 1; ; attempt++) {
    const deadline = Date.now() + 60000
    while (Date.now() < deadline && openbox.exitCode === null && openbox.signalCode === null && !safely(managed)) await sleep(100)
    if (safely(managed)) break
    if (attempt === 3 || (openbox.exitCode === null && openbox.signalCode === null))
      throw new Error(`timed out waiting for openbox to manage the screen (attempt ${attempt}; stderr: ${openbox.stderrText.trim()})`)
    openbox = start('openbox', [], { env: xEnv })
  }
  start('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '24', '--SetDockType', 'true'], {
    env: xEnv,
  })
  await waitFor('trayer to own the tray selection', () => x('xdotool', 'search', '--class', 'trayer').trim() !== '')
}

// ---------------------------------------------------------------- the client

/** A line the client prints (through its console hook) for an uncaught error or an unhandled rejection of the page. */
const PAGE_ERROR = /^js: \[uncaught\] /

/** The page's uncaught errors and unhandled rejections among the client's output lines. */
export function pageErrorLines(lines) {
  return lines.filter((line) => PAGE_ERROR.test(line))
}

/**
 * Whether the interface has loaded and drawn its first routed view. A reload before that cuts off the view's
 * module while it loads, which the engine reports as an error of the page.
 */
export async function interfaceShown(page) {
  return (
    (await page.url()).startsWith('quillmere://app/') &&
    (await page.evaluate(
      () =>
        document.readyState === 'complete' &&
        [...document.querySelectorAll('main.view-area > *')].some((e) => !e.classList.contains('visually-hidden')),
    ))
  )
}

/**
 * The page's top-left corner on the X screen, for clicks through the X server: the X pointer is moved into the
 * window `windowId` and the page says where it saw it.
 */
export async function pageOrigin(page, windowId) {
  const info = x('xwininfo', '-id', windowId)
  const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
  const at = { x: num('Absolute upper-left X') + Math.floor(num('Width') / 2), y: num('Absolute upper-left Y') + Math.floor(num('Height') / 2) }
  await page.evaluate(() => {
    window.__pointerSeen = null
    addEventListener('mousemove', (e) => (window.__pointerSeen = { x: e.clientX, y: e.clientY }), { capture: true, once: true })
  })
  for (let step = 0; ; step++) {
    x('xdotool', 'mousemove', String(at.x + (step % 2)), String(at.y))
    const seen = await page.evaluate(() => window.__pointerSeen)
    if (seen) return { x: at.x + (step % 2) - seen.x, y: at.y - seen.y }
    if (step === 50) throw new Error('the page saw no pointer move')
    await sleep(100)
  }
}

/** A script may run for long on a loaded machine (axe over a whole page); a page may take long to load. */
export const SESSION_TIMEOUTS = { script: 180000, pageLoad: 120000 }

const SIGNAL_NAMES = Object.fromEntries(Object.entries(constants.signals).map(([name, number]) => [number, name]))
let launches = 0

/**
 * WebKitWebDriver starts the program its session names and keeps it as its own child. The session names this
 * launcher, which runs the client (whose output goes to the driver's) and keeps for the test what only a parent
 * sees: the client's process id and its exit status. Resolves to the launcher's path and the client's process: its
 * `pid`, `exitCode`/`signalCode` (null while it runs) and `exited`, a promise of { code, signal, at }.
 */
function clientLauncher(name) {
  const folder = join(root, `${name}-launch-${++launches}`)
  mkdirSync(folder)
  const launcher = join(folder, 'launch.sh')
  const pidFile = join(folder, 'pid')
  const statusFile = join(folder, 'status')
  writeFileSync(
    launcher,
    `#!/bin/bash
${JSON.stringify(binary)} "$@" &
client=$!
echo "$client" >${JSON.stringify(`${pidFile}.part`)} && mv ${JSON.stringify(`${pidFile}.part`)} ${JSON.stringify(pidFile)}
for signal in TERM INT HUP; do trap "kill -$signal $client" $signal; done
# wait returns early when a trapped signal arrives; the client's status is the one of the wait that reaped it.
while :; do
  wait "$client"
  status=$?
  kill -0 "$client" 2>/dev/null || break
done
echo "$status" >${JSON.stringify(`${statusFile}.part`)} && mv ${JSON.stringify(`${statusFile}.part`)} ${JSON.stringify(statusFile)}
exit "$status"
`,
  )
  chmodSync(launcher, 0o755)
  const process = { pid: null, exitCode: null, signalCode: null }
  process.exited = new Promise((resolve) => {
    const timer = setInterval(() => {
      if (process.pid === null && existsSync(pidFile)) process.pid = Number(readFileSync(pidFile, 'utf8'))
      if (!existsSync(statusFile)) return
      clearInterval(timer)
      const status = Number(readFileSync(statusFile, 'utf8'))
      // bash reports a client ended by signal N as 128 + N
      if (status > 128 && SIGNAL_NAMES[status - 128]) process.signalCode = SIGNAL_NAMES[status - 128]
      else process.exitCode = status
      resolve({ code: process.exitCode, signal: process.signalCode, at: Date.now() })
    }, 25)
    timer.unref()
  })
  return { launcher, process }
}

/**
 * The folders of user `name` under the test root (made when missing; the same name gives the same folders) and the
 * environment of its processes on the test's X display.
 */
export function userFolders(name) {
  const home = join(root, `${name}-home`)
  const runtime = join(root, `${name}-run`)
  mkdirSync(home, { recursive: true })
  mkdirSync(runtime, { recursive: true })
  chmodSync(runtime, 0o700)
  const env = {
    ...xEnv,
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
  }
  return { home, runtime, env }
}

export class Client {
  constructor(name, { cwd, args = [], env = {} }) {
    this.name = name
    this.cwd = cwd
    this.args = args
    this.env = env
    this.lines = []
    this.lineTimes = []
  }

  /** The user's folders and the environment of its processes, without starting one. */
  async prepare() {
    const { home, runtime, env } = userFolders(this.name)
    this.home = home
    this.runtime = runtime
    // What a later start of the same user gets (it hands over to this one); see run().
    this.processEnv = { ...env, ...this.env }
  }

  /**
   * Starts a driver in the client's environment and folder, and a session in which the driver starts the client
   * with --automation; waits for the window and the loaded page.
   */
  async start() {
    await this.prepare()
    const { launcher, process } = clientLauncher(this.name)
    const port = await freePort()
    this.driver = start('WebKitWebDriver', [`--port=${port}`], { cwd: this.cwd, env: this.processEnv })
    let partial = ''
    this.driver.stdout.on('data', (d) => {
      partial += d
      const parts = partial.split('\n')
      partial = parts.pop()
      this.lines.push(...parts)
      this.lineTimes.push(...parts.map((text) => [text, Date.now()]))
    })
    const driverBase = `http://127.0.0.1:${port}`
    await waitFor('WebKitWebDriver to listen', () => driverReady(driverBase), 30000)
    this.session = await Session.create(driverBase, {
      'webkitgtk:browserOptions': { binary: launcher, args: ['--automation', ...this.args] },
      pageLoadStrategy: 'normal',
      timeouts: SESSION_TIMEOUTS,
    })
    this.process = process
    Object.defineProperty(process, 'stderrText', { get: () => this.driver.stderrText })
    await waitFor('the client process', () => process.pid !== null, 30000)
    this.windowId = await waitFor(
      'the main window',
      () => {
        const line = x('wmctrl', '-l').split('\n').find((l) => / Quillmere$/.test(l))
        return line && line.split(/\s+/)[0]
      },
      90000,
    )
    this.page = new Page(this.session, { screenOrigin: () => pageOrigin(this.page, this.windowId), x })
    await waitFor('the interface page', () => interfaceShown(this.page), 60000)
  }

  /** Runs the client's executable once more as the same user, to its end: {status, stdout, stderr}. */
  run(args, timeoutMs = 30000) {
    return new Promise((resolve) => {
      execFile(binary, args, { cwd: this.cwd, env: this.processEnv, timeout: timeoutMs }, (error, stdout, stderr) =>
        resolve({ status: error ? (error.code ?? error.signal) : 0, stdout, stderr }),
      )
    })
  }

  /** The lines printed after the renderer's decision, which a start prints first (Xvfb offers no OpenGL device). */
  startLines() {
    if (this.lines.length === 0) return []
    assert.match(this.lines[0], /^Hardware acceleration: never \(.+\)$/)
    return this.lines.slice(1)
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
  // Chooses a tray-menu entry (two entries of equal height) with the mouse; tries again when a right click opened
  // no menu (on a loaded machine the click can reach the icon before it takes input) or the menu stays open.
  async trayMenu(entryIndex) {
    for (let attempt = 1; ; attempt++) {
      await this.clickTray('3')
      let menu
      try {
        menu = await waitFor('the tray menu', () => this.menuWindow(), 5000)
      } catch (error) {
        if (attempt === 3) throw error
        continue
      }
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
  /** Records every shell event the page receives, beside the interface's own handler. */
  async recordEvents() {
    await this.page.evaluate(() => {
      window.__shellEvents = []
      const previous = window.__quillmereShellEvent
      window.__quillmereShellEvent = (name, payload) => {
        window.__shellEvents.push([name, JSON.parse(payload)])
        previous?.(name, payload)
      }
    })
  }
  events() {
    return this.page.evaluate(() => window.__shellEvents)
  }
  /** The recorded shell events, once there are at least `count` of them. */
  eventsAtLeast(count) {
    return waitFor(`${count} events`, async () => {
      const e = await this.events()
      return e.length >= count && e
    })
  }
  /** Invokes a shell command through the page's bridge; resolves to the parsed reply. */
  invoke(command) {
    return this.page.evaluate(
      async (c) => JSON.parse(await window.webkit.messageHandlers.quillmere.postMessage({ command: c, args: '{}' })),
      command,
    )
  }
  /** The page's uncaught errors and unhandled rejections, as the client printed them through its console hook. */
  pageErrors() {
    return pageErrorLines([...this.lines, ...this.process.stderrText.split('\n')])
  }
  /**
   * Sends `signal` to the client, or with `everyProcess` to every process of the client at once (the engine's too),
   * as a logout or a service manager does; resolves once the client has ended, which must be within 10 s.
   */
  async endWith(signal, { everyProcess = false } = {}) {
    for (const pid of everyProcess ? processTree(this.process.pid) : [this.process.pid]) process.kill(pid, signal)
    await waitFor(`the client to end on ${signal}`, () => !this.alive(), 10000)
  }
  /** Ends the client as a signal does (the driver would kill it), then its driver. */
  async close() {
    if (this.process?.pid && this.process.exitCode === null && this.process.signalCode === null) {
      for (const signal of ['SIGTERM', 'SIGKILL']) {
        try {
          process.kill(this.process.pid, signal)
        } catch {
          break
        }
        if (await Promise.race([this.process.exited, sleep(5000).then(() => null)])) break
      }
    }
    await this.session?.delete()
    if (this.driver) await stop(this.driver)
  }
}

// ---------------------------------------------------------------- run

async function cleanUp() {
  for (const child of started.reverse()) await stop(child)
  started.length = 0
  rmSync(root, { recursive: true, force: true })
}

/** Starts the X session, runs the scenarios in order (the first failure ends the run), cleans up and exits. */
export async function runWindowTest(scenarios) {
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.once(signal, () => {
      console.log(`# ${signal}: ending every started process`)
      void cleanUp().finally(() => process.exit(1))
    })
  }
  let exitCode = 0
  try {
    await startXSession()
    for (const scenario of scenarios) await scenario()
  } catch (error) {
    exitCode = 1
    if (failed === 0) console.log(`not ok - setting up the session\n  ${String(error?.stack ?? error)}`)
    for (const child of started) {
      if (child.stderrText) console.log(`# stderr of ${child.spawnfile}:\n${child.stderrText.split('\n').slice(-30).join('\n')}`)
    }
  } finally {
    await cleanUp()
  }
  console.log(`${passed} passed, ${failed} failed`)
  process.exit(exitCode || (failed ? 1 : 0))
}
