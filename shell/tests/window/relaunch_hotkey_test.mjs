// The whole loop in the real shell, as `make run` sets it up: scripts/run-demo.sh starts the stand-in service
// (keeping its configuration in the config.json of the client's folder) and the client. In Settings a hotkey
// ctrl+alt+k for the search view is recorded with real key presses, saved with the current password, and the
// restart is confirmed. The client ends for the relaunch, run-demo.sh starts it again, the new client registers
// the hotkey, and the hotkey shows and hides the window. run-demo.sh starts the client of a build folder of this
// test, whose "client" starts the real one with --automation and its remote inspector on a port of the test
// (WEBKIT_INSPECTOR_SERVER); WebKitWebDriver attaches to each client that run-demo.sh starts (--target).
//
//   node relaunch_hotkey_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { existsSync, mkdirSync, chmodSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import {
  binary,
  check,
  freePort,
  interfaceShown,
  login,
  openLoggedIn,
  pageErrorLines,
  pageOrigin,
  root,
  runWindowTest,
  SESSION_TIMEOUTS,
  start,
  stop,
  waitFor,
  x,
  xEnv,
} from './session.mjs'
import { Page, Session, driverReady } from './webdriver.mjs'

const here = fileURLToPath(new URL('.', import.meta.url))

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: relaunch_hotkey_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}
const build = dirname(dirname(binary))
assert.ok(existsSync(join(build, 'bin', 'quillmere-devservice')), `run-demo.sh finds both programs in ${build}/bin`)

const HOTKEY = 'ctrl+alt+k'
const PASSWORD = 'loop-pw'
const runDemo = join(here, '../../../scripts/run-demo.sh')

/** The main window's X id, when one is listed. */
function mainWindow() {
  const line = x('wmctrl', '-l').split('\n').find((l) => / Quillmere$/.test(l))
  return line?.split(/\s+/)[0]
}

function mapped(windowId) {
  try {
    return x('xwininfo', '-id', windowId).includes('Map State: IsViewable')
  } catch {
    return false
  }
}

/** A build folder for run-demo.sh: its service, and a client that starts the real one open to automation. */
function automatedBuild() {
  const build = join(root, 'automated-build')
  mkdirSync(join(build, 'bin'), { recursive: true })
  symlinkSync(join(dirname(binary), 'quillmere-devservice'), join(build, 'bin', 'quillmere-devservice'))
  const client = join(build, 'bin', 'quillmere')
  writeFileSync(client, `#!/bin/sh\nexec ${JSON.stringify(binary)} --automation "$@"\n`)
  chmodSync(client, 0o755)
  return build
}

/**
 * A WebDriver session with the client whose remote inspector listens on `inspectorPort`, and its interface page
 * once it has loaded.
 */
async function interfacePage(inspectorPort) {
  const port = await freePort()
  const driver = start('WebKitWebDriver', [`--port=${port}`, `--target=127.0.0.1:${inspectorPort}`], { env: xEnv })
  const base = `http://127.0.0.1:${port}`
  await waitFor('WebKitWebDriver to listen', () => driverReady(base), 30000)
  const session = await waitFor('a session with the client', () => Session.create(base, { timeouts: SESSION_TIMEOUTS }).catch(() => null), 90000)
  const page = new Page(session, { screenOrigin: () => pageOrigin(page, mainWindow()), x })
  await waitFor('the interface page', () => interfaceShown(page), 90000)
  return { driver, session, page }
}

async function disconnect(connection) {
  await connection?.session.delete()
  if (connection) await stop(connection.driver)
}

const pathOf = (page) => page.evaluate(() => location.pathname)

async function theLoop() {
  const port = await freePort()
  const inspectorPort = await freePort()
  const home = join(root, 'demo-home')
  const runtime = join(root, 'demo-run')
  mkdirSync(home, { recursive: true })
  mkdirSync(runtime, { recursive: true })
  chmodSync(runtime, 0o700)
  const demo = start('bash', [runDemo], {
    env: {
      ...xEnv,
      BUILD: automatedBuild(),
      QUILLMERE_DEMO_PORT: String(port),
      QUILLMERE_DEMO_PASSWORD: PASSWORD,
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local/share'),
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
    },
  })
  let output = ''
  demo.stdout.on('data', (d) => {
    output += d
  })
  const lines = () => output.split('\n')
  const linesAfter = (marker) => {
    const all = lines()
    const at = all.indexOf(marker)
    return at < 0 ? [] : all.slice(at + 1)
  }
  let connection
  const pageErrors = () => pageErrorLines(lines())
  try {
    const base = await waitFor('the demo service', () => /Quillmere demo service on (http:\/\/[0-9.]+:\d+)/.exec(output)?.[1], 60000)
    const configFile = await waitFor('the shared configuration', () => /shared by the service and the client: (\S+)/.exec(output)?.[1])
    connection = await interfacePage(inspectorPort)
    let windowId = await waitFor('the main window', mainWindow, 90000)

    await check('the first client starts beside the service configuration, without hotkeys', async () => {
      assert.deepEqual(JSON.parse(readFileSync(configFile, 'utf8')).hot_keys, [])
      assert.ok(!lines().some((l) => l.startsWith('Successfully registered hotkey')), output)
    })

    await check(`Settings records ${HOTKEY} with real key presses, saves it and confirms the restart`, async () => {
      const { page } = connection
      await openLoggedIn(page, base, await login(base, PASSWORD))
      await page.waitForSelector('a.nav-bar__link[href="/settings"]', { timeout: 60000 })
      await page.click('a.nav-bar__link[href="/settings"]')
      await page.waitForSelector('.system-config-card[aria-busy="false"]', { timeout: 60000 })
      // The busy overlay fades out before the form takes clicks.
      await page.waitForFunction(() => !document.querySelector('.system-config-card .el-loading-mask'), { timeout: 30000 })
      await page.click('.system-config-card__add-hot-key')
      await page.waitForSelector('.system-config-card__hot-key-name input')
      await page.type('.system-config-card__hot-key-name input', 'default_page')
      await page.type('.system-config-card__hot-key-param input', `http://localhost:3001/search`)
      await page.click('.system-config-card__hot-key .key-recorder')
      await waitFor('the recorder to record', () => page.$eval('.system-config-card__hot-key .key-recorder', (b) => b.getAttribute('aria-pressed') === 'true'))
      x('xdotool', 'key', '--clearmodifiers', HOTKEY)
      const caps = await waitFor('the recorded caps', async () => {
        const texts = await page.$$eval('.system-config-card__hot-key .key-recorder kbd', (ks) => ks.map((k) => k.textContent))
        return texts.join() === 'Ctrl,Alt,K' && texts
      })
      assert.deepEqual(caps, ['Ctrl', 'Alt', 'K'])
      await page.type('.system-config-card__current-password input', PASSWORD)
      await page.click('.system-config-card__update')
      await page.waitForFunction(
        () => [...document.querySelectorAll('.el-message-box')].some((b) => b.textContent.includes('Do you want to restart the server?')),
        { timeout: 30000 },
      )
      const saved = JSON.parse(readFileSync(configFile, 'utf8'))
      assert.deepEqual(saved.hot_keys, [{ name: 'default_page', hot_key: HOTKEY, param: 'http://localhost:3001/search' }])
      const restart = await page.waitForSelector('.el-message-box__btns button.el-button--primary')
      await restart.click()
    })

    await check('the client ends for the relaunch and run-demo.sh starts it again, which registers the hotkey', async () => {
      await waitFor('the relaunch line', () => lines().includes('exit_for_relaunch invoked'), 30000)
      await waitFor('run-demo.sh to start the client again', () => lines().includes('the client ended for a relaunch; starting it again'), 30000)
      await disconnect(connection)
      await waitFor(
        'the new client to register the hotkey',
        () => linesAfter('the client ended for a relaunch; starting it again').includes(`Successfully registered hotkey: ${HOTKEY}`),
        90000,
      )
      connection = await interfacePage(inspectorPort)
      windowId = await waitFor('the new main window', () => mapped(mainWindow() ?? '') && mainWindow(), 90000)
    })

    await check('the hotkey brings up the search view, hides the window, and shows it again', async () => {
      const { page } = connection
      await page.waitForSelector('a.nav-bar__link[href="/settings"]', { timeout: 60000 })
      await page.click('a.nav-bar__link[href="/settings"]')
      await waitFor('the settings route', async () => (await pathOf(page)) === '/settings')
      x('xdotool', 'key', HOTKEY)
      await waitFor('the search view', async () => (await pathOf(page)) === '/search', 30000)
      assert.ok(mapped(windowId))
      x('xdotool', 'key', HOTKEY)
      await waitFor('the window to hide', () => !mapped(windowId), 30000)
      x('xdotool', 'key', HOTKEY)
      await waitFor('the window to show again', () => mapped(windowId), 30000)
      assert.equal(await pathOf(page), '/search')
    })
  } catch (error) {
    console.log(`# page errors: ${JSON.stringify(pageErrors())}`)
    console.log(`# run-demo.sh output:\n${output.split('\n').slice(-60).join('\n')}`)
    throw error
  } finally {
    await disconnect(connection)
  }
}

await runWindowTest([theLoop])
