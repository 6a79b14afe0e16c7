// The file-name view's key press to rows painted in the real shell, against a bare table page served by the same
// scheme in the same shell. Both are measured in the page: from the key's `keydown` event to the first frame
// painted after the reply changed the rows (a requestAnimationFrame callback, then a message posted from it, which
// runs after that frame's paint). The shell runs under an X server of its own, against the stand-in service with a
// synthetic index.
//
// The shell is driven through WebKitWebDriver (`--automation`); the measurement lives in the page, so the driver's
// own round trips do not count.
//
// usage: node real_shell.mjs <quillmere> [--entries N] [--queries N] [--blocks N]
//   --blocks: the words are typed in that many blocks, each in the view and on the bare table one after the
//   other, so that a change of the machine's load meets both alike (default 2).
import { spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import net from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { driverReady, Page, Session } from '../../shell/tests/window/webdriver.mjs'
import { startService } from '../../ui/e2e/support/service.mjs'
import { bareTable, instrument, load, ms, percentile } from './pageProbes.mjs'

const binary = process.argv[2]
if (!binary || binary.startsWith('--')) {
  console.error('usage: real_shell.mjs <path-to-quillmere> [--entries N] [--queries N] [--blocks N]')
  process.exit(2)
}
const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`)
  return at > 0 ? process.argv[at + 1] : fallback
}
const ENTRIES = Number(option('entries', 1000000))
const QUERIES = Number(option('queries', 50))
const BLOCKS = Number(option('blocks', 2))
const PAGE_SIZE = 100
const ORIGIN = 'quillmere://app'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

const root = mkdtempSync(join(tmpdir(), 'quillmere-real-shell-'))
const children = []

function startChild(command, args, options) {
  const child = spawn(command, args, { detached: true, stdio: ['ignore', 'pipe', 'pipe'], ...options })
  child.output = ''
  child.stdout.on('data', (d) => (child.output += d))
  child.stderr.on('data', (d) => (child.output += d))
  children.push(child)
  return child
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

async function until(label, probe, timeoutMs = 60000) {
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

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    detached: true,
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  })
  children.push(xvfb)
  let text = ''
  xvfb.stdio[3].on('data', (d) => (text += d))
  await until('Xvfb to report its display', () => text.includes('\n'), 30000)
  return `:${text.trim()}`
}

/** The user's folders for one shell, and its environment. */
function userEnvironment(display) {
  const home = join(root, 'home')
  const runtime = join(home, 'run')
  mkdirSync(runtime, { recursive: true, mode: 0o700 })
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
  }
  delete env.DBUS_SESSION_BUS_ADDRESS
  delete env.WAYLAND_DISPLAY
  return env
}

// ---------------------------------------------------------------- the shell
// evaluate(fn, ...args) (a page function, its promise awaited, its result as JSON), press(key), navigate(url)
// (resolves once the page has loaded) and close().

async function webDriverShell(env, args) {
  const port = await freePort()
  const driver = startChild('WebKitWebDriver', [`--port=${port}`], { env })
  const base = `http://127.0.0.1:${port}`
  await until('WebKitWebDriver', () => driverReady(base), 30000)
  const session = await Session.create(base, { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } })
  // No right-button clicks here, which are all the page object needs the X server for.
  const page = new Page(session, { screenOrigin: null, x: null })
  return {
    name: 'WebKitGTK (WebKitWebDriver)',
    evaluate: (fn, ...values) => page.evaluate(fn, ...values),
    press: (key) => page.keyboard.press(key),
    navigate: (url) => session.call('POST', '/url', { url }),
    async close() {
      await session.delete()
      stop(driver)
    },
  }
}

function stop(child) {
  try {
    process.kill(-child.pid, 'SIGKILL')
  } catch {
    // already gone
  }
}

// ---------------------------------------------------------------- in the page
// Each function here is sent to the page by itself, so none calls another.

/** Empties `selector`'s input as typing would (an input event), focuses it, and waits until nothing is busy. */
function clearInput(selector) {
  const input = document.querySelector(selector)
  input.value = ''
  input.dispatchEvent(new Event('input', { bubbles: true }))
  input.focus()
  return true
}

/**
 * The state of the page after the key press that `before` counted up to; `paint` is the first frame painted with
 * changed rows or total once the reply had been read (a change before it, such as a loading state, is not the
 * rows).
 */
function afterKey(before) {
  const fetch = window.__fetches.at(-1)
  return {
    keys: window.__keys.length,
    key: window.__keys.at(-1),
    paint: window.__paints.slice(before.paints).find((at) => at >= fetch?.read),
    early: window.__paints.slice(before.paints).filter((at) => !(at >= fetch?.read)).length,
    fetch,
  }
}

/** What the page has recorded so far, and whether a search is loading. */
function counts() {
  return {
    paints: window.__paints.length,
    fetches: window.__fetches.length,
    keys: window.__keys.length,
    busy: !!document.querySelector('.result-table[aria-busy="true"]'),
  }
}

// ---------------------------------------------------------------- the run

/** Waits until no search is loading and nothing has been painted for `quietMs`. */
async function settle(shell, quietMs) {
  let last = -1
  for (;;) {
    const state = await shell.evaluate(counts)
    if (!state.busy && state.paints === last) return
    last = state.paints
    await sleep(quietMs)
  }
}

/** Types each word one key at a time into `selector`, waiting for each reply; the samples of painted keys. */
async function keyToPaint(shell, selector, words, firstIndex) {
  const samples = []
  let index = firstIndex
  for (const word of words) {
    await shell.evaluate(clearInput, selector)
    await settle(shell, 150)
    for (const char of word) {
      index++
      const before = await shell.evaluate(counts)
      await shell.press(char)
      await until('the search request', async () => (await shell.evaluate(counts)).fetches > before.fetches, 30000)
      await settle(shell, 200)
      const after = await shell.evaluate(afterKey, before)
      if (after.keys === before.keys || after.paint === undefined) continue // nothing changed on screen
      samples.push({
        index,
        latency: after.paint - after.key,
        request: after.fetch.read - after.fetch.sent,
        early: after.early,
      })
    }
  }
  return samples
}

async function pickNameWords(service, token, count) {
  const res = await fetch(`${service.url}/api/search`, {
    method: 'POST',
    headers: { Authorization: token, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      search_content: 'a', mode: 'wildcard', case_sensitive: false, search_by: 'name', sort_by: 'name',
      sort_asc: true, content_plugin: [''], kind: 0, start: 0, end: 4999,
    }),
  })
  const words = new Set()
  for (const row of (await res.json()).data) {
    for (const word of row.name.toLowerCase().split(/[^a-z]+/)) if (word.length >= 5 && word.length <= 8) words.add(word)
  }
  const all = [...words]
  const step = Math.max(1, Math.floor(all.length / count))
  return all.filter((_, i) => i % step === 0).slice(0, count)
}

let status = 0
let shell
let service
try {
  const display = await startXvfb()
  service = await startService({ args: ['--synthetic', String(ENTRIES)] })
  const token = await service.login()
  const words = await pickNameWords(service, token, QUERIES)
  const env = userEnvironment(display)
  shell = await webDriverShell(env, ['--service', service.url])
  console.log(`search-ui in the real shell, ${shell.name}: file-name view, ${ENTRIES} synthetic entries, ` +
    `${words.length} words in ${BLOCKS} blocks, page size ${PAGE_SIZE} (load average ${load()})`)

  const openView = async () => {
    await shell.navigate(`${ORIGIN}/login`)
    await shell.evaluate(
      (entries) => {
        localStorage.clear()
        for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value)
        return true
      },
      {
        apiBaseUrl: service.url,
        access_token: token,
        [`agreement_accepted_${service.url}`]: 'true',
        locale: 'en',
        scan_config: JSON.stringify({ startPort: 1, endPort: 1, timeout: 3000 }),
        pageSizePref: String(PAGE_SIZE),
        loadIcons: 'false',
      },
    )
    await shell.navigate(`${ORIGIN}/search`)
    await until('the search input', () => shell.evaluate(() => !!document.querySelector('.search-input input')))
    await shell.evaluate(instrument, '/api/search')
  }
  // A file of the interface served by the scheme (a style sheet, shown as text), turned into the bare table.
  const openBare = async (template) => {
    await shell.navigate(`${ORIGIN}/search`)
    const sheet = await until('a style sheet of the interface', () =>
      shell.evaluate(() => document.querySelector('link[rel="stylesheet"]')?.href),
    )
    await shell.navigate(sheet)
    // The driver may answer before the new document has replaced the interface's.
    await until('the style sheet as the page', () =>
      shell.evaluate((url) => location.href === url && document.readyState === 'complete', sheet),
    )
    await shell.evaluate(bareTable, {
      url: `${service.url}/api/search`,
      token,
      template,
      columns: ['name', 'server_name', 'ext', 'full_path', 'size', 'modified'],
    })
    await shell.evaluate(instrument, '/api/search')
  }

  // The bare table sends the view's own request body, so the view's first block goes first; later blocks take
  // turns, so that neither side always meets the service's and the engine's caches warm.
  const view = []
  const bare = []
  let template
  const perBlock = Math.ceil(words.length / BLOCKS)
  for (let block = 0; block < BLOCKS; block++) {
    const blockWords = words.slice(block * perBlock, (block + 1) * perBlock)
    const firstIndex = block * 1000
    const runView = async () => {
      await openView()
      view.push(...(await keyToPaint(shell, '.search-input input', blockWords, firstIndex)))
      template ??= JSON.parse(await shell.evaluate(() => window.__fetches.at(-1).body))
    }
    const runBare = async () => {
      await openBare(template)
      bare.push(...(await keyToPaint(shell, '#bare-input', blockWords, firstIndex)))
    }
    for (const run of block % 2 === 0 ? [runView, runBare] : [runBare, runView]) await run()
  }

  // Compared key press by key press: a reply that leaves the view's rows as they were paints nothing there,
  // while the bare table writes every reply again, so only the key presses that painted in both count.
  const paired = new Set(view.map((s) => s.index).filter((i) => bare.some((s) => s.index === i)))
  const of = (samples, key) => samples.filter((s) => paired.has(s.index)).map((s) => s[key])
  const v = { latency: of(view, 'latency'), request: of(view, 'request') }
  const b = { latency: of(bare, 'latency'), request: of(bare, 'request') }
  const ratio = percentile(v.latency, 50) / percentile(b.latency, 50)
  const early = (samples) => samples.filter((s) => paired.has(s.index) && s.early > 0).length
  console.log(`file-name view: key press to rows painted (${paired.size} key presses painted in both; a frame ` +
    `changed before the reply for ${early(view)} of them in the view, ${early(bare)} on the bare table)`)
  console.log(`  view         p50 ${ms(percentile(v.latency, 50))}  p95 ${ms(percentile(v.latency, 95))}  ` +
    `(request as the page sees it p50 ${ms(percentile(v.request, 50))})`)
  console.log(`  bare table   p50 ${ms(percentile(b.latency, 50))}  p95 ${ms(percentile(b.latency, 95))}  ` +
    `(request p50 ${ms(percentile(b.request, 50))})`)
  console.log(`  view / bare  p50 ${ratio.toFixed(2)} (goal <= 1.15: ${ratio <= 1.15 ? 'met' : 'NOT met'})  ` +
    `p95 ${(percentile(v.latency, 95) / percentile(b.latency, 95)).toFixed(2)}  (load average ${load()})`)
} catch (error) {
  console.error(`real-shell benchmark failed: ${error.stack ?? error}`)
  for (const child of children) if (child.output) console.error(`# output of ${child.spawnfile}:\n${child.output.slice(-3000)}`)
  status = 1
} finally {
  await shell?.close().catch(() => {})
  await service?.stop().catch(() => {})
  for (const child of children.reverse()) stop(child)
  rmSync(root, { recursive: true, force: true })
}
process.exit(status)
