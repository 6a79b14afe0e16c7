// The content search view against the stand-in service's content index of a small tree of text files.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import {
  expectNoSeriousA11yViolations,
  getStorage,
  openLoggedIn,
  setStorage,
  startEnvironment,
  waitFor,
} from './support/index.mjs'
import { choose, lastSearch, openAdvanced, rowNames, settle, totalText } from './search-support.mjs'

// Each file's size differs, so a sort by size has one answer; every file but the last says "report".
const FILES = {
  'notes/alpha.txt': 'alpha: the quarterly report is late.\n',
  'notes/beta.md': `# beta\nThe report draft is here.\n${'Filler words without the term. '.repeat(8)}\n`,
  'code/gamma.js': `// builds the weekly report\n${'const value = 1 + 2\n'.repeat(40)}`,
  'foo-bar-report.txt': 'A report about foo and bar, with a draft appendix.\n\n',
  'shown-as-text.txt': 'report: <script>window.__pwned = "file"</script> <img src=x onerror="window.__pwned = 1">\n',
  'unrelated.txt': 'nothing to see here\n',
}
const byteSize = (text) => Buffer.byteLength(text)
const nameOf = (path) => path.split('/').at(-1)
const REPORT_FILES_BY_SIZE = Object.entries(FILES)
  .filter(([, text]) => text.includes('report'))
  .sort((a, b) => byteSize(a[1]) - byteSize(b[1]))
  .map(([path]) => nameOf(path))

// The content view's own option keys (the display settings and the section's open state are kept on reset).
const CONTENT_OPTION_KEYS = [
  'contentLinearPref',
  'contentModePref',
  'contentFuzzyDistancePref',
  'contentScoreTopKPref',
  'contentSortByPref',
  'contentSortAscPref',
  'contentSnippetPref',
  'contentSnippetRadiusPref',
  'contentFileSearchCondition',
  'contentAdvancedExpression',
  'contentLoadIcons',
]

let env
before(async () => {
  env = await startEnvironment({ service: { files: FILES } })
})
after(async () => {
  await env?.close()
})

/** Records the JSON bodies of the page's POST requests to `endpoint`, in the order they were sent. */
function recordBodies(page, endpoint) {
  const bodies = []
  page.on('request', (request) => {
    if (request.method() === 'POST' && new URL(request.url()).pathname === endpoint)
      bodies.push(JSON.parse(request.postData() ?? '{}'))
  })
  return bodies
}

/** A fresh page in a fresh logged-in session on "/content-search", with `storage` set first. */
async function openContentSearch(storage = {}) {
  const page = await env.browser.newPage()
  const searches = recordBodies(page, '/api/content_search')
  const nameSearches = recordBodies(page, '/api/search')
  const errors = []
  const foreignRequests = []
  const allowed = new Set([new URL(env.ui.url).origin, new URL(env.service.url).origin])
  page.on('pageerror', (error) => errors.push(error))
  page.on('request', (request) => {
    const url = new URL(request.url())
    if (!['data:', 'blob:'].includes(url.protocol) && !allowed.has(url.origin)) foreignRequests.push(request.url())
  })
  await setStorage(page, env.ui.url, {}, { clear: true })
  await openLoggedIn(
    page,
    { uiUrl: env.ui.url, service: env.service },
    { route: '/content-search', extra: { contentLoadIcons: 'false', ...storage } },
  )
  await page.locator('.content-search-view .search-input input').waitFor()
  return { page, searches, nameSearches, errors, foreignRequests }
}

const searchInput = (page) => page.locator('.content-search-view > .search-view__header .search-input input')
const headers = (page) =>
  page.locator('.content-search-view .result-table__th').evaluateAll((ths) => ths.map((th) => th.dataset.column))
const snippetCells = (page) => page.locator('.content-search-view .result-table__row [data-column="snippet"]')
const storedCondition = async (page) => JSON.parse((await getStorage(page, 'contentFileSearchCondition')) ?? 'null')

/** The condition a header click creates when none is stored. */
const defaultCondition = (sortBy, asc) => ({
  search_content: '*',
  mode: 'wildcard',
  case_sensitive: false,
  search_by: 'name',
  sort_by: sortBy,
  sort_asc: asc,
  content_plugin: [''],
  kind: 0,
  start: 0,
  end: 1,
})

describe('typing', () => {
  test('a content search shows its hits with the matches emphasised in the snippets', async () => {
    const { page, searches, errors } = await openContentSearch({
      contentSnippetPref: 'true',
      contentSnippetRadiusPref: '12',
    })
    try {
      await searchInput(page).pressSequentially('report')
      await settle(page, searches, 1)
      await page.waitForFunction(() => document.querySelectorAll('.result-table__row').length > 0)
      const body = searches.at(-1)
      assert.equal(body.search_content, 'report')
      assert.deepEqual([body.snippet, body.snippet_radius], [true, 12])
      assert.deepEqual((await rowNames(page)).sort(), [...REPORT_FILES_BY_SIZE].sort())
      assert.equal(await totalText(page), `Total: ${REPORT_FILES_BY_SIZE.length}`)
      assert.deepEqual(await headers(page), [
        'name',
        'server_name',
        'full_path',
        'size',
        'modified',
        'score',
        'snippet',
      ])
      // every snippet emphasises the term, and its score has two decimals
      const count = await snippetCells(page).count()
      assert.equal(count, REPORT_FILES_BY_SIZE.length)
      for (let i = 0; i < count; i++) {
        const cell = snippetCells(page).nth(i)
        assert.deepEqual(await cell.locator('b').allInnerTexts(), ['report'], await cell.innerHTML())
      }
      for (const score of await page.locator('.result-table__row [data-column="score"]').allInnerTexts())
        assert.match(score, /^\d+\.\d\d$/)
      // a file's own markup is text in its snippet
      const row = page.locator('.result-table__row', { hasText: 'shown-as-text.txt' })
      assert.match(await row.locator('[data-column="snippet"]').innerText(), /^report: <script>wi/)
      assert.equal(await row.locator('[data-column="snippet"] script, [data-column="snippet"] img').count(), 0)
      assert.equal(await page.evaluate(() => window.__pwned), undefined)
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })

  test('the Score column: shown while sorting by score, otherwise only when some row has a score', async () => {
    const { page, searches } = await openContentSearch({ contentSortByPref: 'none' })
    const reply = (rows) =>
      env.service.setFault({ endpoint: 'content_search', status: 200, body: { data: rows, total: rows.length } })
    const row = (name, extra) => ({
      name,
      full_path: `/x/${name}`,
      server_name: 'local',
      size: 1,
      modified: 0,
      ...extra,
    })
    try {
      let n = 0
      for (const [label, rows, action, shown] of [
        [
          'sort none, a row with a score',
          [row('a.txt', { score: 0 }), row('b.txt', { score: 1.234 })],
          () => searchInput(page).fill('a'),
          true,
        ],
        [
          'sort none, no row with a score',
          [row('a.txt', { score: 0 }), row('b.txt')],
          () => searchInput(page).fill('ab'),
          false,
        ],
        [
          'sort score, no row with a score',
          [row('a.txt')],
          async () => {
            await openAdvanced(page)
            await choose(page, 'sort_by', 'Score')
          },
          true,
        ],
      ]) {
        await reply(rows)
        await action()
        await settle(page, searches, ++n)
        assert.equal((await headers(page)).includes('score'), shown, label)
      }
      assert.deepEqual(await page.locator('.result-table__row [data-column="score"]').allInnerTexts(), [''])
    } finally {
      await env.service.clearFaults()
      await page.close()
    }
  })
})

describe('advanced options', () => {
  test('each option reaches the request body, is saved, and shows or hides its dependent row', async () => {
    const { page, searches } = await openContentSearch()
    try {
      await searchInput(page).fill('report draft')
      let n = 1
      let body = await lastSearch(page, searches, n)
      assert.deepEqual(Object.keys(body), [
        'linear',
        'search_content',
        'mode',
        'fuzzy_distance',
        'score_top_k',
        'sort_by',
        'sort_asc',
        'snippet',
        'snippet_radius',
        'start',
        'end',
      ])
      assert.deepEqual(body, {
        linear: false,
        search_content: 'report<and>draft',
        mode: 'regular',
        fuzzy_distance: 2,
        score_top_k: 100,
        sort_by: 'score',
        sort_asc: false,
        snippet: false,
        snippet_radius: 100,
        start: 0,
        end: 9,
      })
      await openAdvanced(page)

      const click = (option) => () => page.locator(`[data-option="${option}"]`).click()
      const number = (option, value) => async () => {
        const input = page.locator(`[data-option="${option}"] input`)
        await input.fill(value)
        await input.press('Tab')
      }
      const modeChoices = async () => {
        await page.locator('[data-option="mode"]').click()
        const listId = await page.locator('[data-option="mode"] input[role="combobox"]').getAttribute('aria-controls')
        const items = await page.locator(`[id="${listId}"] .el-select-dropdown__item`).allInnerTexts()
        await page.keyboard.press('Escape')
        return items.map((s) => s.trim())
      }
      // [what is done, the action, fields of the request it sends, stored keys, rows shown, rows hidden]
      const cases = [
        [
          'mode Prefix',
          () => choose(page, 'mode', 'Prefix'),
          { mode: 'prefix', linear: false },
          { contentModePref: 'prefix' },
          [],
          ['fuzzy_distance'],
        ],
        [
          'mode Fuzzy',
          () => choose(page, 'mode', 'Fuzzy'),
          { mode: 'fuzzy', fuzzy_distance: 2 },
          { contentModePref: 'fuzzy' },
          ['fuzzy_distance'],
          [],
        ],
        [
          'fuzzy distance 4',
          number('fuzzy_distance', '4'),
          { fuzzy_distance: 4 },
          { contentFuzzyDistancePref: '4' },
          [],
          [],
        ],
        [
          'linear on forces regex',
          click('linear'),
          { linear: true, mode: 'regex', fuzzy_distance: 4 },
          { contentLinearPref: 'true', contentModePref: 'regex' },
          [],
          ['fuzzy_distance'],
        ],
        [
          'mode Wildcard while linear',
          () => choose(page, 'mode', 'Wildcard'),
          { mode: 'wildcard', fuzzy_distance: 4 },
          { contentModePref: 'wildcard' },
          [],
          [],
        ],
        [
          'linear off keeps the mode',
          click('linear'),
          { linear: false, mode: 'wildcard' },
          { contentLinearPref: 'false', contentModePref: 'wildcard' },
          [],
          [],
        ],
        [
          'sort by None',
          () => choose(page, 'sort_by', 'None'),
          { sort_by: 'none', score_top_k: 100 },
          { contentSortByPref: 'none' },
          [],
          ['score_top_k'],
        ],
        [
          'sort by Score',
          () => choose(page, 'sort_by', 'Score'),
          { sort_by: 'score' },
          { contentSortByPref: 'score' },
          ['score_top_k'],
          [],
        ],
        ['score top k 7', number('score_top_k', '7'), { score_top_k: 7 }, { contentScoreTopKPref: '7' }, [], []],
        ['sort ascending', click('sort_asc'), { sort_asc: true }, { contentSortAscPref: 'true' }, [], []],
        [
          'snippet on',
          click('snippet'),
          { snippet: true, snippet_radius: 100 },
          { contentSnippetPref: 'true' },
          ['snippet_radius'],
          [],
        ],
        [
          'snippet radius 20',
          number('snippet_radius', '20'),
          { snippet_radius: 20 },
          { contentSnippetRadiusPref: '20' },
          [],
          [],
        ],
        [
          'advanced expression on',
          click('advancedExpression'),
          { search_content: 'report draft' },
          { contentAdvancedExpression: 'true' },
          [],
          [],
        ],
        [
          'sort by File without a condition',
          () => choose(page, 'sort_by', 'File'),
          { sort_by: 'file' },
          { contentSortByPref: 'file' },
          [],
          ['score_top_k'],
        ],
      ]
      for (const [label, action, fields, stored, shown, hidden] of cases) {
        await action()
        body = await lastSearch(page, searches, ++n)
        for (const [field, value] of Object.entries(fields)) assert.deepEqual(body[field], value, `${label}: ${field}`)
        for (const [key, value] of Object.entries(stored))
          assert.equal(await getStorage(page, key), value, `${label}: ${key}`)
        for (const option of shown)
          assert.equal(await page.locator(`[data-option="${option}"]`).count(), 1, `${label}: ${option} shown`)
        for (const option of hidden)
          assert.equal(await page.locator(`[data-option="${option}"]`).count(), 0, `${label}: ${option} hidden`)
        if (label === 'linear on forces regex') assert.deepEqual(await modeChoices(), ['Regex', 'Wildcard'])
      }
      assert.equal(body.file_search_condition, undefined)
      assert.equal(body.load_icons, undefined)
      assert.equal(await page.locator('.configure-condition').isVisible(), true)
      // the icon switch only saves and searches again; its value is never sent
      await click('load_icons')()
      body = await lastSearch(page, searches, ++n)
      assert.equal(await getStorage(page, 'contentLoadIcons'), 'true')
      assert.equal(body.load_icons, undefined)
    } finally {
      await page.close()
    }
  })
})

describe('header sort', () => {
  test('Name, Full Path, Size and Modified sort through the file condition; Score sorts by score', async () => {
    const { page, searches } = await openContentSearch()
    try {
      await searchInput(page).fill('report')
      let n = 1
      await settle(page, searches, n)
      const header = (column) => page.locator(`.content-search-view .result-table__th[data-column="${column}"]`)
      const indicators = () =>
        page
          .locator('.content-search-view .result-table__th[aria-sort]')
          .evaluateAll((ths) => ths.map((th) => `${th.dataset.column} ${th.getAttribute('aria-sort')}`))

      await header('size').click()
      let body = await lastSearch(page, searches, ++n)
      assert.equal(body.sort_by, 'file')
      assert.equal(body.sort_asc, false, 'the content options keep their own direction')
      assert.deepEqual(body.file_search_condition, defaultCondition('size', true))
      assert.deepEqual(await storedCondition(page), defaultCondition('size', true))
      assert.equal(await getStorage(page, 'contentSortByPref'), 'file')
      assert.deepEqual(await indicators(), ['size ascending'])
      assert.deepEqual(await rowNames(page), REPORT_FILES_BY_SIZE)

      await header('size').click()
      body = await lastSearch(page, searches, ++n)
      assert.deepEqual(body.file_search_condition, defaultCondition('size', false))
      assert.deepEqual(await indicators(), ['size descending'])
      assert.deepEqual(await rowNames(page), [...REPORT_FILES_BY_SIZE].reverse())

      // the third click clears the indicator and sorts ascending again; another column keeps the stored condition
      await header('size').click()
      body = await lastSearch(page, searches, ++n)
      assert.deepEqual(body.file_search_condition, defaultCondition('size', true))
      await header('full_path').click()
      body = await lastSearch(page, searches, ++n)
      assert.deepEqual(body.file_search_condition, defaultCondition('full_path', true))
      assert.deepEqual(await indicators(), ['full_path ascending'])

      // Score: sorted by score in the click's direction, the indicator cleared, the condition kept but not sent
      await header('score').click()
      body = await lastSearch(page, searches, ++n)
      assert.deepEqual([body.sort_by, body.sort_asc, body.file_search_condition], ['score', true, undefined])
      assert.deepEqual(await indicators(), [])
      assert.equal(await getStorage(page, 'contentSortByPref'), 'score')
      assert.equal(await getStorage(page, 'contentSortAscPref'), 'true')
      assert.deepEqual(await storedCondition(page), defaultCondition('full_path', true))
      // with the indicator cleared, every Score click is the first of its cycle: ascending again
      await header('score').click()
      body = await lastSearch(page, searches, ++n)
      assert.deepEqual([body.sort_by, body.sort_asc], ['score', true])

      // Sort By "File" in the list sends the stored condition without moving the indicator; another choice clears it
      await openAdvanced(page)
      await choose(page, 'sort_by', 'File')
      body = await lastSearch(page, searches, ++n)
      assert.deepEqual(body.file_search_condition, defaultCondition('full_path', true))
      assert.deepEqual(await indicators(), [])
      await header('modified').click()
      await settle(page, searches, ++n)
      assert.deepEqual(await indicators(), ['modified ascending'])
      await choose(page, 'sort_by', 'None')
      body = await lastSearch(page, searches, ++n)
      assert.equal(body.sort_by, 'none')
      assert.deepEqual(await indicators(), [])
    } finally {
      await page.close()
    }
  })
})

describe('the file condition', () => {
  test('the dialog holds a working file-name view; Save stores its condition and searches with it, Cancel keeps it', async () => {
    const { page, searches, nameSearches, errors } = await openContentSearch({ contentSortByPref: 'file' })
    const dialog = page.locator('.file-condition-dialog')
    try {
      await searchInput(page).fill('report')
      let n = 1
      let body = await lastSearch(page, searches, n)
      assert.equal(body.file_search_condition, undefined)
      await openAdvanced(page)
      await page.locator('.configure-condition').click()
      await dialog.locator('.search-input input').waitFor()

      // the embedded view searches file names as it is typed into (its advanced expression is off)
      await dialog.locator('.search-input input').pressSequentially('foo bar', { delay: 20 })
      await page.waitForFunction(() =>
        [...document.querySelectorAll('.file-condition-dialog .result-table__row')].some((r) =>
          r.textContent.includes('foo-bar-report.txt'),
        ),
      )
      // A row can come from the search of a shorter text ("foo b"); the whole text's search follows it.
      await waitFor(() => nameSearches.at(-1)?.search_content === 'foo<and>bar', 'the search of the whole typed text')
      assert.equal(searches.length, n, 'typing in the dialog runs no content search')

      await dialog.locator('.file-condition-save').click()
      await page.locator('.el-message--success', { hasText: 'File search condition saved' }).waitFor()
      await dialog.waitFor({ state: 'hidden' })
      const stored = await storedCondition(page)
      assert.equal(stored.search_content, 'foo<and>bar')
      assert.deepEqual([stored.start, stored.end, stored.mode, stored.search_by], [0, 1, 'wildcard', 'name'])
      body = await lastSearch(page, searches, ++n)
      assert.deepEqual(body.file_search_condition, stored)
      assert.deepEqual(await rowNames(page), ['foo-bar-report.txt'])

      // opened again it shows the stored condition; Cancel closes it and changes nothing
      await page.locator('.configure-condition').click()
      const embedded = dialog.locator('.search-input input')
      await page.waitForFunction(
        () => document.querySelector('.file-condition-dialog .search-input input')?.value === 'foo<and>bar',
      )
      await embedded.fill('alpha')
      await page.waitForFunction(() =>
        [...document.querySelectorAll('.file-condition-dialog .result-table__row')].some((r) =>
          r.textContent.includes('alpha.txt'),
        ),
      )
      await dialog.locator('.file-condition-cancel').click()
      await dialog.waitFor({ state: 'hidden' })
      await page.waitForTimeout(300)
      assert.equal(searches.length, n)
      assert.deepEqual(await storedCondition(page), stored)
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })

  test('a stored condition that does not parse is ignored', async () => {
    const { page, searches, errors } = await openContentSearch({
      contentSortByPref: 'file',
      contentFileSearchCondition: '{"search_content": ',
    })
    try {
      await searchInput(page).fill('report')
      const body = await lastSearch(page, searches, 1)
      assert.equal(body.sort_by, 'file')
      assert.equal('file_search_condition' in body, false)
      assert.equal((await rowNames(page)).length, REPORT_FILES_BY_SIZE.length)
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })
})

describe('reset', () => {
  const KEPT = {
    contentPageSizePref: '20',
    contentFontSizePref: '16',
    contentRowHeightPref: '50',
    contentAdvancedCollapse: '["1"]',
    contentPageSelection: 'true',
    search_history_content: '[]',
    modePref: 'regex',
  }
  const OPTIONS = {
    contentLinearPref: 'true',
    contentModePref: 'wildcard',
    contentFuzzyDistancePref: '5',
    contentScoreTopKPref: '3',
    contentSortByPref: 'file',
    contentSortAscPref: 'true',
    contentSnippetPref: 'true',
    contentSnippetRadiusPref: '9',
    contentFileSearchCondition: JSON.stringify(defaultCondition('size', true)),
    contentAdvancedExpression: 'true',
    contentLoadIcons: 'false',
  }
  for (const [how, act] of [
    ['the Reset button', (page) => page.locator('.search-reset').click()],
    ['Escape with nothing open', (page) => page.keyboard.press('Escape')],
  ]) {
    test(`${how} removes the content keys and keeps the display settings and the section's open state`, async () => {
      const { page, searches } = await openContentSearch({ ...KEPT, ...OPTIONS })
      try {
        await searchInput(page).fill('report draft')
        const before = await lastSearch(page, searches, 1)
        assert.deepEqual(
          [before.mode, before.end, before.sort_by, before.search_content],
          ['wildcard', 19, 'file', 'report draft'],
        )
        assert.ok(before.file_search_condition)
        assert.ok((await headers(page)).includes('snippet'))
        // The search is recorded in the history a second later; the reset leaves the history as it is.
        const history = await waitFor(async () => {
          const stored = await getStorage(page, 'search_history_content')
          return stored?.includes('"report draft"') && stored
        }, 'the history entry')
        await act(page)
        await page.locator('.el-message--success', { hasText: 'Reset' }).waitFor()
        assert.equal(await searchInput(page).inputValue(), '')
        assert.equal(await totalText(page), 'Total: 0')
        assert.deepEqual(await rowNames(page), [])
        assert.equal(
          await page.evaluate(() => document.activeElement?.closest('.content-search-view .search-input') !== null),
          true,
        )
        assert.deepEqual(await headers(page), ['name', 'server_name', 'full_path', 'size', 'modified'])
        for (const key of CONTENT_OPTION_KEYS) assert.equal(await getStorage(page, key), null, key)
        for (const [key, value] of Object.entries({ ...KEPT, search_history_content: history })) {
          assert.equal(await getStorage(page, key), value, key)
        }
        assert.equal(await page.locator('[data-option="mode"]').isVisible(), true, 'the Advanced Options stay open')
        await page.waitForTimeout(400)
        assert.equal(await getStorage(page, 'contentAdvancedCollapse'), '["1"]')
        assert.equal(searches.length, 1, 'a reset runs no search')

        await searchInput(page).fill('report draft')
        const after = await lastSearch(page, searches, 2)
        assert.deepEqual(after, {
          linear: false,
          search_content: 'report<and>draft',
          mode: 'regular',
          fuzzy_distance: 2,
          score_top_k: 100,
          sort_by: 'score',
          sort_asc: false,
          snippet: false,
          snippet_radius: 100,
          start: 0,
          end: 19,
        })
      } finally {
        await page.close()
      }
    })
  }
})

describe('bad replies', () => {
  test('a hostile snippet shows its text with the matches emphasised and runs, loads and navigates nothing', async () => {
    const hostile =
      '<b>match</b> before <script>window.__pwned = "script"</script>' +
      '<img src="http://192.0.2.1/pixel.png" onerror="window.__pwned = \'img\'">' +
      '<a id="evil-link" href="javascript:window.__pwned = \'href\'">link text</a>' +
      '<iframe src="http://192.0.2.1/frame" srcdoc="<script>parent.__pwned = \'iframe\'</script>"></iframe>' +
      '<svg><image href="http://192.0.2.1/i.svg" onload="window.__pwned = \'svg\'"/></svg>' +
      '<style>* { display: none !important }</style><em onmouseover="window.__pwned = \'hover\'">after</em>'
    await env.service.setFault({
      endpoint: 'content_search',
      status: 200,
      body: {
        // no total; a score as text; a row without a snippet and one whose snippet is not text
        data: [
          {
            name: 'evil.txt',
            full_path: '/x/evil.txt',
            server_name: 'local',
            size: 10,
            modified: 0,
            score: '1.5',
            snippet: hostile,
          },
          { name: 'no-snippet.txt', full_path: '/x/no-snippet.txt', server_name: 'local', size: 1, modified: 0 },
          {
            name: 'odd-snippet.txt',
            full_path: '/x/odd-snippet.txt',
            server_name: 'local',
            size: 1,
            modified: 0,
            snippet: { html: '<b>x</b>' },
          },
        ],
      },
    })
    const { page, searches, errors, foreignRequests } = await openContentSearch({
      contentSnippetPref: 'true',
      contentSortByPref: 'none',
    })
    try {
      await searchInput(page).fill('match')
      await settle(page, searches, 1)
      assert.deepEqual(await rowNames(page), ['evil.txt', 'no-snippet.txt', 'odd-snippet.txt'])
      assert.equal(await totalText(page), 'Total: 3')
      assert.deepEqual(await page.locator('.result-table__row [data-column="score"]').allInnerTexts(), ['1.50', '', ''])
      const cell = snippetCells(page).first()
      assert.deepEqual(await cell.locator('b').allInnerTexts(), ['match'])
      assert.equal(await cell.locator('em').innerText(), 'after')
      assert.match(await cell.innerText(), /^match before link text/)
      assert.equal(
        await cell
          .locator('script, img, a, iframe, svg, image, style, [onerror], [onload], [onmouseover], [href], [src]')
          .count(),
        0,
      )
      assert.deepEqual(
        await snippetCells(page)
          .allInnerTexts()
          .then((t) => t.slice(1).map((s) => s.trim())),
        ['', ''],
      )
      await cell.getByText('link text').click()
      await cell.locator('em').hover()
      await page.waitForTimeout(500)
      assert.equal(await page.evaluate(() => window.__pwned), undefined)
      assert.equal(new URL(page.url()).pathname, '/content-search')
      assert.equal(await page.locator('.result-table__row').first().isVisible(), true, 'no style reached the page')
      assert.deepEqual(foreignRequests, [])
      assert.deepEqual(errors, [])
    } finally {
      await env.service.clearFaults()
      await page.close()
    }
  })
})

describe('accessibility', () => {
  test('the view with snippets and the Advanced Options open, and the condition dialog, have no serious or critical violations', async () => {
    const { page, searches, errors } = await openContentSearch({
      contentSnippetPref: 'true',
      contentSortByPref: 'file',
    })
    try {
      await searchInput(page).fill('report')
      await settle(page, searches, 1)
      await openAdvanced(page)
      await expectNoSeriousA11yViolations(page)
      await page.locator('.configure-condition').click()
      await page.locator('.file-condition-dialog .search-input input').fill('report')
      await page.locator('.file-condition-dialog .result-table__row').first().waitFor()
      await expectNoSeriousA11yViolations(page)
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })
})
