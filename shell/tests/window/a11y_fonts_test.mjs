// Real-window test of accessibility and type in the shell's engine, over the demo tree: axe-core finds no
// serious or critical violation in a few states a user opens (the search view, the preview dialog, a success
// message); the font actually drawn (CDP CSS.getPlatformFontsForNode) for an input and a button is the label's;
// in Chinese a label is drawn in the CJK font the package recommends, and the UI kit's own texts are Chinese.
//
//   node a11y_fonts_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { Client, check, configuredFolder, login, openLoggedIn, runWindowTest, startService, waitFor } from './session.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: a11y_fonts_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const repo = fileURLToPath(new URL('../../../', import.meta.url))
const axeSource = readFileSync(join(repo, 'ui/node_modules/axe-core/axe.min.js'), 'utf8')
const PASSWORD = 'pw'
const CJK_FONT = 'WenQuanYi Micro Hei'

/**
 * Serious and critical axe findings of the page, one line each; evaluated through CDP, past the page's CSP. Finite
 * animations and transitions end first, so that a tooltip or message half-way through fading in is not measured.
 */
async function blockingViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(`${axeSource}\n;void 0`)
  return page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()))
    for (let round = 0; round < 10; round++) {
      await frame()
      await frame()
      const running = document
        .getAnimations()
        .filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().endTime !== Infinity)
      if (running.length === 0) break
      await Promise.all(running.map((a) => a.finished.catch(() => undefined)))
    }
    const { violations } = await window.axe.run(document, { resultTypes: ['violations'] })
    return violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
  })
}

/** The families the engine drew the text directly inside the first element matching `selector` in, most glyphs first. */
async function platformFonts(cdp, selector) {
  const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true })
  const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector })
  assert.ok(nodeId, `an element ${selector}`)
  const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId })
  return fonts.sort((a, b) => b.glyphCount - a.glyphCount).map((f) => f.familyName)
}

const visible = (page, selector) =>
  waitFor(`${selector} to show`, () =>
    page.evaluate((s) => [...document.querySelectorAll(s)].some((e) => e.getClientRects().length > 0), selector), 60000)

async function a11yAndFonts() {
  const { baseUrl } = await startService(devservice, join(repo, 'devservice/demo-tree'), PASSWORD)
  const client = new Client('a11y', { cwd: configuredFolder('a11y', []) })
  await client.start()
  const { page } = client
  const pageErrors = []
  page.on('pageerror', (error) => pageErrors.push(error))
  const cdp = await page.createCDPSession()
  await cdp.send('DOM.enable')
  await cdp.send('CSS.enable')
  try {
    await check('an input and a button of the login form are drawn in the font of its labels', async () => {
      await page.evaluate((url) => {
        localStorage.setItem('apiBaseUrl', url)
        localStorage.setItem(`agreement_accepted_${url}`, 'true')
        localStorage.setItem('locale', 'en')
      }, baseUrl)
      await page.reload({ waitUntil: 'load', timeout: 120000 })
      await visible(page, 'input[name="username"]')
      await page.focus('input[name="username"]')
      await page.keyboard.type('root')
      const label = await platformFonts(cdp, '.el-form-item__label')
      const input = await platformFonts(cdp, 'input[name="username"]')
      const button = await platformFonts(cdp, '.login-view__submit > span')
      assert.ok(label[0] && !label[0].includes('Serif'), `a sans-serif label font, not ${label[0]}`)
      assert.deepEqual({ input: input[0], button: button[0] }, { input: label[0], button: label[0] })
    })

    const token = await login(baseUrl, PASSWORD)
    await check('the search view, the preview dialog and a success message have no serious accessibility violations', async () => {
      await openLoggedIn(page, baseUrl, token)
      await visible(page, '.search-view .search-input input')
      assert.deepEqual(await blockingViolations(page), [], 'the search view')
      await page.focus('.search-view .search-input input')
      await page.keyboard.type('todo.txt')
      await visible(page, '.result-table__row')
      await page.click('.result-table__row', { button: 'right' })
      await visible(page, '.row-context-menu [data-entry="preview"]')
      await page.click('.row-context-menu [data-entry="preview"]')
      await visible(page, '.file-preview .file-preview__text')
      assert.deepEqual(await blockingViolations(page), [], 'the preview')
      await page.click('.file-preview__close')
      await waitFor('the preview to close', () => page.evaluate(() => !document.querySelector('.file-preview')?.getClientRects().length))
      await page.click('.search-preset-button')
      await visible(page, '.search-preset-save')
      await page.click('.search-preset-save')
      await visible(page, '.preset-name-dialog input')
      await page.type('.preset-name-dialog input', 'Daily')
      await page.keyboard.press('Enter')
      await visible(page, '.el-message--success')
      // Not while the dialog fades out: its colours are then half-way.
      await waitFor('the name dialog to close', () => page.evaluate(() => !document.querySelector('.preset-name-dialog')?.getClientRects().length))
      // The pointer on the message keeps it shown.
      await page.hover('.el-message--success')
      await visible(page, '.el-message--success')
      assert.deepEqual(await blockingViolations(page), [], 'the success message')
    })

    await check('in Chinese a label is drawn in the CJK font and the kit\'s own texts are Chinese', async () => {
      await openLoggedIn(page, baseUrl, token, { locale: 'zh' })
      await visible(page, '.search-view .search-input input')
      await page.focus('.search-view .search-input input')
      await page.keyboard.type('txt')
      await visible(page, '.el-pagination__jump')
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'zh-CN')
      assert.match(await page.evaluate(() => document.querySelector('.el-pagination__jump').textContent), /前往/)
      const label = await platformFonts(cdp, '.nav-bar__link.is-active')
      assert.equal(label[0], CJK_FONT)
      assert.deepEqual(await blockingViolations(page), [], 'the search view in Chinese')
    })

    await check('no uncaught error in the page', async () => {
      assert.deepEqual(pageErrors.map(String), [])
    })
  } finally {
    await cdp.detach().catch(() => undefined)
    await client.close()
  }
}

await runWindowTest([a11yAndFonts])
