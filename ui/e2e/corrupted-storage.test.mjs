// Each view opened with every preference key it reads broken in one way at once: the view must open drawn,
// with no uncaught exception, search with its defaults, and leave every stored key as it was.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { openLoggedInPage, startEnvironment } from './support/index.mjs'

const FILES = { 'docs/report-a.txt': 'report alpha', 'docs/report-b.md': 'report beta' }

const BROKEN_FORMS = [
  ['not JSON', '{"unterminated'],
  ['of the wrong type', '{"a":[1,2,3]}'],
  ['huge', '9'.repeat(200_000)],
  ['with prototype keys', '{"__proto__":{"polluted":"yes"},"constructor":{"prototype":{"polluted":"yes"}}}'],
]

/** The keys each view reads (their list and their readers are checked one by one in the unit tests). */
const VIEWS = [
  {
    route: '/search',
    input: '.search-input input',
    keys: [
      'modePref',
      'searchByPref',
      'caseSensitivePref',
      'sortByPref',
      'sortAscPref',
      'contentPlugins',
      'kindPref',
      'extCategory',
      'modifiedFromPref',
      'modifiedToPref',
      'sizeFromPref',
      'sizeToPref',
      'loadIcons',
      'pathModePref',
      'wildcardOptions',
      'advancedExpression',
      'pageSelection',
      'pageSizePref',
      'fontSizePref',
      'rowHeightPref',
      'keyboard_shortcuts',
    ],
    endpoint: 'search',
    savedOnSearch: { kindPref: '0' },
    defaults: { mode: 'wildcard', search_by: 'name', sort_by: 'modified', kind: 0, content_plugin: [''] },
  },
  {
    route: '/content-search',
    input: '.search-input input',
    keys: [
      'contentLinearPref',
      'contentModePref',
      'contentFuzzyDistancePref',
      'contentScoreTopKPref',
      'contentSortByPref',
      'contentSortAscPref',
      'contentSnippetPref',
      'contentSnippetRadiusPref',
      'contentFileSearchCondition',
      'contentLoadIcons',
      'contentAdvancedExpression',
      'contentPageSelection',
      'contentPageSizePref',
      'contentFontSizePref',
      'contentRowHeightPref',
      'contentAdvancedCollapse',
      'keyboard_shortcuts',
    ],
    endpoint: 'content_search',
    defaults: { mode: 'regular', sort_by: 'score' },
  },
  {
    route: '/quick-launcher',
    input: '.quick-launcher-view .search-input input',
    keys: [
      'quickLauncherContentPlugins',
      'quickLauncherKindPref',
      'quickLauncherLoadIcons',
      'quickLauncherPageSelection',
      'quickLauncherPageSizePref',
      'quickLauncherFontSizePref',
      'quickLauncherRowHeightPref',
      'keyboard_shortcuts',
    ],
    endpoint: 'quick_launcher',
    savedOnSearch: { quickLauncherKindPref: '0' },
    defaults: { kind: 0, content_plugin: [''] },
  },
]

let env
before(async () => {
  env = await startEnvironment({ service: { files: FILES } })
})
after(async () => {
  await env?.close()
})

for (const view of VIEWS) {
  describe(view.route, () => {
    for (const [form, text] of BROKEN_FORMS) {
      test(`every key it reads ${form}: the view opens and searches with its defaults, storage unchanged`, async () => {
        const broken = Object.fromEntries(view.keys.map((key) => [key, text]))
        const { page, errors } = await openLoggedInPage(env, view.route, broken)
        const bodies = []
        page.on('request', (r) => {
          if (r.method() === 'POST' && new URL(r.url()).pathname === `/api/${view.endpoint}`)
            bodies.push(JSON.parse(r.postData() ?? '{}'))
        })
        try {
          const stored = await page.evaluate(() => ({ ...localStorage }))
          for (const key of view.keys) assert.equal(stored[key], text, `${key} was rewritten on opening`)
          await page.locator(view.input).fill('report')
          await page.locator('.result-table__row').first().waitFor()
          assert.ok(bodies.length > 0)
          const body = bodies.at(-1)
          for (const [field, value] of Object.entries(view.defaults)) assert.deepEqual(body[field], value, field)
          assert.equal(await page.evaluate(() => ({}).polluted), undefined)
          // A search saves the kind in use; nothing else is written.
          const after = await page.evaluate(() => ({ ...localStorage }))
          for (const key of view.keys)
            assert.equal(after[key], view.savedOnSearch?.[key] ?? text, `${key} was rewritten`)
          assert.deepEqual(errors.map(String), [])
        } finally {
          await page.close()
        }
      })
    }
  })
}
