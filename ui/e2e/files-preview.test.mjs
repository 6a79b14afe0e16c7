// The file preview against the stand-in service on the demo tree: every kind shows its content, hostile
// Markdown and HTML run and load nothing, a huge text is read only in part, colouring follows the theme,
// failures end in the error panel with Download, and the dialog passes the accessibility check.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import {
  cpSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  closeSync,
  ftruncateSync,
  writeSync,
  rmSync,
  writeFileSync,
} from 'node:fs'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { repoDir, startEnvironment } from './support/index.mjs'
import { expectNoSeriousA11yViolations } from './support/a11y.mjs'
import { CUT_UTF16_FILE, ENCODING_FILES, writeEncodingFiles } from './support/encodingFixtures.mjs'
import { openSearch, settle } from './search-support.mjs'

const HTML_NAME = '<img src=x onerror=window.__pwned=1>.txt'

let env
let work
let trap
const trapHits = []

/** A sparse file of `size` bytes whose first 3 MiB are lines of text (more than the preview reads). */
function sparseLog(file, size) {
  const fd = openSync(file, 'w')
  writeSync(fd, Array.from({ length: 120000 }, (_, i) => `line ${i} of the huge log`).join('\n') + '\n')
  ftruncateSync(fd, size)
  closeSync(fd)
}

function hostileFiles(trapUrl) {
  const active = [
    `<script>window.__pwned = 'script'</script>`,
    `<img src="${trapUrl}/img.png" onerror="window.__pwned='onerror'">`,
    `<img srcset="${trapUrl}/srcset.png 2x">`,
    `<link rel="stylesheet" href="${trapUrl}/style.css">`,
    `<style>@import url("${trapUrl}/import.css"); body { background: url("${trapUrl}/bg.png") }</style>`,
    `<p style="background-image:url('${trapUrl}/inline.png')">styled</p>`,
    `<iframe src="${trapUrl}/frame.html"></iframe>`,
    `<form action="${trapUrl}/form"><input name="q" value="x"><button id="submit-it">go</button></form>`,
    `<meta http-equiv="refresh" content="0;url=${trapUrl}/refresh">`,
    `<base href="${trapUrl}/">`,
    `<a id="evil-link" href="${trapUrl}/clicked">a link</a>`,
    `<a href="javascript:window.__pwned='js-link'">js link</a>`,
    `<svg><image href="${trapUrl}/svg.png"/><script>window.__pwned='svg'</script></svg>`,
    `<object data="${trapUrl}/object"></object><embed src="${trapUrl}/embed">`,
    `<video src="${trapUrl}/v.webm" poster="${trapUrl}/poster.png" autoplay></video>`,
    `<div onclick="window.__pwned='click'" id="click-me">click me</div>`,
    `<p style="position:fixed;inset:0;z-index:99999;background:red">overlay</p>`,
  ].join('\n')
  return {
    'hostile/evil.html': `<!doctype html><html><head><title>evil</title></head><body><h1>Harmless heading</h1>\n${active}\n</body></html>\n`,
    'hostile/evil.md': `# Markdown heading\n\nSome *text* and ![remote](${trapUrl}/md-image.png) and [a link](${trapUrl}/md-link).\n\n${active}\n`,
  }
}

before(async () => {
  trap = createServer((req, res) => {
    trapHits.push(req.url)
    res.writeHead(200, { 'Access-Control-Allow-Origin': '*' })
    res.end('')
  })
  await new Promise((resolve) => trap.listen(0, '127.0.0.1', resolve))
  const trapUrl = `http://127.0.0.1:${trap.address().port}`

  work = mkdtempSync(path.join(tmpdir(), 'quillmere-preview-'))
  const root = path.join(work, 'root')
  cpSync(path.join(repoDir, 'devservice', 'demo-tree'), root, { recursive: true })
  const extra = {
    ...hostileFiles(trapUrl),
    'broken/broken.docx': 'PK\u0003\u0004 this is not a zip',
    'broken/broken.xlsx': 'PK\u0003\u0004 truncated',
    'broken/broken.pptx': Buffer.from([0x50, 0x4b, 0x03, 0x04, 0, 0, 0]),
    'broken/broken.pdf': '%PDF-1.4\n1 0 obj\n<< /Type /Catalog',
    'legacy/old-letter.doc': Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]),
    [`names/${HTML_NAME}`]: 'named with markup',
    'gone/vanishing.txt': 'soon gone',
  }
  for (const [name, content] of Object.entries(extra)) {
    mkdirSync(path.dirname(path.join(root, name)), { recursive: true })
    writeFileSync(path.join(root, name), content)
  }
  writeEncodingFiles(path.join(root, 'encodings'))
  mkdirSync(path.join(root, 'big'))
  sparseLog(path.join(root, 'big', 'huge-server.out'), 1024 * 1024 * 1024)
  // About 400 KB of source, its last line marked.
  const functions = Array.from(
    { length: 3000 },
    (_, i) => `function step${i}(value) {\n  return value + ${i} // step ${i}\n}\n`,
  )
  writeFileSync(
    path.join(root, 'big', 'long-source.js'),
    `${functions.join('\n')}\nconst LAST_LINE = 'end of the source'\n`,
  )
  env = await startEnvironment({ service: { root } })
})

after(async () => {
  await env?.close()
  await new Promise((resolve) => (trap ? trap.close(resolve) : resolve()))
  if (work) rmSync(work, { recursive: true, force: true })
})

function rowOf(page, name) {
  return page
    .locator('.result-table__row')
    .filter({ has: page.locator('[data-column="name"]', { hasText: name }) })
    .first()
}

/** A search page with the preview opened from the row menu on the file `name` (found by `query`). */
async function openPreview(name, { query = name, session } = {}) {
  const s = session ?? (await openSearch(env))
  const { page, searches } = s
  const before = searches.length
  await page.locator('.search-input input').fill(query)
  await settle(page, searches, before + 1)
  await rowOf(page, name).click({ button: 'right', position: { x: 40, y: 5 } })
  await page.locator('.row-context-menu [data-entry="preview"]').click()
  await page.locator('.file-preview').waitFor()
  return s
}

const body = (page) => page.locator('.file-preview .file-preview__body')

/** Fails the test on any uncaught page error; closes the page. */
async function closing(session, fn) {
  try {
    await fn(session.page)
    assert.deepEqual(session.errors.map(String), [])
  } finally {
    await session.page.close()
  }
}

describe('each kind shows its content', () => {
  const cases = [
    ['letter.docx', async (page) => body(page).getByText('Thank you for the quarterly report.').waitFor()],
    [
      'budget.xlsx',
      async (page) => {
        await body(page).locator('.sheet-view__cell', { hasText: 'Servers' }).waitFor()
        await body(page).locator('.sheet-view__cell', { hasText: '1350' }).waitFor()
      },
    ],
    ['sales.csv', async (page) => body(page).locator('.sheet-view__cell', { hasText: 'north' }).first().waitFor()],
    ['slides.pptx', async (page) => body(page).getByText('Quillmere demo').first().waitFor()],
    [
      'report.pdf',
      async (page) => {
        await body(page).locator('canvas.pdf-page').first().waitFor()
        await page.waitForFunction(
          () => {
            const canvas = document.querySelector('.file-preview canvas.pdf-page')
            if (!canvas || canvas.width === 0) return false
            const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data
            for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 0 && data[i] < 128) return true
            return false
          },
          null,
          { timeout: 15000 },
        )
      },
    ],
    ['design.md', async (page) => body(page).locator('.markdown-body h2', { hasText: 'Design' }).waitFor()],
    ['index.html', async (page) => body(page).locator('.html-body h1', { hasText: 'Welcome' }).waitFor()],
    [
      'hello.py',
      async (page) => {
        await body(page).locator('.file-preview__code span[style*="color"]').first().waitFor()
        assert.match(await body(page).locator('.file-preview__code').innerText(), /def greet\(name: str\)/)
      },
    ],
    ['todo.txt', async (page) => body(page).locator('.file-preview__text', { hasText: 'water the plants' }).waitFor()],
    [
      'sunset.png',
      async (page) => {
        await page.waitForFunction(() => document.querySelector('.file-preview img')?.naturalWidth === 64)
      },
    ],
    [
      'tone-a440.wav',
      async (page) => {
        await page.waitForFunction(() => (document.querySelector('.file-preview video')?.readyState ?? 0) >= 1)
        await page.locator('.video-player__time', { hasText: '/ 0:01' }).waitFor()
      },
    ],
  ]
  for (const [name, check] of cases) {
    test(name, async () => {
      await closing(await openPreview(name), async (page) => {
        await check(page)
        assert.equal(await page.locator('.file-preview__error').count(), 0)
        assert.equal(await page.locator('.file-preview__title').innerText(), `Preview: ${name}`)
      })
    })
  }

  test('the WebM video plays: its time advances', async () => {
    await closing(await openPreview('moving-bar.webm', { query: 'moving-bar' }), async (page) => {
      await page.waitForFunction(() => (document.querySelector('.file-preview video')?.currentTime ?? 0) > 0.2, null, {
        timeout: 15000,
      })
      assert.equal(await page.locator('.video-player__play').innerText(), '⏸️')
    })
  })
})

describe('active content runs nothing and loads nothing', () => {
  for (const name of ['evil.md', 'evil.html']) {
    test(name, async () => {
      const session = await openSearch(env)
      const dialogs = []
      session.page.on('dialog', (dialog) => {
        dialogs.push(dialog.message())
        void dialog.dismiss()
      })
      const hitsBefore = trapHits.length
      await closing(await openPreview(name, { session, query: 'evil' }), async (page) => {
        await body(page).locator('h1').waitFor()
        const startUrl = page.url()
        await body(page)
          .locator('#evil-link')
          .click()
          .catch(() => {})
        await body(page)
          .locator('#click-me')
          .click({ force: true })
          .catch(() => {})
        await page.waitForTimeout(500)
        assert.equal(await page.evaluate(() => window.__pwned), undefined)
        assert.deepEqual(dialogs, [])
        assert.equal(page.url(), startUrl)
        assert.deepEqual(trapHits.slice(hitsBefore), [])
        for (const tag of [
          'script',
          'iframe',
          'form',
          'input',
          'object',
          'embed',
          'base',
          'meta',
          'link',
          'style',
          'video',
        ]) {
          assert.equal(await body(page).locator(tag).count(), 0, `${tag} removed`)
        }
        // The file's own fixed overlay stays inside the preview: the Close button can still be clicked.
        await page.locator('.file-preview__close').click()
        await page.locator('.file-preview').waitFor({ state: 'hidden' })
      })
    })
  }
})

describe('bounded text', () => {
  test('a 1 GiB file shows its first 2 MiB with a notice and Download', async () => {
    await closing(await openPreview('huge-server.out', { query: 'huge-server' }), async (page) => {
      await page.locator('.file-preview__notice', { hasText: 'Showing the first 2 MiB of 1.00 GB' }).waitFor()
      await body(page).locator('.file-preview__text', { hasText: 'line 0 of the huge log' }).waitFor()
      assert.equal(await page.locator('.file-preview__notice button', { hasText: 'Download File' }).count(), 1)
    })
  })
})

describe('text in the encodings files are written in', () => {
  for (const file of ENCODING_FILES) {
    const shows = file.notText
      ? 'the not-a-text panel with Download'
      : `its text${file.note ? `, noted as ${file.note}` : ''}`
    test(`${file.name} shows ${shows}`, async () => {
      await closing(await openPreview(file.name), async (page) => {
        if (file.notText) {
          await page.locator('.file-preview__unsupported', { hasText: 'Not a text file' }).waitFor()
          assert.equal(await page.locator('.file-preview__unsupported button', { hasText: 'Download File' }).count(), 1)
          return
        }
        const content = body(page).locator('.file-preview__text, .file-preview__code, .markdown-body').first()
        await content.filter({ hasText: file.shows }).waitFor()
        assert.ok(!(await content.innerText()).includes('\uFFFD'), 'no replacement character')
        if (file.note) await page.locator('.file-preview__encoding', { hasText: `Encoding: ${file.note}` }).waitFor()
        else assert.equal(await page.locator('.file-preview__encoding').count(), 0)
      })
    })
  }

  test('a UTF-16 file cut at 2 MiB between the units of a pair ends on the character before, with no replacement', async () => {
    await closing(await openPreview(CUT_UTF16_FILE.name), async (page) => {
      await page.locator('.file-preview__notice', { hasText: 'Showing the first 2 MiB' }).waitFor()
      await page.locator('.file-preview__encoding', { hasText: 'Encoding: UTF-16 LE' }).waitFor()
      const view = body(page).locator('.file-preview__text')
      const rows = () =>
        view.evaluate((element) => [...element.querySelectorAll('.line-view__row')].map((row) => row.textContent))
      // Scrolled to the end on every check: the rest of the 2 MiB may arrive after a first scroll.
      await page.waitForFunction(() => {
        const text = document.querySelector('.file-preview__text')
        text.scrollTop = text.scrollHeight
        const rows = document.querySelectorAll('.file-preview__text .line-view__row')
        return rows.length > 0 && rows[rows.length - 1].textContent !== 'a😀'
      })
      const shown = await rows()
      assert.equal(shown.at(-1), CUT_UTF16_FILE.lastLine)
      assert.ok(!shown.some((row) => row.includes('\uFFFD')), 'no replacement character')
    })
  })
})

describe('long texts as a line view', () => {
  test('only the rows near the view are in the page; scrolling draws the rows there', async () => {
    await closing(await openPreview('huge-server.out', { query: 'huge-server' }), async (page) => {
      const view = body(page).locator('.file-preview__text')
      await view.locator('.line-view__row', { hasText: 'line 0 of the huge log' }).waitFor()
      // The whole 2 MiB is in rows: far more than are drawn.
      await page.waitForFunction(
        () => document.querySelector('.file-preview__text .line-view__content').offsetHeight > 60000 * 20,
      )
      await view.evaluate((element) => (element.scrollTop = 60000 * 20))
      await view.locator('.line-view__row', { hasText: /^line 60000 of the huge log$/ }).waitFor()
      const rows = await view.locator('.line-view__row').count()
      assert.ok(rows > 20 && rows < 200, `${rows} rows drawn`)
      assert.equal(await view.locator('.line-view__row', { hasText: /^line 0 of the huge log$/ }).count(), 0)
    })
  })

  test('a long source shows as text at once, its colours arrive, and its last line is coloured', async () => {
    await closing(await openPreview('long-source.js'), async (page) => {
      const view = body(page).locator('.file-preview__code')
      await view.locator('.line-view__row', { hasText: 'function step0(value) {' }).waitFor()
      await page.waitForFunction(
        () => document.querySelector('.file-preview__code')?.dataset.colours === 'complete',
        null,
        { timeout: 60000 },
      )
      await view.evaluate((element) => (element.scrollTop = element.scrollHeight))
      const last = view.locator('.line-view__row', { hasText: "const LAST_LINE = 'end of the source'" })
      await last.locator('span[style*="color"]').first().waitFor()
      assert.equal(await last.innerText(), "const LAST_LINE = 'end of the source'")
    })
  })
})

describe('theme', () => {
  test('switching to dark mode recolours the open code preview', async () => {
    await closing(await openPreview('hello.py'), async (page) => {
      const keyword = body(page).locator('.file-preview__code span[style*="color"]', { hasText: 'def' }).first()
      await keyword.waitFor()
      const light = await keyword.getAttribute('style')
      await page.evaluate(() => document.documentElement.classList.add('dark'))
      await page.waitForFunction((before) => {
        const span = [...document.querySelectorAll('.file-preview__code span[style*="color"]')].find(
          (s) => s.textContent === 'def',
        )
        return span && span.getAttribute('style') !== before
      }, light)
      assert.equal(await page.locator('.file-preview__code.dark').count(), 1)
    })
  })
})

describe('failures', () => {
  test('an unsupported file offers Download File, which sends one download', async () => {
    await closing(await openPreview('old-notes.zip'), async (page) => {
      await page.locator('.file-preview__unsupported', { hasText: 'Unsupported file format' }).waitFor()
      const downloads = []
      const onRequest = (r) => {
        if (new URL(r.url()).pathname.startsWith('/api/download/') && r.method() === 'GET') downloads.push(r.url())
      }
      page.context().on('request', onRequest)
      const popup = page.waitForEvent('popup')
      await page.locator('.file-preview__unsupported button', { hasText: 'Download File' }).click()
      await (await popup).close()
      await page.waitForTimeout(500)
      page.context().off('request', onRequest)
      assert.equal(downloads.length, 1)
      assert.match(downloads[0], /old-notes\.zip\?Authorization=/)
    })
  })

  for (const name of ['broken.docx', 'broken.xlsx', 'broken.pptx', 'broken.pdf', 'old-letter.doc', 'moving-bar.avi']) {
    test(`${name} ends in the error panel with Download`, async () => {
      await closing(await openPreview(name, { query: name.split('.')[0] }), async (page) => {
        await page.locator('.file-preview__error', { hasText: 'Preview failed' }).waitFor({ timeout: 15000 })
        assert.equal(await page.locator('.file-preview__error button', { hasText: 'Download File' }).count(), 1)
        await page.waitForFunction(
          () => ![...document.querySelectorAll('.file-preview .el-loading-mask')].some((m) => m.offsetParent !== null),
        )
      })
    })
  }

  test('a file that is gone shows HTTP 404', async () => {
    const session = await openSearch(env)
    const { page, searches } = session
    await page.locator('.search-input input').fill('vanishing')
    await settle(page, searches, 1)
    rmSync(path.join(env.service.root, 'gone', 'vanishing.txt'))
    await rowOf(page, 'vanishing.txt').click({ button: 'right', position: { x: 40, y: 5 } })
    await page.locator('.row-context-menu [data-entry="preview"]').click()
    await closing(session, async () => {
      await page.locator('.file-preview__error', { hasText: 'HTTP 404' }).waitFor()
      await page.locator('.el-message', { hasText: 'HTTP 404' }).first().waitFor()
    })
  })

  test('a name with markup is shown as text in the title', async () => {
    await closing(await openPreview(HTML_NAME, { query: 'onerror' }), async (page) => {
      assert.equal(await page.locator('.file-preview__title').innerText(), `Preview: ${HTML_NAME}`)
      assert.equal(await page.locator('.file-preview__header img').count(), 0)
      assert.equal(await page.evaluate(() => window.__pwned), undefined)
    })
  })
})

describe('keys and the host view', () => {
  test('Space previews the selected file, re-targets the open preview, and Escape closes the preview first', async () => {
    const session = await openSearch(env)
    const { page, searches } = session
    await page.locator('.search-input input').fill('.txt')
    await settle(page, searches, 1)
    const names = (await page.locator('.result-table__row [data-column="name"]').allInnerTexts()).map((t) => t.trim())
    await page.locator('.result-table__row').first().click()
    await page.keyboard.press('Space')
    await page.locator('.file-preview__title', { hasText: `Preview: ${names[0]}` }).waitFor()
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('Space')
    await page.locator('.file-preview__title', { hasText: `Preview: ${names[1]}` }).waitFor()
    await page.keyboard.press('Escape')
    await page.locator('.file-preview').waitFor({ state: 'hidden' })
    assert.equal(
      await page.locator('.search-input input').inputValue(),
      '.txt',
      'the first Escape only closes the preview',
    )
    await page.keyboard.press('Escape')
    await page.waitForFunction(() => document.querySelector('.search-input input')?.value === '')
    await closing(session, async () => {})
  })
})

describe('accessibility', () => {
  const shown = '.file-preview__code, .file-preview__unsupported, video, .sheet-view__cell'
  // app.js is checked once its colours are all in: the light theme's token colours must read on white.
  for (const [name, ready] of [
    ['hello.py', shown],
    ['app.js', '[data-colours="complete"]'],
    ['old-notes.zip', shown],
    ['tone-a440.wav', shown],
    ['budget.xlsx', shown],
    ['enc-latin1.txt', '.file-preview__encoding'],
    ['enc-binary.txt', shown],
  ]) {
    test(`the preview of ${name} has no serious or critical violations`, async () => {
      await closing(await openPreview(name), async (page) => {
        await body(page).locator(ready).first().waitFor()
        await expectNoSeriousA11yViolations(page, { selector: '.file-preview' })
      })
    })
  }
})
