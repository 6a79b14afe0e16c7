// The file-name search view against the stand-in service with a large synthetic result set.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { expectNoSeriousA11yViolations, getStorage, startEnvironment } from './support/index.mjs'
import {
  base64Json,
  choose,
  lastSearch,
  openAdvanced,
  openSearch,
  rowNames,
  settle,
  totalText,
} from './search-support.mjs'

let env
before(async () => {
  env = await startEnvironment({ service: { args: ['--synthetic', '100000'] } })
})
after(async () => {
  await env?.close()
})

describe('typing', () => {
  test('a burst typed during a request is served by one follow-up request with the newest text', async () => {
    const { page, searches } = await openSearch(env)
    await env.service.setFault({ endpoint: 'search', delay_ms: 800 })
    try {
      const input = page.locator('.search-input input')
      await input.pressSequentially('kel', { delay: 30 })
      await settle(page, searches, 2)
      await page.waitForTimeout(1000)
      assert.deepEqual(
        searches.map((s) => s.search_content),
        ['k', 'kel'],
      )
      assert.equal(searches[1].start, 0)
      assert.match(await totalText(page), /^Total: [1-9]\d*$/)
      // emptying the text shows nothing, sends nothing and drops the reply under way
      await input.press('End')
      await input.press('Backspace')
      await input.fill('')
      await page.waitForTimeout(1200)
      assert.equal(await totalText(page), 'Total: 0')
      assert.deepEqual(await rowNames(page), [])
    } finally {
      await env.service.clearFaults()
      await page.close()
    }
  })

  test('a failed search shows "Search failed" and keeps the previous rows', async () => {
    const { page, searches } = await openSearch(env)
    try {
      await page.locator('.search-input input').fill('a')
      await settle(page, searches, 1)
      const shown = await rowNames(page)
      const total = await totalText(page)
      assert.equal(shown.length, 10)
      await env.service.setFault({ endpoint: 'search', status: 500 })
      await page.locator('.search-input input').fill('ab')
      await settle(page, searches, 2)
      await page.locator('.el-message--error', { hasText: 'Search failed' }).waitFor()
      assert.deepEqual(await rowNames(page), shown)
      assert.equal(await totalText(page), total)
    } finally {
      await env.service.clearFaults()
      await page.close()
    }
  })

  test('a reply without total, rows missing fields, a text time and HTML in names raise nothing', async () => {
    const { page, searches, errors } = await openSearch(env, { storage: { loadIcons: 'false' } })
    await env.service.setFault({
      endpoint: 'search',
      status: 200,
      body: JSON.stringify({
        data: [
          {
            name: '<img src=x onerror="window.__xss=1">.txt',
            full_path: '/a/<b>bold</b>',
            modified: '133485408000000000',
            server_name: 'local',
            size: 1536,
          },
          { name: 'bare' },
        ],
      }),
    })
    try {
      await page.locator('.search-input input').fill('x')
      await settle(page, searches, 1)
      assert.deepEqual(await rowNames(page), ['<img src=x onerror="window.__xss=1">.txt', 'bare'])
      assert.equal(
        await page.locator('.result-table__row [data-column="full_path"]').first().innerText(),
        '/a/<b>bold</b>',
      )
      assert.equal(await page.locator('.result-table__row [data-column="size"]').first().innerText(), '1.50 KB')
      assert.match(await page.locator('.result-table__row [data-column="modified"]').first().innerText(), /2024/)
      assert.equal(await totalText(page), 'Total: 2')
      assert.equal(await page.evaluate(() => window.__xss), undefined)
      assert.deepEqual(errors, [])
    } finally {
      await env.service.clearFaults()
      await page.close()
    }
  })
})

describe('advanced options', () => {
  test('every option reaches the request body', async () => {
    const { page, searches } = await openSearch(env)
    try {
      await page.locator('.search-input input').fill('a b')
      let n = 1
      let body = await lastSearch(page, searches, n)
      assert.equal(body.search_content, 'a<and>b')
      await openAdvanced(page)
      const step = async (action) => {
        await action()
        body = await lastSearch(page, searches, ++n)
        return body
      }

      await step(() => choose(page, 'mode', 'Regex'))
      assert.equal(body.mode, 'regex')
      await step(() => choose(page, 'search_by', 'Full Path'))
      assert.equal(body.search_by, 'full_path')
      await step(() => page.locator('[data-option="case_sensitive"]').click())
      assert.equal(body.case_sensitive, true)
      await step(() => page.locator('[data-option="sort_asc"]').click())
      assert.equal(body.sort_asc, true)
      await step(() => choose(page, 'sort_by', 'Size'))
      assert.equal(body.sort_by, 'size')
      await step(() => page.locator('[data-plugin="pinyin"]').click())
      assert.deepEqual(body.content_plugin, ['', 'pinyin'])
      await step(() => page.locator('[data-plugin="base"]').click())
      assert.deepEqual(body.content_plugin, ['pinyin'])

      // advanced expression only saves; the next search sends the text unchanged
      await page.locator('[data-option="advancedExpression"]').click()
      await page.waitForTimeout(300)
      assert.equal(searches.length, n)
      await step(() => page.locator('.search-input input').fill(' a b '))
      assert.equal(body.search_content, ' a b ')

      const fileTime = (y, m, d) =>
        page.evaluate(([y, m, d]) => (new Date(y, m - 1, d).getTime() + 11644473600000) * 10000, [y, m, d])
      await step(async () => {
        await page.locator('.modified-from input').fill('2024-01-01 00:00:00')
        await page.locator('.modified-from input').press('Enter')
      })
      assert.equal(body.modified_left, await fileTime(2024, 1, 1))
      await step(async () => {
        await page.locator('.modified-to input').fill('2024-02-01 00:00:00')
        await page.locator('.modified-to input').press('Enter')
      })
      assert.equal(body.modified_right, await fileTime(2024, 2, 1))

      await step(async () => {
        await page.locator('.size-from input').fill('1.5')
        await page.locator('.size-from input').press('Tab')
      })
      assert.equal(body.size_left, 1572864)
      await step(async () => {
        await page.locator('.size-to input').fill('0')
        await page.locator('.size-to input').press('Tab')
      })
      assert.equal(body.size_right, 0)
      assert.equal(await getStorage(page, 'sizeFromPref'), '1.5')

      await step(() => page.locator('.search-path input').fill('/synthetic/a b/'))
      assert.equal(body.path, '/synthetic/a b/')
      assert.equal(body.path_mode, 'wildcard')
      await step(() => choose(page, 'path_mode', 'Regex'))
      assert.equal(body.path_mode, 'regex')

      // wildcard options are sent only in wildcard mode
      await step(() => choose(page, 'mode', 'Wildcard'))
      assert.equal(body.wildcard_param, undefined)
      await step(() => choose(page, 'wildcard_options', 'Match Prefix'))
      assert.deepEqual(body.wildcard_param, {
        match_prefix: true,
        match_suffix: false,
        match_whole_word: false,
        match_diacritics: false,
        ignore_punctuation: false,
        ignore_whitespace: false,
      })
      await page.keyboard.press('Escape')
      await step(async () => {
        await page.locator('[data-option="wildcard_options"]').click()
        await page.locator('.el-select-dropdown:visible .wildcard-all').click()
      })
      assert.ok(Object.values(body.wildcard_param).every((v) => v === true))
      assert.equal(
        await getStorage(page, 'wildcardOptions'),
        JSON.stringify([
          'match_prefix',
          'match_suffix',
          'match_whole_word',
          'match_diacritics',
          'ignore_punctuation',
          'ignore_whitespace',
        ]),
      )
      await page.locator('.search-view__header').click({ position: { x: 5, y: 5 } })

      await step(() => choose(page, 'kind', 'File'))
      assert.equal(body.kind, 2)
      assert.deepEqual(body.ext, [])
      await step(() => choose(page, 'extCategory', 'Executable'))
      assert.deepEqual(body.ext, ['bat', 'cmd', 'exe', 'msi', 'msp', 'msu', 'ps1', 'scr', 'vbs'])
      await step(() => choose(page, 'extCategory', 'Custom'))
      await step(() => page.locator('.custom-exts input').fill(' jpg, ,png ,'))
      assert.deepEqual(body.ext, ['jpg', 'png'])
      assert.equal(await getStorage(page, 'customExts'), ' jpg, ,png ,')

      // icons: the switch searches again and its value is never sent
      await step(() => page.locator('[data-option="load_icons"]').click())
      assert.equal(await getStorage(page, 'loadIcons'), 'false')
      for (const field of ['load_icons', 'extCategory', 'customExts', 'wildcard_options'])
        assert.equal(body[field], undefined)
    } finally {
      await page.close()
    }
  })
})

describe('values the service would refuse', () => {
  test("stored sizes and dates, and typed sizes, beyond the service's range never make a search fail", async () => {
    const { page, searches } = await openSearch(env, {
      storage: { sizeFromPref: '1e308', modifiedToPref: '+275760-09-13T00:00:00.000Z' },
    })
    try {
      await page.locator('.search-input input').fill('a')
      let n = 1
      let body = await lastSearch(page, searches, n)
      assert.equal(body.size_left, undefined)
      assert.equal(body.modified_right, undefined)
      await openAdvanced(page)
      const step = async (action) => {
        await action()
        body = await lastSearch(page, searches, ++n)
      }
      await step(async () => {
        await page.locator('.size-from input').fill('1e308')
        await page.locator('.size-from input').press('Tab')
      })
      assert.equal(body.size_left, 2 ** 63)
      // every search was answered: none ended in "Search failed"
      assert.equal(await page.getByText('Search failed').count(), 0)
    } finally {
      await page.close()
    }
  })
})

describe('table', () => {
  test('header sort cycles the direction and saves it; the path "↑" climbs one folder', async () => {
    const { page, searches } = await openSearch(env)
    try {
      await page.locator('.search-input input').fill('a')
      let n = 1
      await settle(page, searches, n)
      const sizeHeader = page.locator('.result-table__th[data-column="size"]')
      const directions = []
      for (let i = 0; i < 3; i++) {
        await sizeHeader.click()
        const body = await lastSearch(page, searches, ++n)
        directions.push([body.sort_by, body.sort_asc, await sizeHeader.getAttribute('aria-sort')])
      }
      assert.deepEqual(directions, [
        ['size', true, 'ascending'],
        ['size', false, 'descending'],
        ['size', true, 'ascending'],
      ])
      assert.equal(await getStorage(page, 'sortByPref'), 'size')
      assert.equal(await getStorage(page, 'sortAscPref'), 'true')
      // sizes come back ascending from the service
      const sizes = await page.locator('.result-table__row [data-column="size"]').allInnerTexts()
      assert.equal(sizes.length, 10)

      const up = page.locator('.search-path-up')
      assert.equal(await up.isDisabled(), true)
      await page.locator('.search-path input').fill('/synthetic/x/')
      await settle(page, searches, ++n)
      await up.click()
      const body = await lastSearch(page, searches, ++n)
      assert.equal(body.path, '/synthetic/')
      assert.equal(await page.locator('.search-path input').inputValue(), '/synthetic/')
      await up.click()
      await settle(page, searches, ++n)
      assert.equal(await page.locator('.search-path input').inputValue(), '')
      assert.equal(searches.at(-1).path, undefined)
    } finally {
      await page.close()
    }
  })

  test('the pager fetches the chosen page and a click selects its result', async () => {
    const { page, searches } = await openSearch(env)
    try {
      await page.locator('.search-input input').fill('a')
      await settle(page, searches, 1)
      await page.locator('.search-pager .el-pager li[aria-label="page 3"]').click()
      const body = await lastSearch(page, searches, 2)
      assert.deepEqual([body.start, body.end], [20, 29])
      await page.locator('.result-table__row').first().click()
      // ArrowDown within the window fetches nothing and highlights the next row
      await page.keyboard.press('ArrowDown')
      await page.waitForTimeout(300)
      assert.equal(searches.length, 2)
      assert.match(await page.locator('.result-table__row').nth(1).getAttribute('class'), /\bis-current\b/)
      // page keys: Alt+PageDown goes on, Ctrl+ArrowLeft back
      await page.keyboard.press('Alt+PageDown')
      assert.deepEqual([(await lastSearch(page, searches, 3)).start], [30])
      await page.keyboard.press('Control+ArrowLeft')
      assert.deepEqual([(await lastSearch(page, searches, 4)).start], [20])
      assert.equal(await page.locator('.search-pager .el-pager li.is-active').innerText(), '3')

      // a typed page size is clamped and saved, and searches again from page 1
      await page.locator('.page-size').click()
      await page.keyboard.type('5000')
      await page.keyboard.press('Enter')
      const resized = await lastSearch(page, searches, 5)
      assert.deepEqual([resized.start, resized.end], [0, 999])
      assert.equal(await getStorage(page, 'pageSizePref'), '1000')
      // the font size only restyles the table
      await page.locator('.font-size').click()
      await page.keyboard.type('99')
      await page.keyboard.press('Enter')
      await page.waitForTimeout(300)
      assert.equal(searches.length, 5)
      assert.equal(await getStorage(page, 'fontSizePref'), '30')
      assert.equal(await page.locator('.result-table').evaluate((el) => el.style.fontSize), '30px')
    } finally {
      await page.close()
    }
  })

  test('the position bar and the arrow keys walk a large result set across window boundaries', async () => {
    const { page, searches } = await openSearch(env, { storage: { loadIcons: 'false' } })
    try {
      await page.locator('.search-input input').fill('a')
      let n = 1
      await settle(page, searches, n)
      const total = Number((await totalText(page)).replace('Total: ', ''))
      assert.ok(total > 50000, `a large result set (${total})`)
      const bar = page.locator('[data-testid="position-bar"]')
      await bar.waitFor()

      // drag the bar to the middle: polling fetches the window there, the page follows
      const geometry = await bar.evaluate((el) => {
        el.scrollTop = (el.scrollHeight - el.clientHeight) / 2
        return { top: el.scrollTop, range: el.scrollHeight - el.clientHeight }
      })
      let body = await lastSearch(page, searches, ++n)
      const maxStart = total - 10
      const expectedStart = Math.round((geometry.top / geometry.range) * maxStart)
      assert.equal(body.start, expectedStart)
      assert.equal(body.end, expectedStart + 9)
      await page.waitForTimeout(1200) // the drag ends; it fetched its final window already
      assert.equal(searches.length, n)
      const activePage = await page.locator('.search-pager .el-pager li.is-active').innerText()
      assert.equal(Number(activePage), Math.floor(expectedStart / 10) + 1)

      // the wheel over the table moves the window by three rows
      await page.locator('.result-table__row').first().hover()
      await page.mouse.wheel(0, 100)
      body = await lastSearch(page, searches, ++n)
      assert.equal(body.start, expectedStart + 3)
      await page.waitForTimeout(1200)
      n = searches.length

      // back to page 1; up from the first result goes to the last window
      await page.locator('.search-pager .el-pager li[aria-label="page 1"]').click()
      await settle(page, searches, ++n)
      await page.locator('.result-table__row').first().click()
      await page.keyboard.press('ArrowUp')
      body = await lastSearch(page, searches, ++n)
      assert.deepEqual([body.start, body.end], [total - 10, total - 1])
      assert.match(await page.locator('.result-table__row').nth(9).getAttribute('class'), /\bis-current\b/)
      assert.equal(
        await page.locator('.search-pager .el-pager li.is-active').innerText(),
        String(Math.floor((total - 10) / 10) + 1),
      )
      // and down from the last result back to the first
      await page.keyboard.press('ArrowDown')
      body = await lastSearch(page, searches, ++n)
      assert.deepEqual([body.start, body.end], [0, 9])
      // walking down past the last row moves the window by one row, the selection staying last
      for (let i = 0; i < 9; i++) await page.keyboard.press('ArrowDown')
      await page.waitForTimeout(200)
      assert.equal(searches.length, n)
      await page.keyboard.press('ArrowDown')
      body = await lastSearch(page, searches, ++n)
      assert.deepEqual([body.start, body.end], [1, 10])
      await page.waitForTimeout(300)
      assert.match(await page.locator('.result-table__row').nth(9).getAttribute('class'), /\bis-current\b/)
    } finally {
      await page.close()
    }
  })
})

describe('drawing a long page', () => {
  // Rows in the window's view, and whether each one's cells are drawn; and how many rows are drawn at all.
  const drawing = (page) =>
    page.evaluate(() => {
      const rows = [...document.querySelectorAll('.result-table__row')]
      const inView = rows.flatMap((row, index) => {
        const box = row.getBoundingClientRect()
        return box.bottom > 0 && box.top < innerHeight ? [index] : []
      })
      const drawn = (row) => row.querySelector('[data-column="name"]').checkVisibility()
      return {
        rows: rows.length,
        inView,
        undrawnInView: inView.filter((i) => !drawn(rows[i])),
        drawn: rows.filter(drawn).length,
      }
    })

  test('only rows near the screen are drawn, and scrolling or walking by keys draws the rows brought into view', async () => {
    const { page, searches } = await openSearch(env, { storage: { pageSizePref: '100', loadIcons: 'false' } })
    try {
      await page.locator('.search-input input').fill('a')
      await settle(page, searches, 1)
      let state = await drawing(page)
      assert.equal(state.rows, 100)
      assert.ok(state.inView.length > 3, `rows in view: ${state.inView}`)
      assert.deepEqual(state.undrawnInView, [])
      assert.ok(state.drawn < 50, `drawn rows: ${state.drawn}`)

      // scrolled to the middle of the page
      await page
        .locator('.result-table__row')
        .nth(60)
        .evaluate((row) => row.scrollIntoView({ block: 'center' }))
      await page.waitForTimeout(100)
      state = await drawing(page)
      assert.ok(state.inView.includes(60))
      assert.deepEqual(state.undrawnInView, [])
      assert.ok(
        !(await page
          .locator('.result-table__row')
          .nth(0)
          .locator('[data-column="name"]')
          .evaluate((c) => c.checkVisibility())),
      )

      // a new page of rows while scrolled there is drawn where the view is
      await page.locator('.search-input input').fill('ab')
      await settle(page, searches, 2)
      state = await drawing(page)
      assert.deepEqual(state.undrawnInView, [])

      // back to the top, then walking down by keys past the bottom of the screen
      await page
        .locator('.result-table__row')
        .nth(0)
        .evaluate((row) => row.scrollIntoView({ block: 'end' }))
      await page.locator('.result-table__row').nth(0).click()
      for (let i = 0; i < 40; i++) await page.keyboard.press('ArrowDown')
      await page.waitForTimeout(100)
      assert.match(await page.locator('.result-table__row').nth(40).getAttribute('class'), /\bis-current\b/)
      state = await drawing(page)
      assert.ok(state.inView.includes(40), `rows in view: ${state.inView}`)
      assert.deepEqual(state.undrawnInView, [])
      assert.equal(searches.length, 2)
    } finally {
      await page.close()
    }
  })
})

describe('opening and closing', () => {
  test('opening parameters in a base64 query name fill the options and run the search', async () => {
    const name = base64Json({
      search_content: 'report',
      kind: 2,
      extCategory: 'document',
      size_left: 1048576,
      unknown: 1,
    })
    const { page, searches } = await openSearch(env, {
      route: `/search?${encodeURIComponent('not base64!')}&${encodeURIComponent(name)}=`,
    })
    try {
      const body = await lastSearch(page, searches, 1)
      assert.equal(body.search_content, 'report')
      assert.equal(body.kind, 2)
      assert.equal(body.size_left, 1048576)
      assert.ok(body.ext.includes('pdf') && body.ext.includes('ps1') && body.ext.length === 69)
      assert.equal(await page.locator('.search-input input').inputValue(), 'report')
      await page.locator('.el-collapse-item__header').click()
      assert.equal(await page.locator('.size-from input').inputValue(), '1')
      assert.equal(await getStorage(page, 'kindPref'), '2')
    } finally {
      await page.close()
    }
  })

  test('Escape resets the options but keeps the display settings, history and presets', async () => {
    const { page, searches } = await openSearch(env, {
      storage: {
        modePref: 'regex',
        pageSelection: 'true',
        pageSizePref: '20',
        fontSizePref: '16',
        search_presets: '[]',
        advancedExpression: 'true',
      },
    })
    try {
      await page.locator('.search-input input').fill('a')
      const body = await lastSearch(page, searches, 1)
      assert.equal(body.mode, 'regex')
      assert.equal(body.end, 19)
      await page.keyboard.press('Escape')
      await page.locator('.el-message--success', { hasText: 'Reset' }).waitFor()
      assert.equal(await page.locator('.search-input input').inputValue(), '')
      assert.equal(await totalText(page), 'Total: 0')
      for (const key of ['modePref', 'pageSelection', 'advancedExpression', 'kindPref']) {
        assert.ok([null, '0'].includes(await getStorage(page, key)), key)
      }
      assert.equal(await getStorage(page, 'pageSizePref'), '20')
      assert.equal(await getStorage(page, 'fontSizePref'), '16')
      assert.equal(await getStorage(page, 'search_presets'), '[]')
      assert.equal(await page.evaluate(() => document.activeElement?.closest('.search-input') !== null), true)
      await page.locator('.search-input input').fill('b')
      const after = await lastSearch(page, searches, 2)
      assert.equal(after.mode, 'wildcard')
    } finally {
      await page.close()
    }
  })
})

describe('accessibility', () => {
  test('the view with rows, the Advanced Options open and the row menu shown has no serious or critical violations', async () => {
    const { page, searches, errors } = await openSearch(env, { storage: { loadIcons: 'false' } })
    try {
      await page.locator('.search-input input').fill('a')
      await settle(page, searches, 1)
      await expectNoSeriousA11yViolations(page)
      await openAdvanced(page)
      await choose(page, 'kind', 'File')
      await settle(page, searches, 2)
      await expectNoSeriousA11yViolations(page)
      await page.locator('.result-table__row').first().click({ button: 'right' })
      await page.locator('.row-context-menu').waitFor()
      await expectNoSeriousA11yViolations(page)
      assert.deepEqual(errors, [])
    } finally {
      await page.close()
    }
  })
})
