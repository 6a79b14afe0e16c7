// Real-window test: the access token never reaches a log. The download address carries the token in its query;
// the web engine repeats addresses in console messages (a fetch refused by CORS, a load refused by the page's
// policy), which the shell prints, and the shell prints the address of a failed download. After failed images,
// failed preview-style fetches and a failed download, neither the client's standard output and error nor the
// stand-in service's output holds the token, while the failures themselves are reported with the token
// redacted. (See session.mjs for the set-up.)
//
//   node token_log_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import http from 'node:http'
import { join } from 'node:path'
import { Client, check, configuredFolder, freePort, root, runWindowTest, sleep, start, waitFor } from './session.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: token_log_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const PASSWORD = 'pw'

/** Starts the stand-in service over a small tree; resolves to the process and its base address. */
async function startService() {
  const tree = join(root, 'tree')
  mkdirSync(tree, { recursive: true })
  writeFileSync(join(tree, 'present.txt'), 'here\n')
  const stateDir = join(root, 'service-state')
  mkdirSync(stateDir)
  const service = start(devservice, ['--root', tree, '--port', '0', '--password', PASSWORD, '--state-dir', stateDir])
  service.stdoutText = ''
  service.stdout.on('data', (d) => {
    service.stdoutText += d
  })
  const baseUrl = await waitFor(
    'the stand-in service to listen',
    () => /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(service.stdoutText)?.[1],
    30000,
  )
  return { service, baseUrl, tree }
}

async function login(baseUrl) {
  const reply = await fetch(`${baseUrl}/api/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'root', password: PASSWORD }),
  })
  assert.equal(reply.status, 200, await reply.clone().text())
  const { access_token: token } = await reply.json()
  assert.ok(typeof token === 'string' && token.length >= 16, 'a token from /api/login')
  return token
}

/** The download address as the interface builds it (percent-encoded path, the token in the query). */
function downloadUrl(baseUrl, path, token, stamp) {
  return `${baseUrl}/api/download/${encodeURIComponent(path)}?Authorization=${encodeURIComponent(token)}${stamp ? `&t=${Date.now()}` : ''}`
}

/** A server on loopback that answers every request with a plain 502 page and no CORS headers (a failing proxy). */
async function startBareServer() {
  const server = http.createServer((request, reply) => {
    reply.writeHead(502, { 'Content-Type': 'text/html' })
    reply.end('<h1>Bad Gateway</h1>')
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return server
}

async function tokenStaysOutOfLogs() {
  const { service, baseUrl, tree } = await startService()
  const token = await login(baseUrl)
  const bare = await startBareServer()
  const bareUrl = `http://127.0.0.1:${bare.address().port}`
  const client = new Client('token-log', { cwd: configuredFolder('token-log', []) })
  await client.start()
  const { page } = client
  const closedPort = await freePort()
  const logs = () => ({
    'client stdout': client.lines.join('\n'),
    'client stderr': client.process.stderrText,
    'service stdout': service.stdoutText,
    'service stderr': service.stderrText,
  })
  try {
    await page.evaluate(
      (entries) => {
        for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value)
      },
      {
        apiBaseUrl: baseUrl,
        access_token: token,
        [`agreement_accepted_${baseUrl}`]: 'true',
        locale: 'en',
        scan_config: JSON.stringify({ startPort: 1, endPort: 1, timeout: 3000 }),
      },
    )
    await page.reload({ waitUntil: 'load', timeout: 120000 })

    await check('a failed image, a failed preview-style fetch and a failed download are reported', async () => {
      const imageFailures = await page.evaluate(
        (sources) =>
          Promise.all(
            sources.map(
              (src) =>
                new Promise((resolve) => {
                  const img = document.createElement('img')
                  img.onload = () => resolve(`loaded ${src}`)
                  img.onerror = () => resolve('failed')
                  img.src = src
                  document.body.append(img)
                }),
            ),
          ),
        [downloadUrl(baseUrl, join(tree, 'missing.png'), token, true), downloadUrl(`http://127.0.0.1:${closedPort}`, '/a.png', token, true)],
      )
      assert.deepEqual(imageFailures, ['failed', 'failed'])

      // The preview fetches the address itself, with the token in the query and in the header.
      const fetchOutcomes = await page.evaluate(
        (addresses, header) =>
          Promise.all(
            addresses.map((address) =>
              fetch(address, { headers: { Authorization: header } }).then(
                (reply) => String(reply.status),
                (error) => error.name,
              ),
            ),
          ),
        [
          downloadUrl(baseUrl, join(tree, 'missing.txt'), token, true),
          downloadUrl(`http://127.0.0.1:${closedPort}`, '/a.txt', token, true),
          downloadUrl(bareUrl, '/a.txt', token, true),
        ],
        token,
      )
      assert.deepEqual(fetchOutcomes, ['404', 'TypeError', 'TypeError'])

      // A download opens the address as a new browsing target, as the interface does.
      await page.evaluate((address) => window.open(address, '_blank'), downloadUrl(baseUrl, join(tree, 'missing.bin'), token, false))
      const failedDownload = await waitFor('the failed download line', () =>
        client.lines.find((line) => line.startsWith('Download failed: ')),
      )
      assert.match(failedDownload, /\/api\/download\/\S*missing\.bin\?Authorization=\[redacted\]/)
      // The engine's console message about the fetch that CORS refused, as the shell prints it.
      await waitFor('the console message of the refused fetch', () =>
        client.process.stderrText
          .split('\n')
          .find((line) => line.startsWith(`js: Access to fetch at '${bareUrl}/api/download/%2Fa.txt?Authorization=[redacted]&t=`)),
      )
    })

    await check('neither the client nor the service logged the token', async () => {
      await sleep(1000) // late lines of the engine
      for (const [name, text] of Object.entries(logs())) {
        assert.ok(!text.includes(token), `${name} holds the token:\n${text}`)
        assert.ok(!text.includes(encodeURIComponent(token)), `${name} holds the encoded token`)
      }
    })
  } catch (error) {
    for (const [name, text] of Object.entries(logs())) console.log(`# ${name}:\n${text.replaceAll(token, '<TOKEN>')}`)
    throw error
  } finally {
    await client.close()
    bare.close()
  }
}

await runWindowTest([tokenStaysOutOfLogs])
