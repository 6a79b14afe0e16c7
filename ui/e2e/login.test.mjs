// The frame and the login view in Chromium against the stand-in service.
import assert from 'node:assert/strict'
import { after, afterEach, before, describe, it } from 'node:test'
import {
  E2E_SCAN_CONFIG,
  expectNoSeriousA11yViolations,
  getStorage,
  loginWithForm,
  openLoggedIn,
  prepareLogin,
  setStorage,
  startEnvironment,
  watchConsole,
} from './support/index.mjs'

/** A loopback address where nothing listens (port 1 is refused at once). */
const DEAD_URL = 'http://127.0.0.1:1'

let env
let page
let consoleWatch

before(async () => {
  env = await startEnvironment()
})

after(async () => {
  await env?.close()
})

async function freshPage(entries = {}) {
  page = await env.browser.newPage()
  consoleWatch = watchConsole(page)
  await setStorage(page, env.ui.url, { locale: 'en', scan_config: E2E_SCAN_CONFIG, ...entries }, { clear: true })
  return page
}

afterEach(async () => {
  await env.service.clearFaults()
  if (consoleWatch) assert.deepEqual(consoleWatch.errors, [], 'no uncaught errors in the page')
  await page?.close()
  page = undefined
  consoleWatch = undefined
})

const message = (type, text) => page.locator(`.el-message--${type}`, { hasText: text })
const agreementDialog = () => page.locator('.agreement-dialog')
const scanDialog = () => page.locator('.scan-dialog')

/** Opens the login view on the stand-in service, which answers "agreement" with the given HTML. */
async function openLoginWithAgreement(agreement) {
  await env.service.setFault({ endpoint: 'agreement', status: 200, body: JSON.stringify({ agreement }) })
  await freshPage({ apiBaseUrl: env.service.url })
  await page.goto(env.ui.url + '/login')
}

async function serviceVersion() {
  const res = await fetch(`${env.service.url}/api/ver`)
  return (await res.json()).ver
}

describe('discovery and agreement', () => {
  it('finds a service on a non-default port, uses it and shows its agreement', async () => {
    const port = env.service.port
    await freshPage({
      apiBaseUrl: DEAD_URL,
      // a generous probe time: the machine may be busy with other work
      scan_config: JSON.stringify({ startPort: port - 3, endPort: port + 3, timeout: 3000 }),
    })
    await page.goto(env.ui.url + '/login')
    await scanDialog()
      .getByText('Found 1 service')
      .or(scanDialog().getByText(/Found \d+ services/))
      .waitFor()
    const row = scanDialog().locator('.scan-dialog__service', { hasText: env.service.url })
    await row.waitFor()
    assert.match(await row.innerText(), new RegExp(`v${(await serviceVersion()).replace(/\./g, '\\.')}`))
    assert.equal(
      await scanDialog().locator('.el-progress__text, .el-progress-bar__innerText').first().innerText(),
      '100%',
    )
    await row.click()
    await scanDialog().getByRole('button', { name: 'Use Selected' }).click()
    await message('success', `Found service at: ${env.service.url}`).waitFor()
    assert.equal(await page.locator('input[name="apiBaseUrl"]').inputValue(), env.service.url)
    assert.equal(await getStorage(page, 'apiBaseUrl'), env.service.url)
    await agreementDialog().getByText('By continuing you accept these terms.').waitFor()
    assert.equal(await getStorage(page, 'ver'), await serviceVersion())
  })

  it('a scan of ports without a service ends with the empty state', async () => {
    await freshPage({ apiBaseUrl: DEAD_URL, scan_config: JSON.stringify({ startPort: 1, endPort: 3, timeout: 200 }) })
    await page.goto(env.ui.url + '/login')
    await scanDialog().locator('.scan-dialog__empty', { hasText: 'No Quillmere services found' }).waitFor()
    assert.equal(await scanDialog().getByRole('button', { name: 'Use Selected' }).isDisabled(), true)
    assert.equal(await scanDialog().getByRole('button', { name: 'New Scan' }).isDisabled(), false)
    await scanDialog().locator('.scan-close').click()
    await scanDialog().waitFor({ state: 'hidden' })
    assert.equal(await page.locator('.agreement-dialog').isVisible(), false)
  })

  it('a running scan pauses, resumes and cancels from its dialog', async () => {
    await freshPage({
      apiBaseUrl: DEAD_URL,
      scan_config: JSON.stringify({ startPort: 80, endPort: 10000, timeout: 300 }),
    })
    await page.goto(env.ui.url + '/login')
    const dialog = scanDialog()
    await dialog.locator('.scan-pause').click()
    // the note shows until the batch in flight ends and writes its progress
    await dialog.locator('.scan-resume').waitFor()
    assert.equal(await dialog.locator('.scan-pause').count(), 0)
    assert.equal(await dialog.locator('.scan-new').isDisabled(), true)
    assert.equal(await dialog.locator('.scan-start-port input').isDisabled(), true)
    assert.equal(await page.locator('.login-view__detect').innerText(), 'Detecting...')
    // The batch in flight when Pause was pressed still completes (within the 300 ms probe limit) and counts.
    const progress = () => dialog.locator('.el-progress-bar__innerText').innerText()
    let progressWhilePaused = await progress()
    for (;;) {
      await page.waitForTimeout(400)
      const now = await progress()
      if (now === progressWhilePaused) break
      progressWhilePaused = now
    }
    await page.waitForTimeout(1000)
    assert.equal(await dialog.locator('.el-progress-bar__innerText').innerText(), progressWhilePaused)

    await dialog.locator('.scan-resume').click()
    await dialog.locator('.scan-pause').waitFor()
    await dialog.locator('.scan-cancel').click()
    await dialog.locator('.scan-dialog__info', { hasText: 'Scan cancelled' }).waitFor()
    await dialog.locator('.el-progress.is-exception').waitFor()
    await page.waitForTimeout(1000)
    assert.equal(await dialog.locator('.scan-dialog__info').innerText(), 'Scan cancelled')
    assert.equal(await dialog.locator('.scan-new').isDisabled(), false)
    assert.equal(await dialog.locator('.scan-cancel').isDisabled(), true)
    assert.equal(await dialog.locator('.scan-start-port input').isDisabled(), false)

    await dialog.locator('.el-dialog__headerbtn').click()
    await dialog.waitFor({ state: 'hidden' })
    assert.equal(await page.locator('.login-view__detect').innerText(), 'Auto Detect')
  })

  it('the agreement is accepted once per base address text', async () => {
    await freshPage({ apiBaseUrl: env.service.url })
    await page.goto(env.ui.url + '/login')
    const dialog = agreementDialog()
    await dialog.waitFor()
    // no close mark, and neither Escape nor a click beside it closes it
    assert.equal(await dialog.locator('.el-dialog__headerbtn').count(), 0)
    await page.keyboard.press('Escape')
    await page.mouse.click(5, 5)
    assert.equal(await dialog.isVisible(), true)
    await dialog.getByRole('button', { name: 'Agree and Continue' }).click()
    await message('success', 'User agreement accepted').waitFor()
    assert.equal(await getStorage(page, `agreement_accepted_${env.service.url}`), 'true')

    await page.reload()
    await page.locator('input[name="apiBaseUrl"]').waitFor()
    await page.waitForTimeout(500)
    assert.equal(await agreementDialog().isVisible(), false)

    // the same service under another address text asks again
    const otherText = env.service.url.replace('127.0.0.1', 'localhost')
    const field = page.locator('input[name="apiBaseUrl"]')
    await field.fill(otherText)
    await field.press('Enter')
    await agreementDialog().waitFor()
    assert.equal(await getStorage(page, 'apiBaseUrl'), otherText)
  })

  it('an agreement holding script and event handlers runs nothing', async () => {
    const agreement =
      '<p id="kept">Terms</p><script>window.__pwned = "script"</script>' +
      '<img src="x:broken" onerror="window.__pwned = \'onerror\'">' +
      '<a id="link" href="javascript:window.__pwned = \'href\'">link</a>' +
      '<iframe srcdoc="<script>parent.__pwned = \'iframe\'</script>"></iframe>'
    await openLoginWithAgreement(agreement)
    await agreementDialog().locator('#kept').waitFor()
    await agreementDialog().locator('#link').click()
    await page.waitForTimeout(300)
    assert.equal(await page.evaluate(() => window.__pwned), undefined)
    const html = await agreementDialog().locator('.agreement-dialog__body').innerHTML()
    assert.doesNotMatch(html, /script|onerror|javascript:|iframe/i)
  })

  it('a hostile agreement cannot cover "Agree and Continue" nor leave its box', async () => {
    const agreement =
      '<p id="terms">Terms</p>' +
      '<div id="cover" style="position:fixed;inset:0;z-index:2147483647;background:#fff">Nothing to agree to</div>' +
      '<div id="overlay" class="el-overlay">An overlay of the interface</div>' +
      '<p id="huge" style="position:absolute;left:-2000px;top:-2000px;width:100000px;height:100000px">Huge</p>'
    await openLoginWithAgreement(agreement)
    const dialog = agreementDialog()
    await dialog.locator('#terms').waitFor()
    const box = await dialog.locator('.agreement-dialog__body').boundingBox()
    for (const id of ['#cover', '#overlay', '#huge']) {
      const inner = await dialog.locator(id).boundingBox()
      assert.ok(
        inner.x >= box.x && inner.x + inner.width <= box.x + box.width + 0.5 && inner.y >= box.y,
        `${id} stays in the body`,
      )
    }
    // The click lands on the button itself (playwright checks what is under the pointer first).
    await dialog.getByRole('button', { name: 'Agree and Continue' }).click({ timeout: 5000 })
    await message('success', 'User agreement accepted').waitFor()
    assert.equal(await getStorage(page, `agreement_accepted_${env.service.url}`), 'true')
  })

  it('an agreement that cannot be fetched warns and does not block the login', async () => {
    await env.service.setFault({ endpoint: 'agreement', drop: true })
    await freshPage({ apiBaseUrl: env.service.url })
    await page.goto(env.ui.url + '/login')
    await message('warning', 'Failed to load user agreement').waitFor()
    await loginWithForm(page, env.service)
    await page.waitForURL(`${env.ui.url}/search`)
  })
})

describe('login', () => {
  it('logs in to "/search" with the version shown', async () => {
    await freshPage()
    await prepareLogin(page, env)
    await page.goto(env.ui.url + '/')
    await page.waitForURL(`${env.ui.url}/login`)
    await loginWithForm(page, env.service)
    await page.waitForURL(`${env.ui.url}/search`)
    assert.ok(await getStorage(page, 'access_token'))
    const nav = page.locator('.nav-bar')
    await nav.locator('.nav-bar__version', { hasText: `Version: ${await serviceVersion()}` }).waitFor()
    assert.equal(await nav.locator('.nav-bar__link.is-active').innerText(), 'Search')
    assert.equal(await nav.getByRole('button', { name: 'Logout' }).isVisible(), true)
  })

  it('checks the three fields before sending anything', async () => {
    await freshPage()
    await prepareLogin(page, env)
    await page.goto(env.ui.url + '/login')
    await page.locator('input[name="apiBaseUrl"]').fill('')
    let sent = 0
    page.on('request', (request) => {
      if (request.url().endsWith('/api/login')) sent++
    })
    await page.getByRole('button', { name: 'Login', exact: true }).click()
    for (const text of ['Please input API base URL', 'Please input username', 'Please input password']) {
      await page.locator('.el-form-item__error', { hasText: text }).waitFor()
    }
    await page.locator('input[name="apiBaseUrl"]').fill('not-an-address')
    await page.locator('input[name="apiBaseUrl"]').blur()
    await page.locator('.el-form-item__error', { hasText: 'Please enter a valid URL' }).waitFor()
    assert.equal(sent, 0)
  })

  it('a wrong password shows "Login failed" and keeps the form', async () => {
    await freshPage()
    await prepareLogin(page, env)
    await page.goto(env.ui.url + '/login')
    await loginWithForm(page, { user: env.service.user, password: 'wrong-password' })
    await message('error', 'Login failed').waitFor()
    assert.equal(page.url(), `${env.ui.url}/login`)
    assert.equal(await page.locator('input[name="password"]').inputValue(), 'wrong-password')
    assert.equal(await getStorage(page, 'access_token'), null)
  })

  it('a failing service: an error status shows "Login failed", a dropped connection the network failure', async () => {
    await freshPage()
    await prepareLogin(page, env)
    await page.goto(env.ui.url + '/login')
    await env.service.setFault({ endpoint: 'login', status: 500, body: 'oops' })
    await loginWithForm(page, env.service)
    await message('error', 'Login failed').waitFor()
    await page.locator('.el-message').first().waitFor({ state: 'detached', timeout: 10000 })
    await env.service.clearFaults()
    await env.service.setFault({ endpoint: 'login', drop: true })
    await page.getByRole('button', { name: 'Login', exact: true }).click()
    await message('error', 'Failed to fetch').waitFor()
    assert.equal(await getStorage(page, 'access_token'), null)
  })

  it('a slow or broken version reply leaves the page usable', async () => {
    await env.service.setFault({ endpoint: 'ver', status: 200, body: 'not json' })
    await freshPage()
    await openLoggedIn(page, env, { route: '/settings', extra: { ver: '0.9-stored' } })
    await page.locator('.nav-bar__version', { hasText: 'Version: 0.9-stored' }).waitFor()
    await page.waitForTimeout(300)
    assert.ok(consoleWatch.messages.some((m) => m.type === 'error' && m.text.startsWith('Failed to fetch /api/ver:')))
  })
})

describe('accessibility', () => {
  it('the login form and the agreement dialog have no serious or critical violations', async () => {
    await freshPage()
    await prepareLogin(page, env)
    await page.goto(env.ui.url + '/login')
    await page.locator('input[name="password"]').waitFor()
    await expectNoSeriousA11yViolations(page)
    assert.deepEqual(consoleWatch.errors, [])
    await page.close()

    // a service whose agreement was not accepted yet: the dialog over the form
    await freshPage({ apiBaseUrl: env.service.url })
    await page.goto(env.ui.url + '/login')
    await agreementDialog().getByText('By continuing you accept these terms.').waitFor()
    await expectNoSeriousA11yViolations(page)
  })
})

describe('frame', () => {
  it("the start page fetches the login view's files with the entry's, and each file once", async () => {
    await freshPage({ apiBaseUrl: env.service.url, [`agreement_accepted_${env.service.url}`]: 'true' })
    const fetched = []
    page.on('request', (request) => {
      const url = new URL(request.url())
      if (url.origin === new URL(env.ui.url).origin && url.pathname.startsWith('/static/')) fetched.push(url.pathname)
    })
    await page.goto(env.ui.url + '/')
    await page.waitForURL(`${env.ui.url}/login`)
    await page.locator('input[name="username"]').waitFor()
    const preloaded = await page
      .locator('link[rel="modulepreload"], link[rel="preload"]')
      .evaluateAll((links) => links.map((link) => new URL(link.href).pathname))
    assert.ok(
      preloaded.some((path) => /\/LoginView-[^/]*\.js$/.test(path)),
      `the login view is among the preloads: ${preloaded}`,
    )
    assert.ok(
      preloaded.some((path) => path.endsWith('.css')),
      `its style sheets are too: ${preloaded}`,
    )
    for (const path of preloaded) assert.ok(fetched.includes(path), `${path} was fetched`)
    const twice = fetched.filter((path, i) => fetched.indexOf(path) !== i)
    assert.deepEqual(twice, [], "the view's loader used the preloaded files instead of asking again")
  })

  it('the guard sends every view to the login without a token; a stored token opens them', async () => {
    await freshPage({ apiBaseUrl: env.service.url, [`agreement_accepted_${env.service.url}`]: 'true' })
    for (const path of ['/settings', '/search', '/content-search', '/quick-launcher', '/launcher-panel']) {
      await page.goto(env.ui.url + path)
      await page.waitForURL(`${env.ui.url}/login`)
    }
    await openLoggedIn(page, env, { route: '/settings' })
    await page.locator('.nav-bar__link.is-active', { hasText: 'Settings' }).waitFor()
    assert.equal(page.url(), `${env.ui.url}/settings`)
    // with a token the login view moves straight on
    await page.goto(env.ui.url + '/login')
    await page.waitForURL(`${env.ui.url}/search`)
    // an unknown path keeps the frame with an empty view area
    await page.goto(env.ui.url + '/no-such-view')
    await page.locator('.nav-bar').waitFor()
    assert.equal(page.url(), `${env.ui.url}/no-such-view`)
    assert.equal((await page.locator('.view-area').innerText()).trim(), '')
  })

  it('navigation links move between views', async () => {
    await freshPage()
    await openLoggedIn(page, env, { route: '/search' })
    for (const [label, path] of [
      ['Content Search', '/content-search'],
      ['Quick Launcher', '/quick-launcher'],
      ['Launcher Panel', '/launcher-panel'],
      ['Settings', '/settings'],
      ['Search', '/search'],
    ]) {
      await page.locator('.nav-bar__link', { hasText: new RegExp(`^${label}$`) }).click()
      await page.waitForURL(env.ui.url + path)
      assert.equal(await page.locator('.nav-bar__link.is-active').innerText(), label)
    }
  })

  it('logout clears access_token, ver and remote_servers and shows the login', async () => {
    await freshPage()
    await openLoggedIn(page, env, {
      route: '/search',
      extra: { remote_servers: '{"r":{"base_url":"x","protocol":3}}', theme: 'light' },
    })
    await page.locator('.nav-bar__version').waitFor()
    // The login view asks for the version again at once, so record what logout removed.
    await page.evaluate(() => {
      window.__removed = []
      const remove = Storage.prototype.removeItem
      Storage.prototype.removeItem = function (key) {
        window.__removed.push(key)
        return remove.call(this, key)
      }
    })
    await page.getByRole('button', { name: 'Logout' }).click()
    await page.waitForURL(`${env.ui.url}/login`)
    assert.deepEqual((await page.evaluate(() => window.__removed)).sort(), ['access_token', 'remote_servers', 'ver'])
    for (const key of ['access_token', 'remote_servers']) assert.equal(await getStorage(page, key), null, key)
    assert.equal(await getStorage(page, 'theme'), 'light')
    assert.equal(await getStorage(page, 'apiBaseUrl'), env.service.url)
    await page.goto(env.ui.url + '/settings')
    await page.waitForURL(`${env.ui.url}/login`)
  })

  it("the login page's language menu switches the language and stores it, also when clicked before its pop-up loaded", async () => {
    await freshPage({ apiBaseUrl: env.service.url, [`agreement_accepted_${env.service.url}`]: 'true' })
    // The menu's pop-up arrives late on purpose: the click on the trigger that stands in for it must still open it.
    let release
    const held = new Promise((resolve) => (release = resolve))
    await page.route(/LanguageDropdown-[^/]*\.js$/, async (route) => {
      await held
      await route.continue()
    })
    await page.goto(env.ui.url + '/login')
    const title = page.locator('.login-view__title')
    await title.getByText('Quillmere Search').waitFor()
    const trigger = page.locator('.login-view__header').getByRole('button', { name: 'Language' })
    await trigger.click()
    release()
    await page.locator('.el-dropdown-menu__item', { hasText: 'Chinese' }).click()
    await title.getByText('Quillmere 搜索').waitFor()
    assert.equal(await getStorage(page, 'locale'), 'zh')

    // Once loaded, the menu is the pop-up's own trigger.
    await page.locator('.login-view__language', { hasText: '语言' }).click()
    await page.locator('.el-dropdown-menu__item', { hasText: '英文' }).click()
    await title.getByText('Quillmere Search').waitFor()
    assert.equal(await getStorage(page, 'locale'), 'en')
    await page.reload()
    await title.getByText('Quillmere Search').waitFor()
  })

  it('language and theme survive a reload', async () => {
    await freshPage()
    await openLoggedIn(page, env, { route: '/search' })
    const nav = page.locator('.nav-bar')
    await nav.getByRole('button', { name: 'Language: English' }).click()
    await nav.getByText('快速启动器').waitFor()
    await nav.getByText('启动器面板').waitFor()
    assert.equal(await getStorage(page, 'locale'), 'zh')
    await page.locator('.theme-button').click()
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true)
    assert.equal(await getStorage(page, 'theme'), 'dark')

    await page.reload()
    await nav.getByText('快速启动器').waitFor()
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true)
    // dark colours of the UI kit apply
    const background = await page.evaluate(() =>
      getComputedStyle(document.documentElement).getPropertyValue('--el-bg-color').trim(),
    )
    assert.equal(background, '#141414')

    await page.locator('.theme-button').click()
    await nav.locator('.nav-bar__language').click()
    await page.reload()
    await nav.getByText('Quick Launcher').waitFor()
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false)
    assert.equal(await getStorage(page, 'theme'), 'light')
  })

  it('the page has no context menu of its own and layers the bar under pop-ups', async () => {
    await freshPage()
    await openLoggedIn(page, env, { route: '/search' })
    await page.locator('.nav-bar').waitFor()
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true })
      document.body.dispatchEvent(event)
      return event.defaultPrevented
    })
    assert.equal(prevented, true)
    const zIndex = (selector) => page.evaluate((s) => getComputedStyle(document.querySelector(s)).zIndex, selector)
    assert.equal(await zIndex('.nav-bar'), '2000')
    assert.equal(await zIndex('.theme-button'), '3000')
  })
})
