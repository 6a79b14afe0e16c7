// Puts a browser into a logged-in session against a running stand-in service without using the login form.
import { setStorage } from './browser.mjs'

/**
 * Scan settings for suites: a probe may take long on a busy machine, and a scan that starts by accident
 * covers one port only.
 */
export const E2E_SCAN_CONFIG = JSON.stringify({ startPort: 1, endPort: 1, timeout: 3000 })

/** Accepts the environment of `startEnvironment` ({ ui, service }) or { uiUrl, service }. */
function endpoints(env) {
  return { uiUrl: env.uiUrl ?? env.ui.url, service: env.service }
}

/**
 * Logs in through the API, stores the base address, token and an accepted agreement in the page's origin,
 * then opens `route`. options: { route = '/search', locale = 'en', extra = {} }.
 */
export async function openLoggedIn(page, env, options = {}) {
  const { uiUrl, service } = endpoints(env)
  const token = await service.login()
  await setStorage(page, uiUrl, {
    apiBaseUrl: service.url,
    access_token: token,
    [`agreement_accepted_${service.url}`]: 'true',
    locale: options.locale ?? 'en',
    scan_config: E2E_SCAN_CONFIG,
    ...(options.extra ?? {}),
  })
  await page.goto(uiUrl + (options.route ?? '/search'))
  return token
}

/**
 * A new page of `env.browser` with empty storage, logged in and showing `route` with `extra` stored beside the
 * session; `errors` collects the page's uncaught exceptions.
 */
export async function openLoggedInPage(env, route, extra = {}) {
  const page = await env.browser.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error))
  await setStorage(page, endpoints(env).uiUrl, {}, { clear: true })
  await openLoggedIn(page, env, { route, extra })
  return { page, errors }
}

/** Stores the base address and an accepted agreement, but no token: the next visit shows the login form. */
export async function prepareLogin(page, env, options = {}) {
  const { uiUrl, service } = endpoints(env)
  await setStorage(page, uiUrl, {
    apiBaseUrl: service.url,
    [`agreement_accepted_${service.url}`]: 'true',
    locale: options.locale ?? 'en',
    scan_config: E2E_SCAN_CONFIG,
    ...(options.extra ?? {}),
  })
}

/** Fills the login form with `credentials` ({ user, password }, e.g. the service) and presses "Login". */
export async function loginWithForm(page, credentials) {
  await page.locator('input[name="username"]').fill(credentials.user)
  await page.locator('input[name="password"]').fill(credentials.password)
  await page.locator('.login-view__submit').click()
}
