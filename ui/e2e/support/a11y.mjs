// The accessibility check of the browser suites: axe-core in the page, failing on serious or critical
// violations.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { uiDir } from './paths.mjs'

let axeSource = null

/**
 * Runs axe-core on the page (or on the elements matching `selector`) and fails with the list of every
 * serious or critical violation, each with the first few elements it was found on.
 */
export async function expectNoSeriousA11yViolations(page, { selector } = {}) {
  axeSource ??= readFileSync(path.join(uiDir, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8')
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource)
  const violations = await page.evaluate(async (within) => {
    const context = within ? { include: [within] } : document
    const result = await window.axe.run(context, { resultTypes: ['violations'] })
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.slice(0, 5).map((n) => n.target.join(' ')) }))
  }, selector ?? null)
  assert.deepEqual(violations, [], `accessibility violations:\n${JSON.stringify(violations, null, 2)}`)
}
