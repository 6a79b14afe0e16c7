// Reusable pieces of the browser end-to-end suites.
export * from './paths.mjs'
export * from './service.mjs'
export * from './uiServer.mjs'
export * from './browser.mjs'
export * from './session.mjs'
export * from './a11y.mjs'

import { startService } from './service.mjs'
import { serveUi } from './uiServer.mjs'
import { launchBrowser } from './browser.mjs'

/**
 * Starts a stand-in service, the interface server and a browser for one suite.
 * Returns { service, ui, browser, close() }; close() stops all three and can be called more than once.
 */
export async function startEnvironment(options = {}) {
  const started = []
  const close = async () => {
    while (started.length) await started.pop()()
  }
  try {
    const service = await startService(options.service)
    started.push(() => service.stop())
    const ui = await serveUi(options.ui)
    started.push(() => ui.close())
    const browser = await launchBrowser(options.browser)
    started.push(() => browser.close())
    return { service, ui, browser, close }
  } catch (error) {
    await close()
    throw error
  }
}
