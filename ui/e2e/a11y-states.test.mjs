// Accessibility of what a user opens, not only of the views: the login's dialogs, the row menu, the preview of
// each kind, the history and preset panels and their dialogs, the export under way, the launcher panel's edit
// mode and dialogs, the settings dialogs, and a transient message of each type. One table of states and one
// driver: each state opened on a fresh page and checked with axe, in English and in Chinese.
import { after, before, describe, test } from 'node:test'
import path from 'node:path'
import { Buffer } from 'node:buffer'
import {
  E2E_SCAN_CONFIG,
  expectNoSeriousA11yViolations,
  openLoggedIn,
  repoDir,
  setStorage,
  startEnvironment,
} from './support/index.mjs'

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
  const row = page
    .locator('.result-table__row')
    .filter({ has: page.locator('[data-column="name"]', { hasText: name }) })
    .first()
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

/** The preview of `name` opened from a content search for `query`, once its find bar counts the hits. */
const contentHitPreview = (query, name) => async (page) => {
  await page.locator('.search-input input').fill(query)
  const row = page
    .locator('.result-table__row')
    .filter({ has: page.locator('[data-column="name"]', { hasText: name }) })
    .first()
  await row.click({ button: 'right', position: { x: 40, y: 5 } })
  await page.locator('.row-context-menu [data-entry="preview"]').click()
  await page.locator('.file-preview .find-bar [data-find-count]', { hasText: /\d/ }).waitFor({ timeout: 30000 })
}

/** Takes the CSS Custom Highlight API away, so the hits are <mark> elements whose colours axe measures. */
const withoutHighlights = () => {
  delete globalThis.CSS.highlights
  delete globalThis.Highlight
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

/** Edit mode of the launcher panel over a board of one group holding one file. */
async function editModeWithGroup(page) {
  const res = await fetch(`${env.service.url}/api/launcher_groups`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: await env.service.login() },
    body: JSON.stringify({ groups: [{ name: 'Apps', items: ['todo.txt'] }] }),
  })
  if (!res.ok) throw new Error(`storing the launcher board: ${res.status}`)
  await page.reload()
  await visible(page, '.launcher-group')
  await page.locator('.launcher-edit-mode').click()
  await visible(page, '.launcher-group__hint')
}

const historyEntry = {
  id: '1_a',
  search_content: 'report',
  params: { mode: 'wildcard' },
  result_count: 3,
  timestamp: Date.now() - 3600_000,
}

/** A file-name preset as stored, and as an imported file holding it again: its name conflicts. */
const presetRecord = {
  id: '1_p',
  name: 'Daily',
  pageType: 'search',
  createdAt: Date.now(),
  updatedAt: Date.now(),
  params: { search_content: 'report' },
}
const presetFile = {
  name: 'presets.json',
  mimeType: 'application/json',
  buffer: Buffer.from(JSON.stringify({ version: 1, presets: [presetRecord] })),
}

/** The settings view once the service reports one remote server, mounted, through injected replies. */
async function settingsWithServer(page) {
  await env.service.setFault({
    endpoint: 'login_remote',
    method: 'GET',
    status: 200,
    body: { remote_server_tokens: { far: { base_url: DEAD_URL, protocol: 3 } } },
  })
  await env.service.setFault({
    endpoint: 'mount',
    method: 'GET',
    status: 200,
    body: { server_names: [{ name: 'far', success: true }] },
  })
  await page.reload()
  await visible(page, '.mount-servers-list__item')
}

/** Opens the settings dialog behind `button` over a service with one remote server and waits for `dialog`. */
const serverDialog = (button, dialog) => async (page) => {
  await settingsWithServer(page)
  await page.locator(button).click()
  await visible(page, dialog)
}

/** Each view as it opens, checked whole: its heading, its fields, the navigation bar. */
const VIEWS = [
  {
    name: 'the login view',
    route: '/login',
    login: false,
    storage: () => agreed(),
    open: (page) => visible(page, 'input[name="password"]'),
  },
  { name: 'the file-name view with results', route: '/search', open: (page) => findRow(page, 'txt', 'todo.txt') },
  { name: 'the content view', route: '/content-search', open: (page) => visible(page, '.search-input input') },
  {
    name: 'the quick launcher',
    route: '/quick-launcher',
    open: (page) => visible(page, '.quick-launcher-view .search-input input'),
  },
  { name: 'the launcher panel in edit mode', route: '/launcher-panel', open: editModeWithGroup },
  {
    name: 'the launcher panel in edit mode, dark theme',
    route: '/launcher-panel',
    theme: 'dark',
    open: editModeWithGroup,
  },
  {
    name: 'the settings view',
    route: '/settings',
    open: (page) => visible(page, '.content-rules-card[aria-busy="false"]'),
  },
].map((view) => ({ ...view, scope: null }))

/** A stored service whose agreement was accepted: the login view shows its form. */
const agreed = () => ({
  apiBaseUrl: env.service.url,
  [`agreement_accepted_${env.service.url}`]: 'true',
  scan_config: E2E_SCAN_CONFIG,
})

/** A transient message of each type, in both themes; only the message is checked. */
const MESSAGES = [
  {
    name: 'an error message (a refused login)',
    route: '/login',
    login: false,
    storage: () => agreed(),
    scope: '.el-message--error',
    async open(page) {
      await page.locator('input[name="username"]').fill('nobody')
      await page.locator('input[name="password"]').fill('wrong')
      await page.locator('.login-view__submit').click()
      await visible(page, '.el-message--error')
    },
  },
  {
    name: 'a success message (a preset saved)',
    route: '/search',
    scope: '.el-message--success',
    async open(page) {
      await openNameDialog(page)
      await page.locator('.preset-name-dialog input').fill('Daily')
      await page.keyboard.press('Enter')
      await visible(page, '.el-message--success')
    },
  },
  {
    name: 'a warning message (a launcher without a path)',
    route: '/launcher-panel',
    scope: '.el-message--warning',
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
    scope: '.el-message--info',
    async open(page) {
      await page.locator('.management-card__searchable').click()
      await visible(page, '.el-message--info')
    },
  },
].flatMap((state) => [state, { ...state, name: `${state.name}, dark theme`, theme: 'dark' }])

/**
 * Every state: the route it starts from, what is stored before (beside a logged-in session unless `login` is
 * false), a script run in the page before the interface (`init`), how it is opened, and `scope`, the selector of
 * what it opened (null: the whole page), checked once
 * `open` resolves.
 */
const STATES = [
  ...VIEWS,
  ...MESSAGES,
  {
    name: 'the scan dialog, having found nothing',
    scope: '.scan-dialog',
    route: '/login',
    login: false,
    storage: { apiBaseUrl: DEAD_URL, scan_config: JSON.stringify({ startPort: 1, endPort: 2, timeout: 200 }) },
    open: (page) => visible(page, '.scan-dialog .scan-dialog__empty'),
  },
  {
    name: 'the agreement dialog',
    scope: '.agreement-dialog',
    route: '/login',
    login: false,
    storage: () => ({ apiBaseUrl: env.service.url, scan_config: E2E_SCAN_CONFIG }),
    open: (page) => visible(page, '.agreement-dialog .el-button--primary'),
  },
  { name: 'the row menu', route: '/search', scope: '.row-context-menu', open: (page) => openRowMenu(page, 'todo.txt') },
  ...[
    ['a text file', 'todo.txt', '.file-preview__text'],
    ['a code file', 'hello.py', '[data-colours="complete"]'],
    ['a Markdown file', 'design.md', '.markdown-body h2'],
    ['an HTML file', 'index.html', '.html-body'],
    ['an image', 'sunset.png', 'img'],
    ['a PDF file', 'report.pdf', 'canvas.pdf-page'],
    ['a Word document', 'letter.docx', ':text("Thank you for the quarterly report.")'],
    ['a spreadsheet', 'budget.xlsx', '.sheet-view__cell'],
    ['a presentation', 'slides.pptx', ':text("Quillmere demo")'],
    ['a sound file', 'tone-a440.wav', 'video'],
    ['a video', 'moving-bar.webm', 'video'],
    ['an unsupported file', 'old-notes.zip', '.file-preview__unsupported'],
  ].map(([kind, name, ready]) => ({
    name: `the preview of ${kind}`,
    route: '/search',
    scope: '.file-preview',
    open: preview(name, ready),
  })),
  ...['light', 'dark'].map((theme) => ({
    name: `the find bar of a content hit's preview, its hits marked, ${theme} theme`,
    route: '/content-search',
    scope: '.file-preview',
    theme,
    init: withoutHighlights,
    storage: { contentLoadIcons: 'false' },
    open: contentHitPreview('quarterly', 'todo.txt'),
  })),
  {
    name: 'the find field of a preview',
    route: '/search',
    scope: '.file-preview',
    async open(page) {
      await preview('todo.txt', '.file-preview__text')(page)
      await page.keyboard.press('Control+f')
      await page.locator('.find-bar__field input').fill('plants')
      await page.locator('.file-preview .find-bar [data-find-count]', { hasText: /\d/ }).waitFor()
    },
  },
  {
    name: 'the history panel',
    scope: '.search-history-panel',
    route: '/search',
    storage: { search_history_file: JSON.stringify([historyEntry]) },
    async open(page) {
      await page.locator('.search-history-button').click()
      await visible(page, '.search-history-panel .search-history-entry')
    },
  },
  { name: 'the preset panel', route: '/search', scope: '.search-preset-panel', open: openPresetPanel },
  { name: 'the preset name dialog', route: '/search', scope: '.preset-name-dialog', open: openNameDialog },
  {
    name: 'the preset manage dialog',
    scope: '.preset-manage-dialog',
    route: '/search',
    async open(page) {
      await openPresetPanel(page)
      await page.locator('.search-preset-manage').click()
      await visible(page, '.preset-manage-dialog')
    },
  },
  {
    name: 'an export under way',
    scope: '.result-footer',
    route: '/search',
    async open(page) {
      await findRow(page, 'txt', 'todo.txt')
      // Every search reply now waits: the export's first page stays under way.
      await env.service.setFault({ endpoint: 'search', delay_ms: 4000 })
      await page.locator('.result-export__start').click()
      await visible(page, '.result-footer [role="progressbar"]')
    },
  },
  {
    name: 'the launcher group dialog',
    scope: '.launcher-group-dialog',
    route: '/launcher-panel',
    async open(page) {
      await editModeWithGroup(page)
      await page.locator('.launcher-group__edit').click()
      await visible(page, '.launcher-group-dialog')
    },
  },
  {
    name: 'the launcher path dialog',
    route: '/launcher-panel',
    scope: '.launcher-path-dialog',
    async open(page) {
      await editModeWithGroup(page)
      await page.locator('.launcher-add-item').click()
      await visible(page, '.launcher-path-dialog')
    },
  },
  {
    name: 'the add-server dialog',
    scope: '.add-server-dialog',
    route: '/settings',
    async open(page) {
      await page.locator('.remote-servers-add').click()
      await visible(page, '.add-server-dialog')
    },
  },
  {
    name: 'the content rule dialog',
    scope: '.rule-dialog',
    route: '/settings',
    async open(page) {
      // A new rule opens its dialog at once, listing what the rule selects.
      await page.locator('.rule-add').click()
      await visible(page, '.rule-dialog .result-table__row')
    },
  },
  {
    name: 'the restart confirmation',
    scope: '.el-message-box',
    route: '/settings',
    async open(page) {
      await page.locator('.management-card__restart').click()
      await visible(page, '.el-message-box')
    },
  },
  {
    name: 'the mount dialog',
    route: '/settings',
    scope: '.mount-dialog',
    open: serverDialog('.mount-servers-mount', '.mount-dialog .mount-row-name'),
  },
  {
    name: 'the unmount dialog',
    route: '/settings',
    scope: '.unmount-dialog',
    open: serverDialog('.mount-servers-unmount', '.unmount-dialog .server-tree__node'),
  },
  {
    name: 'the delete-server dialog',
    route: '/settings',
    scope: '.delete-server-dialog',
    open: serverDialog('.remote-servers-delete', '.delete-server-dialog .server-tree__mounted'),
  },
  {
    name: 'the content rules progress, finished',
    scope: '.rules-progress-dialog',
    route: '/settings',
    async open(page) {
      await visible(page, '.content-rules-card[aria-busy="false"]')
      await page.locator('.content-rules-update').click()
      await visible(page, '.rules-progress-dialog .rules-progress-close')
    },
  },
  {
    name: 'the preset conflict dialog',
    scope: '.preset-conflict-dialog',
    route: '/search',
    storage: { search_presets: JSON.stringify([presetRecord]) },
    async open(page) {
      await openPresetPanel(page)
      await page.locator('.search-preset-manage').click()
      await visible(page, '.preset-manage-dialog .preset-manage-table')
      await page.locator('.preset-import-file').setInputFiles(presetFile)
      await visible(page, '.preset-conflict-dialog .preset-conflict-rename')
    },
  },
  {
    name: "the date picker of the file-name search's advanced options",
    scope: '.el-date-picker',
    route: '/search',
    async open(page) {
      await page
        .locator('.el-collapse-item', { has: page.locator('.modified-from') })
        .locator('.el-collapse-item__header')
        .click()
      await page.locator('.modified-from input').click()
      await visible(page, '.el-date-picker')
    },
  },
  {
    name: 'the file-condition dialog of the content search',
    scope: '.file-condition-dialog',
    route: '/content-search',
    storage: { contentSortByPref: 'file' },
    async open(page) {
      await page.locator('.el-collapse-item__header').first().click()
      await page.locator('.configure-condition').first().click()
      await visible(page, '.file-condition-dialog .search-input input')
    },
  },
]

/** A fresh page of a fresh session in `locale`, with `state` opened. */
async function openState(state, locale) {
  const page = await env.browser.newPage()
  page.errors = []
  page.on('pageerror', (error) => page.errors.push(error))
  if (state.init) await page.addInitScript(state.init)
  const storage = {
    ...(typeof state.storage === 'function' ? state.storage() : state.storage),
    theme: state.theme ?? 'light',
  }
  if (state.login === false) {
    await setStorage(page, env.ui.url, { locale, ...storage }, { clear: true })
    await page.goto(env.ui.url + state.route)
  } else {
    await setStorage(page, env.ui.url, {}, { clear: true })
    await openLoggedIn(page, env, { route: state.route, locale, extra: storage })
  }
  await state.open(page)
  return page
}

/** Whether what `state` opened still shows (its scope, or the page). */
const shown = (page, state) =>
  page.evaluate(
    (scope) => scope === null || [...document.querySelectorAll(scope)].some((e) => e.getClientRects().length > 0),
    state.scope,
  )

async function check(page, state, locale) {
  // A hovered button is drawn lighter; a hovered message stays until the pointer leaves it.
  if (state.scope?.startsWith('.el-message--')) await page.locator(state.scope).first().hover()
  else await page.mouse.move(0, 0)
  try {
    if (state.scope === null) await expectNoSeriousA11yViolations(page)
    else {
      // A dialog is checked with the overlay that carries its role and name.
      await page.evaluate((scope) => {
        const element = [...document.querySelectorAll(scope)].find((e) => e.getClientRects().length > 0)
        document.querySelector('[data-a11y-scope]')?.removeAttribute('data-a11y-scope')
        ;(element.closest('.el-overlay') ?? element).setAttribute('data-a11y-scope', '')
      }, state.scope)
      await expectNoSeriousA11yViolations(page, { selector: '[data-a11y-scope]' })
    }
    if (page.errors.length > 0) throw new Error(`uncaught errors in the page: ${page.errors.map(String).join('; ')}`)
  } catch (error) {
    error.message = `(${locale}) ${error.message}`
    throw error
  }
}

/**
 * Opens `state` in English and checks it; then switches to Chinese with the navigation bar's button, as a user
 * does with the state open, and checks it again. Where there is no bar, or the switch closed what was open,
 * the state is opened again in Chinese.
 */
async function checkState(state) {
  let page = await openState(state, 'en')
  try {
    await check(page, state, 'en')
    if ((await page.locator('.nav-bar__language').count()) > 0) {
      // Clicked from the page: a modal dialog's overlay covers the bar.
      await page.evaluate(() => document.querySelector('.nav-bar__language').click())
      await page.waitForFunction(() => document.documentElement.lang === 'zh-CN')
    }
    if (!(await page.evaluate(() => document.documentElement.lang === 'zh-CN')) || !(await shown(page, state))) {
      await page.close()
      page = await openState(state, 'zh')
    }
    await check(page, state, 'zh')
  } finally {
    await env.service.clearFaults()
    await page.close()
  }
}

describe('every state passes the accessibility check in English and in Chinese', () => {
  for (const state of STATES) test(state.name, () => checkState(state))
})
