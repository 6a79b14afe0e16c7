// Accessibility of what a user opens, not only of the views: the login's dialogs, the row menu, the preview of
// each kind, the history and preset panels and their dialogs, the export under way, the launcher panel's edit
// mode and dialogs, the settings dialogs, and a transient message of each type. One table of states, each
// opened on a fresh page by one driver and checked with axe over the whole page, in English and in Chinese.
import { after, before, describe, test } from 'node:test'
import path from 'node:path'
import { E2E_SCAN_CONFIG, expectNoSeriousA11yViolations, openLoggedIn, repoDir, setStorage, startEnvironment } from './support/index.mjs'

/** Nothing listens here: a login view stored with it scans for a service and finds none. */
const DEAD_URL = 'http://127.0.0.1:9'

let env
before(async () => {
  // The demo tree is only read: one file of every preview kind.
  env = await startEnvironment({ service: { root: path.join(repoDir, 'devservice', 'demo-tree') } })
})
after(async () => {
  await env?.close()
})

const visible = (page, selector) => page.locator(selector).filter({ visible: true }).first().waitFor()

/** Searches the file-name view for `query` and waits for the row named `name`. */
async function findRow(page, query, name) {
  await page.locator('.search-input input').fill(query)
  const row = page.locator('.result-table__row').filter({ has: page.locator('[data-column="name"]', { hasText: name }) }).first()
  await row.waitFor()
  return row
}

async function openRowMenu(page, name) {
  const row = await findRow(page, name, name)
  await row.click({ button: 'right', position: { x: 40, y: 5 } })
  await visible(page, '.row-context-menu')
}

/** The preview of the demo file `name`, once `ready` shows in its body. */
const preview = (name, ready) => async (page) => {
  await openRowMenu(page, name)
  await page.locator('.row-context-menu [data-entry="preview"]').click()
  await page.locator(`.file-preview .file-preview__body ${ready}`).first().waitFor({ timeout: 30000 })
}

async function openPresetPanel(page) {
  await page.locator('.search-preset-button').click()
  await visible(page, '.search-preset-panel')
}

async function openNameDialog(page) {
  await openPresetPanel(page)
  await page.locator('.search-preset-save').click()
  await visible(page, '.preset-name-dialog input')
}

/** Edit mode of the launcher panel with one group added through its dialog. */
async function editModeWithGroup(page) {
  await page.locator('.launcher-edit-mode').click()
  await page.locator('.launcher-add-group').click()
  await visible(page, '.launcher-group-dialog')
  await page.locator('.launcher-group-name input').fill('Apps')
  await page.locator('.launcher-group-confirm').click()
  await page.locator('.launcher-group-dialog').waitFor({ state: 'hidden' })
  await visible(page, '.launcher-group__hint')
}

const historyEntry = { id: '1_a', search_content: 'report', params: { mode: 'wildcard' }, result_count: 3, timestamp: Date.now() - 3600_000 }

/**
 * Every state: the route it starts from, what is stored before (beside a logged-in session unless `login` is
 * false), and how it is opened; the page is checked once `open` resolves.
 */
const STATES = [
  {
    name: 'the scan dialog, having found nothing',
    route: '/login',
    login: false,
    storage: { apiBaseUrl: DEAD_URL, scan_config: JSON.stringify({ startPort: 1, endPort: 2, timeout: 200 }) },
    open: (page) => visible(page, '.scan-dialog .scan-dialog__empty'),
  },
  {
    name: 'the agreement dialog',
    route: '/login',
    login: false,
    storage: () => ({ apiBaseUrl: env.service.url, scan_config: E2E_SCAN_CONFIG }),
    open: (page) => visible(page, '.agreement-dialog .el-button--primary'),
  },
  {
    name: 'an error message (a refused login)',
    route: '/login',
    login: false,
    storage: () => ({ apiBaseUrl: env.service.url, [`agreement_accepted_${env.service.url}`]: 'true', scan_config: E2E_SCAN_CONFIG }),
    async open(page) {
      await page.locator('input[name="username"]').fill('nobody')
      await page.locator('input[name="password"]').fill('wrong')
      await page.locator('.login-view__submit').click()
      await visible(page, '.el-message--error')
    },
  },
  { name: 'the row menu', route: '/search', open: (page) => openRowMenu(page, 'todo.txt') },
  ...[
    ['text', 'todo.txt', '.file-preview__text'],
    ['code', 'hello.py', '[data-colours="complete"]'],
    ['Markdown', 'design.md', '.markdown-body h2'],
    ['HTML', 'index.html', '.html-body'],
    ['image', 'sunset.png', 'img'],
    ['PDF', 'report.pdf', 'canvas.pdf-page'],
    ['Word', 'letter.docx', ':text("Thank you for the quarterly report.")'],
    ['spreadsheet', 'budget.xlsx', '.sheet-view__cell'],
    ['slides', 'slides.pptx', ':text("Quillmere demo")'],
    ['audio', 'tone-a440.wav', 'audio'],
    ['video', 'moving-bar.webm', 'video'],
    ['unsupported file', 'old-notes.zip', '.file-preview__unsupported'],
  ].map(([kind, name, ready]) => ({ name: `the preview of a ${kind} file`, route: '/search', open: preview(name, ready) })),
  {
    name: 'the history panel',
    route: '/search',
    storage: { search_history_file: JSON.stringify([historyEntry]) },
    async open(page) {
      await page.locator('.search-history-button').click()
      await visible(page, '.search-history-panel .search-history-entry')
    },
  },
  { name: 'the preset panel', route: '/search', open: openPresetPanel },
  { name: 'the preset name dialog', route: '/search', open: openNameDialog },
  {
    name: 'a success message (a preset saved)',
    route: '/search',
    async open(page) {
      await openNameDialog(page)
      await page.locator('.preset-name-dialog input').fill('Daily')
      await page.keyboard.press('Enter')
      await visible(page, '.el-message--success')
    },
  },
  {
    name: 'the preset manage dialog',
    route: '/search',
    async open(page) {
      await openPresetPanel(page)
      await page.locator('.search-preset-manage').click()
      await visible(page, '.preset-manage-dialog')
    },
  },
  {
    name: 'an export under way',
    route: '/search',
    async open(page) {
      await findRow(page, 'txt', 'todo.txt')
      // Every search reply now waits: the export's first page stays under way.
      await env.service.setFault({ endpoint: 'search', delay_ms: 4000 })
      await page.locator('.result-export__start').click()
      await visible(page, '.result-footer [role="progressbar"]')
    },
  },
  { name: 'the launcher panel in edit mode', route: '/launcher-panel', open: editModeWithGroup },
  {
    name: 'the launcher group dialog',
    route: '/launcher-panel',
    async open(page) {
      await editModeWithGroup(page)
      await page.locator('.launcher-group__edit').click()
      await visible(page, '.launcher-group-dialog')
    },
  },
  {
    name: 'the launcher path dialog and a warning message (no path given)',
    route: '/launcher-panel',
    async open(page) {
      await editModeWithGroup(page)
      await page.locator('.launcher-add-item').click()
      await visible(page, '.launcher-path-dialog')
      await page.locator('.launcher-path-confirm').click()
      await visible(page, '.el-message--warning')
    },
  },
  {
    name: 'an information message (searchable files)',
    route: '/settings',
    async open(page) {
      await page.locator('.management-card__searchable').click()
      await visible(page, '.el-message--info')
    },
  },
  {
    name: 'the add-server dialog',
    route: '/settings',
    async open(page) {
      await page.locator('.remote-servers-add').click()
      await visible(page, '.add-server-dialog')
    },
  },
  {
    name: 'the content rule dialog',
    route: '/settings',
    async open(page) {
      await page.locator('.rule-configure').first().click()
      await visible(page, '.rule-dialog .search-input input')
    },
  },
  {
    name: 'the restart confirmation',
    route: '/settings',
    async open(page) {
      await page.locator('.management-card__restart').click()
      await visible(page, '.el-message-box')
    },
  },
  {
    name: 'the file-condition dialog of the content search',
    route: '/content-search',
    async open(page) {
      await page.locator('.el-collapse-item__header').first().click()
      await page.locator('.configure-condition').first().click()
      await visible(page, '.file-condition-dialog .search-input input')
    },
  },
]

/** Opens `state` on a fresh page of a fresh session in `locale` and checks the page. */
async function checkState(state, locale) {
  const page = await env.browser.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error))
  try {
    const storage = typeof state.storage === 'function' ? state.storage() : (state.storage ?? {})
    if (state.login === false) {
      await setStorage(page, env.ui.url, { locale, ...storage }, { clear: true })
      await page.goto(env.ui.url + state.route)
    } else {
      await setStorage(page, env.ui.url, {}, { clear: true })
      await openLoggedIn(page, env, { route: state.route, locale, extra: storage })
    }
    await state.open(page)
    // A hovered button is drawn lighter.
    await page.mouse.move(0, 0)
    await expectNoSeriousA11yViolations(page)
    if (errors.length > 0) throw new Error(`uncaught errors in the page: ${errors.map(String).join('; ')}`)
  } finally {
    await env.service.clearFaults()
    await page.close()
  }
}

for (const locale of ['en', 'zh']) {
  describe(`every state passes the accessibility check (${locale})`, () => {
    for (const state of STATES) test(state.name, () => checkState(state, locale))
  })
}
