// Only a start with --automation accepts a WebDriver session. Each client here is started by the test itself (not
// by the driver, which would add --automation) with WebKit's inspector server on a port of its own, and
// WebKitWebDriver is attached to that port with --target: the client started with --automation gives a session,
// which shows the check can tell; the one started without gives none.
//
//   node automation_test.mjs <path-to-quillmere>

import assert from 'node:assert/strict'
import { driverReady, Session } from './webdriver.mjs'
import { binary, check, freePort, runWindowTest, start, stop, userFolders, waitFor, x, xEnv } from './session.mjs'

/** A client of a user of its own, started with `args` and the inspector server on a free port. */
async function startBare(name, args) {
  const { home, env } = userFolders(name)
  const inspectorPort = await freePort()
  const client = start(binary, ['--service', 'http://127.0.0.1:1', ...args], {
    cwd: home,
    env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
  })
  let output = ''
  client.stdout.on('data', (d) => {
    output += d
  })
  await waitFor('the client to print its renderer line', () => (output + client.stderrText).includes('Hardware acceleration'), 60000)
  await waitFor('the main window', () => x('wmctrl', '-l').split('\n').some((l) => / Quillmere$/.test(l)), 60000)
  return { client, inspectorPort }
}

/** A session through a driver attached to the client's inspector port: the session, or the reason there is none. */
async function sessionOn(inspectorPort) {
  const port = await freePort()
  const driver = start('WebKitWebDriver', [`--port=${port}`, `--target=127.0.0.1:${inspectorPort}`], { env: xEnv })
  const base = `http://127.0.0.1:${port}`
  try {
    await waitFor('the driver', () => driverReady(base), 20000)
    const attempt = Session.create(base, { 'webkitgtk:browserOptions': { binary } })
    const limit = new Promise((resolve) => setTimeout(() => resolve({ refused: 'no answer within 20 s' }), 20000))
    return await Promise.race([attempt.then((session) => ({ session }), (error) => ({ refused: error.message })), limit])
  } finally {
    await stop(driver)
  }
}

async function automationOnlyOnRequest() {
  await check('a client started with --automation accepts a session through its inspector port', async () => {
    const { client, inspectorPort } = await startBare('with-automation', ['--automation'])
    try {
      const { session, refused } = await sessionOn(inspectorPort)
      assert.ok(session, `a session (refused: ${refused})`)
    } finally {
      await stop(client)
    }
  })

  await check('a client started without --automation accepts none', async () => {
    const { client, inspectorPort } = await startBare('without-automation', [])
    try {
      const { session, refused } = await sessionOn(inspectorPort)
      assert.equal(session, undefined, 'no session')
      console.log(`# without --automation: ${refused}`)
    } finally {
      await stop(client)
    }
  })
}

await runWindowTest([automationOnlyOnRequest])
