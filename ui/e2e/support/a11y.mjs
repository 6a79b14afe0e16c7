// Accessibility check of the browser suites: axe-core (from npm) run inside a Playwright page.
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { uiDir } from './paths.mjs'
import { settleAnimations } from './settleAnimations.mjs'

let axeSource

/** The impacts a view must not have. */
export const BLOCKING_IMPACTS = ['serious', 'critical']

/** One line per failing rule and up to five of its elements, for an assertion message. */
export function describeViolations(violations) {
  return violations
    .map((v) => {
      const targets = v.nodes
        .slice(0, 5)
        .map(
          (n) =>
            `    ${n.target.join(' ')} ${n.html.slice(0, 160)}\n      ${n.failureSummary?.split('\n').slice(1, 3).join(';') ?? ''}`,
        )
      const more = v.nodes.length > 5 ? [`    … and ${v.nodes.length - 5} more`] : []
      return [`  ${v.id} (${v.impact}, ${v.nodes.length} elements): ${v.help}`, ...targets, ...more].join('\n')
    })
    .join('\n')
}

/**
 * Runs axe on `page` (or on `context`, an axe context such as a selector or { include, exclude }) and throws,
 * listing them, when it finds serious or critical violations. Resolves to every violation found, of any impact.
 * The script is evaluated through the debugging protocol, so the page's Content-Security-Policy does not stop it.
 */
export async function expectNoSeriousA11yViolations(page, context) {
  // { selector } checks only the elements it matches.
  if (context && typeof context === 'object' && 'selector' in context) context = { include: [context.selector] }
  await page.evaluate(settleAnimations)
  axeSource ??= readFileSync(path.join(uiDir, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8')
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(`${axeSource}\n;void 0`)
  const violations = await page.evaluate(async (context) => {
    const result = await window.axe.run(context ?? document, { resultTypes: ['violations'] })
    return result.violations.map(({ id, impact, help, nodes }) => ({
      id,
      impact,
      help,
      nodes: nodes.map(({ target, html, failureSummary }) => ({ target: target.map(String), html, failureSummary })),
    }))
  }, context ?? null)
  const blocking = violations.filter((v) => BLOCKING_IMPACTS.includes(v.impact))
  if (blocking.length > 0) {
    const where = typeof context === 'string' ? ` in ${context}` : ''
    throw new Error(`accessibility violations${where} on ${page.url()}:\n${describeViolations(blocking)}`)
  }
  return violations
}
