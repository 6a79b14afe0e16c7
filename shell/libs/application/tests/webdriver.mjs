// What the application's tests need of a real client: an X display, WebKitWebDriver starting the client with
// --automation, a few W3C WebDriver calls over fetch, and the client's process to send signals to.
import { spawn } from 'node:child_process'
import { mkdtempSync, mkdirSync, readdirSync, readFileSync } from 'node:fs'
import net from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

export async function waitFor(what, probe, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs
  for (;;) {
    const value = await probe()
    if (value) return value
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
    await sleep(50)
  }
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

/** A private X server (Xvfb on a display it picks) and a user whose folders are all new and empty. */
export async function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  })
  const display = await new Promise((resolve, reject) => {
    let text = ''
    xvfb.stdout.on('data', (d) => {
      text += d
      if (text.includes('\n')) resolve(`:${text.trim()}`)
    })
    xvfb.on('exit', () => reject(new Error('Xvfb ended')))
  })
  return { xvfb, display }
}

export function newUser(name) {
  const home = mkdtempSync(join(tmpdir(), `quillmere-${name}-`))
  const runtime = join(home, 'runtime')
  mkdirSync(runtime, { mode: 0o700 })
  return {
    home,
    runtime,
    env: {
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_RUNTIME_DIR: runtime,
    },
  }
}

async function call(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  })
  const reply = JSON.parse(await response.text())
  if (!response.ok || reply?.value?.error)
    throw new Error(`${method} ${path}: ${reply?.value?.error}: ${reply?.value?.message}`)
  return reply.value
}

/** The processes whose parent is `pid`, from /proc. */
function childrenOf(pid) {
  const children = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      if (Number(fields[1]) === pid) children.push(Number(entry))
    } catch {
      // gone meanwhile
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

export const isAlive = (pid) => {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z'
  } catch {
    return false
  }
}

/** WebKitWebDriver for one user on a display; each session starts the client with --automation. */
export class Driver {
  static async start(env) {
    const port = await freePort()
    const driver = new Driver()
    driver.env = env
    driver.output = ''
    driver.process = spawn('WebKitWebDriver', [`--port=${port}`], {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    })
    driver.process.stdout.on('data', (d) => (driver.output += d))
    driver.process.stderr.on('data', (d) => (driver.output += d))
    driver.base = `http://127.0.0.1:${port}`
    await waitFor('WebKitWebDriver', () =>
      fetch(`${driver.base}/status`).then(
        (r) => r.ok,
        () => false,
      ),
    )
    return driver
  }

  /** A session on a new client; resolves once the interface's page has loaded. */
  async session(binary, args = []) {
    const before = new Set(childrenOf(this.process.pid))
    const value = await call(this.base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': {
            binary,
            args: ['--automation', ...args],
          },
        },
      },
    })
    const session = new Session(`${this.base}/session/${value.sessionId}`)
    session.pid = childrenOf(this.process.pid).find((pid) => !before.has(pid))
    await waitFor('the interface to load', () =>
      session.exec('return location.origin === "quillmere://app" && document.readyState === "complete"'),
    )
    return session
  }

  stop() {
    this.process.kill('SIGTERM')
  }
}

export class Session {
  constructor(base) {
    this.base = base
  }
  exec(script, ...args) {
    return call(this.base, 'POST', '/execute/sync', { script, args })
  }
  execAsync(script, ...args) {
    return call(this.base, 'POST', '/execute/async', { script, args })
  }
  close() {
    return call(this.base, 'DELETE', '').catch(() => {})
  }
}
