// Real-window test: the access token never reaches a log. The download address carries the token in its query;
// the page repeats addresses in console messages (a failed preview names the address it fetched), which the shell
// prints through its console hook, and the shell prints the address of a failed download. After failed images,
// failed preview-style fetches and a failed download, neither the client's standard output and error nor the
// stand-in service's output holds the token, while the failures themselves are reported with the token
// redacted. (See session.mjs for the set-up.)
//
//   node token_log_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import http from 'node:http'
import { join } from 'node:path'
import {
  Client,
  check,
  configuredFolder,
  freePort,
  login,
  openFromClick,
  openLoggedIn,
  runWindowTest,
  sleep,
  startService,
  waitFor,
} from './session.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: token_log_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const PASSWORD = 'pw'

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
  const { service, baseUrl, tree } = await startService(devservice, { 'present.txt': 'here\n' }, PASSWORD)
  const token = await login(baseUrl, PASSWORD)
  assert.ok(token.length >= 16, 'a token long enough not to turn up in a log by chance')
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
    await openLoggedIn(page, baseUrl, token)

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
      // A page message that names a failed address, as the interface's own failure reports do.
      const refused = downloadUrl(bareUrl, '/a.txt', token, true)
      await page.evaluate((address) => console.error(`Failed to fetch ${address}: TypeError`), refused)

      // A download opens the address as a new browsing target, as the interface does.
      await openFromClick(page, downloadUrl(baseUrl, join(tree, 'missing.bin'), token, false))
      const failedDownload = await waitFor('the failed download line', () =>
        client.lines.find((line) => line.startsWith('Download failed: ')),
      )
      assert.match(failedDownload, /\/api\/download\/\S*missing\.bin\?Authorization=\[redacted\]/)
      // The page's console message, as the shell prints it.
      await waitFor('the console message of the failed fetch', () =>
        [...client.lines, ...client.process.stderrText.split('\n')].find((line) =>
          line.includes(`Failed to fetch ${bareUrl}/api/download/%2Fa.txt?Authorization=[redacted]&t=`),
        ),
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
