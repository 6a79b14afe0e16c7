// Headless Debian Chromium driven by playwright-core, one fresh profile per launch.
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { chromium } from 'playwright-core'
import { chromiumBinary } from './paths.mjs'
import { BLANK_PATH } from './uiServer.mjs'

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
]

/**
 * Launches Chromium with a fresh user-data folder. Returns { context, newPage(), close() }; every page of the
 * context shares local storage, as the windows of one web view do.
 */
export async function launchBrowser(options = {}) {
  const userDataDir = mkdtempSync(path.join(tmpdir(), 'quillmere-chromium-'))
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumBinary(),
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1400, height: 900 },
    locale: 'en-US',
    ...options,
  })
  return {
    context,
    newPage: () => context.newPage(),
    async close() {
      await context.close()
      rmSync(userDataDir, { recursive: true, force: true })
    },
  }
}

/** Collects console messages and page errors of a page, for asserting that nothing failed. */
export function watchConsole(page) {
  const messages = []
  const errors = []
  page.on('console', (msg) => messages.push({ type: msg.type(), text: msg.text() }))
  page.on('pageerror', (error) => errors.push(error))
  return { messages, errors }
}

/** Sets local storage of the interface's origin (without starting the interface); null removes a key. */
export async function setStorage(page, uiUrl, entries, { clear = false } = {}) {
  await page.goto(uiUrl + BLANK_PATH)
  await page.evaluate(
    ({ entries, clear }) => {
      if (clear) localStorage.clear()
      for (const [key, value] of Object.entries(entries)) {
        if (value === null) localStorage.removeItem(key)
        else localStorage.setItem(key, value)
      }
    },
    { entries, clear },
  )
}

export async function getStorage(page, key) {
  return page.evaluate((k) => localStorage.getItem(k), key)
}

/** Polls `check` every 50 ms until it gives a truthy value, which it resolves to; throws after `timeout` ms. */
export async function waitFor(check, what, timeout = 10000) {
  const deadline = Date.now() + timeout
  for (;;) {
    const value = await check()
    if (value) return value
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
    await new Promise((resolve) => setTimeout(resolve, 50))
  }
}
