// The client's profile in a real session (Xvfb, WebKitWebDriver starting the client with --automation):
// - a preference the page writes just before a SIGTERM (SIGINT, SIGHUP), sent to every process of the client as a
//   logout or a service manager sends it, is in its local storage at the next start;
// - a service reply, here a preview's bytes fetched from a download address whose query carries the token, never
//   lands on disk under the user's folders, however cacheable the service says it is.
//
// - the local storage the Qt client left (a fixture profile it wrote) is carried over on the first start, every
//   pair of it, with one line printed, and only once.
//
//   node profile_test.mjs <path-to-quillmere> <qt-profile-fixture>

import assert from 'node:assert/strict'
import { cpSync, existsSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs'
import http from 'node:http'
import { join } from 'node:path'
import { Driver, isAlive, newUser, processTree, sleep, startDisplay, waitFor } from './webdriver.mjs'

const [binary, qtProfile] = process.argv.slice(2)
if (!qtProfile) {
  console.error('usage: profile_test.mjs <path-to-quillmere> <qt-profile-fixture>')
  process.exit(2)
}

/** Every file under `folder` whose bytes hold one of `needles`, as "file: needle". */
function filesHolding(folder, needles) {
  const found = []
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name)
      if (entry.isDirectory()) walk(path)
      else if (entry.isFile() && statSync(path).size > 0) {
        const bytes = readFileSync(path)
        for (const needle of needles) if (bytes.includes(needle)) found.push(`${path}: ${needle}`)
      }
    }
  }
  walk(folder)
  return found
}

async function preferenceSurvivesSignal(display, signal) {
  const user = newUser(`signal-${signal}`)
  const driver = await Driver.start({
    ...process.env,
    ...user.env,
    DISPLAY: display,
  })
  try {
    const first = await driver.session(binary)
    const stamp = `written ${Date.now()} before ${signal}`
    await first.exec('localStorage.setItem("quillmere.signal-test", arguments[0])', stamp)
    // As a logout or a service manager does: the signal goes to every process of the client at once.
    for (const pid of processTree(first.pid)) process.kill(pid, signal)
    await waitFor(`the client to end on ${signal}`, () => !isAlive(first.pid), 10000)
    await first.close()

    const second = await driver.session(binary)
    assert.equal(await second.exec('return localStorage.getItem("quillmere.signal-test")'), stamp, signal)
    await second.close()
  } finally {
    driver.stop()
    rmSync(user.home, { recursive: true, force: true })
  }
  console.log(`ok - a preference written just before ${signal} is there at the next start`)
}

async function previewBytesNeverOnDisk(display) {
  const token = `tok${Date.now()}SECRETSECRET`
  const content = `preview bytes ${Math.random().toString(36).slice(2)} of a document`
  const server = http.createServer((request, reply) => {
    // As cacheable as a server can make it: a disk cache would keep it.
    reply.writeHead(200, {
      'Content-Type': 'text/plain',
      'Access-Control-Allow-Origin': 'quillmere://app',
      'Cache-Control': 'public, max-age=86400',
      'Last-Modified': new Date(0).toUTCString(),
    })
    reply.end(content)
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const address = `http://127.0.0.1:${server.address().port}/api/download/a.txt?Authorization=${token}`
  const user = newUser('no-disk-cache')
  const driver = await Driver.start({
    ...process.env,
    ...user.env,
    DISPLAY: display,
  })
  try {
    const session = await driver.session(binary)
    const fetched = await session.execAsync(
      'const done = arguments[arguments.length - 1]; fetch(arguments[0]).then((r) => r.text()).then(done, (e) => done(String(e)))',
      address,
    )
    assert.equal(fetched, content)
    // The same as an image and a video element would load it.
    await session.execAsync(
      'const done = arguments[arguments.length - 1]; const v = document.createElement("video"); v.onerror = v.onloadeddata = () => done(1); v.src = arguments[0]; document.body.append(v)',
      address,
    )
    // The engine's disk cache writes a record a moment after the reply; this is long enough for it to show.
    await sleep(3000)
    process.kill(session.pid, 'SIGTERM')
    await waitFor('the client to end', () => !isAlive(session.pid), 10000)
    await session.close()
    const onDisk = filesHolding(user.home, [token, content]).filter((line) => !line.startsWith(user.runtime))
    assert.deepEqual(onDisk, [], 'nothing of the reply under the user folders')
  } finally {
    driver.stop()
    server.close()
    rmSync(user.home, { recursive: true, force: true })
  }
  console.log('ok - a preview fetched with the token leaves neither bytes nor token on disk')
}

async function qtProfileCarriedOver(display) {
  const expected = JSON.parse(readFileSync(join(qtProfile, 'expected.json'), 'utf8'))
  const user = newUser('carry-over')
  const data = user.env.XDG_DATA_HOME
  cpSync(join(qtProfile, 'leveldb'), join(data, 'quillmere/QtWebEngine/quillmere/Local Storage/leveldb'), {
    recursive: true,
  })
  const storage = 'return Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)]))'
  const driver = await Driver.start({
    ...process.env,
    ...user.env,
    DISPLAY: display,
  })
  try {
    const first = await driver.session(binary)
    assert.deepEqual(await first.exec(storage), expected)
    const marker = join(data, 'quillmere/carried-over')
    await waitFor('the carry-over marker', () => existsSync(marker))
    const lines = driver.output.split('\n').filter((line) => line.startsWith('Profile carry-over:'))
    assert.deepEqual(lines.length, 1, lines.join('\n'))
    assert.match(lines[0], new RegExp(`^Profile carry-over: ${Object.keys(expected).length} entries `))
    // A preference changed in the new client is not overwritten by the old one at the next start.
    await first.exec('localStorage.setItem("theme", "light"); localStorage.removeItem("locale")')
    process.kill(first.pid, 'SIGTERM')
    await waitFor('the client to end', () => !isAlive(first.pid), 10000)
    await first.close()

    const second = await driver.session(binary)
    const again = await second.exec(storage)
    assert.equal(again.theme, 'light')
    assert.equal(again.locale, undefined)
    assert.equal(driver.output.split('\n').filter((line) => line.startsWith('Profile carry-over:')).length, 1)
    await second.close()
  } finally {
    driver.stop()
    rmSync(user.home, { recursive: true, force: true })
  }
  console.log("ok - the Qt client's local storage is carried over once, every pair of it")
}

const { xvfb, display } = await startDisplay()
try {
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) await preferenceSurvivesSignal(display, signal)
  await previewBytesNeverOnDisk(display)
  await qtProfileCarriedOver(display)
} finally {
  xvfb.kill()
}
