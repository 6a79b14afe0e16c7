// Puts a browser into a logged-in session against a running stand-in service without using the login form.
import { setStorage } from './browser.mjs'

/**
 * Logs in through the API, stores the base address, token and an accepted agreement in the page's origin,
 * then opens `route`. options: { route = '/search', locale = 'en', extra = {} }.
 */
export async function openLoggedIn(page, { uiUrl, service }, options = {}) {
  const token = await service.login()
  await setStorage(page, uiUrl, {
    apiBaseUrl: service.url,
    access_token: token,
    [`agreement_accepted_${service.url}`]: 'true',
    locale: options.locale ?? 'en',
    ...(options.extra ?? {}),
  })
  await page.goto(uiUrl + (options.route ?? '/search'))
  return token
}

/** Stores the base address and an accepted agreement, but no token: the next visit shows the login form. */
export async function prepareLogin(page, { uiUrl, service }, options = {}) {
  await setStorage(page, uiUrl, {
    apiBaseUrl: service.url,
    [`agreement_accepted_${service.url}`]: 'true',
    locale: options.locale ?? 'en',
    ...(options.extra ?? {}),
  })
}
