// Real-window test of the client's profile (see session.mjs for the set-up):
// - a preference the page writes just before a SIGTERM (SIGINT, SIGHUP), sent to every process of the client as a
//   logout or a service manager sends it, is in its local storage at the next start;
// - a service reply, here a preview's bytes fetched from a download address whose query carries the token, never
//   lands on disk under the user's folders, however cacheable the service says it is;
// - the local storage the Qt client left (a fixture profile it wrote) is carried over on the first start, every
//   pair of it, with one line printed, and only once.
//
//   node profile_test.mjs <path-to-quillmere> <qt-profile-fixture>

import assert from 'node:assert/strict'
import { cpSync, existsSync, readdirSync, readFileSync, statSync } from 'node:fs'
import http from 'node:http'
import { join } from 'node:path'
import { Client, check, configuredFolder, runWindowTest, sleep, waitFor } from './session.mjs'

const qtProfile = process.argv[3]
if (!qtProfile) {
  console.error('usage: profile_test.mjs <path-to-quillmere> <qt-profile-fixture>')
  process.exit(2)
}

const CARRY_OVER_LINE = /^Profile carry-over:/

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

/** The client's output lines, standard output and error, that report the carry-over. */
const carryOverLines = (client) =>
  [...client.lines, ...client.process.stderrText.split('\n')].filter((line) => CARRY_OVER_LINE.test(line))

const localStorageEntries = (page) =>
  page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])))

async function preferenceSurvivesSignals() {
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    await check(`a preference written just before ${signal} to every process is there at the next start`, async () => {
      const name = `signal-${signal}`
      const cwd = configuredFolder(name, [])
      const first = new Client(name, { cwd })
      await first.start()
      const stamp = `written ${Date.now()} before ${signal}`
      try {
        await first.page.evaluate((value) => localStorage.setItem('quillmere.signal-test', value), stamp)
        await first.endWith(signal, { everyProcess: true })
      } finally {
        await first.close()
      }
      // The same user folders.
      const second = new Client(name, { cwd })
      await second.start()
      try {
        assert.equal(await second.page.evaluate(() => localStorage.getItem('quillmere.signal-test')), stamp)
      } finally {
        await second.close()
      }
    })
  }
}

async function previewBytesNeverOnDisk() {
  await check('a preview fetched with the token leaves neither bytes nor token on disk', async () => {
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
    const client = new Client('no-disk-cache', { cwd: configuredFolder('no-disk-cache', []) })
    try {
      await client.start()
      const { page } = client
      const fetched = await page.evaluate(
        (url) =>
          fetch(url).then(
            (r) => r.text(),
            (e) => String(e),
          ),
        address,
      )
      assert.equal(fetched, content)
      // The same as an image and a video element would load it.
      await page.evaluate(
        (url) =>
          new Promise((done) => {
            const video = document.createElement('video')
            video.onerror = video.onloadeddata = () => done(true)
            video.src = url
            document.body.append(video)
          }),
        address,
      )
      // The engine's disk cache writes a record a moment after the reply; this is long enough for it to show.
      await sleep(3000)
      await client.endWith('SIGTERM')
      // The runtime folder (memory, not disk) is outside the home folder, which holds the data, configuration and
      // cache folders.
      assert.deepEqual(filesHolding(client.home, [token, content]), [], 'nothing of the reply under the user folders')
    } finally {
      await client.close()
      server.close()
    }
  })
}

async function qtProfileCarriedOver() {
  await check("the Qt client's local storage is carried over once, every pair of it", async () => {
    const expected = JSON.parse(readFileSync(join(qtProfile, 'expected.json'), 'utf8'))
    const cwd = configuredFolder('carry-over', [])
    const first = new Client('carry-over', { cwd })
    await first.prepare()
    const data = first.processEnv.XDG_DATA_HOME
    cpSync(join(qtProfile, 'leveldb'), join(data, 'quillmere/QtWebEngine/quillmere/Local Storage/leveldb'), {
      recursive: true,
    })
    try {
      await first.start()
      assert.deepEqual(await localStorageEntries(first.page), expected)
      await waitFor('the carry-over marker', () => existsSync(join(data, 'quillmere/carried-over')))
      const lines = carryOverLines(first)
      assert.equal(lines.length, 1, lines.join('\n'))
      assert.match(lines[0], new RegExp(`^Profile carry-over: ${Object.keys(expected).length} entries `))
      // A preference changed in the new client is not overwritten by the old one at the next start.
      await first.page.evaluate(() => {
        localStorage.setItem('theme', 'light')
        localStorage.removeItem('locale')
      })
      await first.endWith('SIGTERM')
    } finally {
      await first.close()
    }
    const second = new Client('carry-over', { cwd })
    try {
      await second.start()
      const again = await localStorageEntries(second.page)
      assert.equal(again.theme, 'light')
      assert.equal(again.locale, undefined)
      assert.deepEqual(carryOverLines(second), [])
    } finally {
      await second.close()
    }
  })
}

await runWindowTest([preferenceSurvivesSignals, previewBytesNeverOnDisk, qtProfileCarriedOver])
