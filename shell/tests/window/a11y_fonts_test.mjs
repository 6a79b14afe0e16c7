// Real-window test of accessibility and type in the shell's engine, over the demo tree: axe-core finds no
// serious or critical violation in a few states a user opens (the search view, the preview dialog, a success
// message); the font actually drawn for an input and a button is the label's; in Chinese a label is drawn in the
// CJK font the package recommends, and the UI kit's own texts are Chinese.
//
// Which font is drawn: WebDriver has no font query, so the element's text is drawn again beside the page with the
// element's computed font, and once in each installed family that covers the text alone; the families whose
// pixels are the same as the element font's are the ones the engine draws it in (fontconfig's choice included).
//
//   node a11y_fonts_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { settleAnimations } from '../../../ui/e2e/support/settleAnimations.mjs'
import { decodePng } from './png.mjs'
import { Client, check, configuredFolder, login, openLoggedIn, runWindowTest, sleep, startService, waitFor } from './session.mjs'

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
 * Serious and critical axe findings of the page, one line each; axe is run through WebDriver, which the page's
 * CSP does not bind. Finite animations and transitions end first, so that a tooltip or message half-way through
 * fading in is not measured.
 */
async function blockingViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.runScript(axeSource)
  await page.evaluate(settleAnimations)
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document, { resultTypes: ['violations'] })
    return violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
  })
}

/** The installed families that cover language `lang` (fontconfig's language tags: "en", "zh-cn"). */
function installedFamilies(lang) {
  const listed = execFileSync('fc-list', [`:lang=${lang}`, '--format', '%{family[0]}\\n'], { encoding: 'utf8' })
  return [...new Set(listed.split('\n').filter(Boolean))].sort()
}

/**
 * The families of `candidates` that draw the text of the first element of `selector` (an input's value) exactly
 * as the element's own computed font does: the text is drawn in lines of the same size, weight and style, black on
 * white at the top left of the page, once in the element's font and once in each candidate alone, and the lines'
 * pixels in a screenshot are compared. (Element screenshots come out black in this engine: the page is shot whole.)
 */
async function drawnFamilies(page, selector, candidates) {
  const lines = await page.evaluate(
    (s, families) => {
      const element = document.querySelector(s)
      const style = getComputedStyle(element)
      const text = element instanceof HTMLInputElement ? element.value : element.textContent.trim()
      const height = Math.ceil(parseFloat(style.fontSize) * 2)
      const box = document.createElement('div')
      box.className = 'font-probes'
      box.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647;background:#fff;color:#000;padding:4px'
      const lineIn = (family) => {
        const line = document.createElement('div')
        line.textContent = text
        line.style.fontFamily = family
        for (const property of ['fontSize', 'fontWeight', 'fontStyle', 'fontStretch', 'letterSpacing']) line.style[property] = style[property]
        line.style.cssText += `;white-space:pre;width:max-content;line-height:normal;height:${height}px;overflow:hidden`
        box.append(line)
        return line
      }
      const drawn = [lineIn(style.fontFamily), ...families.map((family) => lineIn(`"${family}"`))]
      document.body.append(box)
      return { text, boxes: drawn.map((line) => line.getBoundingClientRect()).map((r) => ({ x: r.x, y: r.y, width: r.width, height: r.height })) }
    },
    selector,
    candidates,
  )
  try {
    assert.ok(lines.text, `text in ${selector}`)
    // A screenshot may show a frame from before the last change: the lines are shot once drawn.
    await page.evaluate(settleAnimations)
    await sleep(300)
    const shot = decodePng(await page.screenshot())
    const [own, ...others] = lines.boxes
    const inkOf = (box, width) => {
      const values = []
      for (let y = Math.round(box.y); y < Math.round(box.y) + box.height; y++)
        for (let x = Math.round(box.x); x < Math.round(box.x) + width; x++) values.push(shot.pixels[(y * shot.width + x) * shot.channels])
      return values
    }
    const ownInk = inkOf(own, Math.ceil(own.width) + 2)
    assert.ok(ownInk.some((v) => v < 128), `the text of ${selector} drawn in the screenshot`)
    return candidates.filter((_, i) => {
      const width = Math.ceil(Math.max(own.width, others[i].width)) + 2
      return inkOf(own, width).every((v, j) => v === inkOf(others[i], width)[j])
    })
  } finally {
    await page.evaluate(() => document.querySelector('.font-probes')?.remove())
  }
}

const visible = (page, selector) =>
  waitFor(`${selector} to show`, () =>
    page.evaluate((s) => [...document.querySelectorAll(s)].some((e) => e.getClientRects().length > 0), selector), 60000)

async function a11yAndFonts() {
  const { baseUrl } = await startService(devservice, join(repo, 'devservice/demo-tree'), PASSWORD)
  const client = new Client('a11y', { cwd: configuredFolder('a11y', []) })
  await client.start()
  const { page } = client
  const latin = installedFamilies('en')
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
      const label = await drawnFamilies(page, '.el-form-item__label', latin)
      const input = await drawnFamilies(page, 'input[name="username"]', latin)
      const button = await drawnFamilies(page, '.login-view__submit > span', latin)
      assert.ok(label.length > 0 && label.every((f) => !f.includes('Serif')), `a sans-serif label font, not ${label}`)
      assert.deepEqual({ input, button }, { input: label, button: label })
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
      // The family's monospaced twin shares its CJK glyphs.
      const label = await drawnFamilies(page, '.nav-bar__link.is-active', installedFamilies('zh-cn'))
      assert.ok(label.includes(CJK_FONT) && label.every((f) => f.startsWith(CJK_FONT)), JSON.stringify(label))
      assert.deepEqual(await blockingViolations(page), [], 'the search view in Chinese')
    })

    await check('no uncaught error in the page', async () => {
      assert.deepEqual(client.pageErrors(), [])
    })
  } finally {
    await client.close()
  }
}

await runWindowTest([a11yAndFonts])
