// File icons of the file-name search view with rows from two servers: a stand-in service ("local") that
// has a second stand-in mounted as the remote server "beta" and forwards requests routed to it.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { startEnvironment, startService } from './support/index.mjs'
import { openAdvanced, openSearch, settle } from './search-support.mjs'

let env
let beta
before(async () => {
  beta = await startService({ files: { 'far/remote-report.txt': 'remote', 'far/remote-notes.md': 'notes' } })
  env = await startEnvironment({
    service: { files: { 'near/local-report.txt': 'local', 'near/local-notes.md': 'notes' } },
  })
  const token = await env.service.login()
  const call = async (method, endpoint, body) => {
    const res = await fetch(`${env.service.url}/api/${endpoint}`, {
      method,
      headers: { Authorization: token, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    })
    assert.ok(res.ok, `${endpoint}: HTTP ${res.status} ${await res.text()}`)
  }
  await call('POST', 'login_remote', {
    remote_servers: [{ name: 'beta', base_url: beta.url, protocol: 1, username: beta.user, password: beta.password }],
  })
  await call('POST', 'mount', {
    server_names: [{ name: 'beta', monitor: false }],
    call_back: { base_url: env.service.url, protocol: 1 },
  })
})
after(async () => {
  await env?.close()
  await beta?.stop()
})

/** Records the icon requests of a page: the server each was routed to and its body. */
function recordIconRequests(page) {
  const sent = []
  page.on('request', (request) => {
    if (request.method() === 'POST' && new URL(request.url()).pathname === '/api/icons_vec') {
      sent.push({ server: request.headers()['x-proxy'], body: request.postDataJSON() })
    }
  })
  return sent
}

/** Name, server and icon address of each shown row, once every row's icon image has loaded. */
async function shownIcons(page, rows) {
  await page.waitForFunction((n) => {
    const images = [...document.querySelectorAll('.result-table__row [data-column="name"] img.result-table__icon')]
    return images.length === n && images.every((img) => img.complete && img.naturalWidth > 0)
  }, rows)
  return page.locator('.result-table__row').evaluateAll((trs) =>
    trs.map((tr) => ({
      name: tr.querySelector('[data-column="name"]').textContent.trim(),
      server: tr.querySelector('[data-column="server_name"]').textContent.trim(),
      icon: tr.querySelector('img.result-table__icon')?.getAttribute('src') ?? null,
    })),
  )
}

const blobAlive = (page, url) =>
  page.evaluate(
    (u) =>
      fetch(u).then(
        () => true,
        () => false,
      ),
    url,
  )

test("a page with rows of two servers asks each server once and shows every row's icon", async () => {
  const { page, searches } = await openSearch(env)
  const icons = recordIconRequests(page)
  try {
    await page.locator('.search-input input').fill('report')
    await settle(page, searches, 1)
    const rows = await shownIcons(page, 2)
    assert.deepEqual(rows.map((r) => [r.name, r.server]).sort(), [
      ['local-report.txt', 'local'],
      ['remote-report.txt', 'beta'],
    ])
    assert.ok(rows.every((r) => r.icon.startsWith('blob:')))
    assert.equal(icons.length, 2)
    const byServer = Object.fromEntries(icons.map((i) => [i.server, i.body]))
    assert.equal(byServer.local.size, 32)
    assert.equal(byServer.local.paths.length, 1)
    assert.match(byServer.local.paths[0], /\/near\/local-report\.txt$/)
    assert.equal(byServer.beta.paths.length, 1)
    assert.match(byServer.beta.paths[0], /\/far\/remote-report\.txt$/)

    // The next page's icons replace these; the addresses of the page no longer shown are released.
    const before = rows.map((r) => r.icon)
    await page.locator('.search-input input').fill('notes')
    await settle(page, searches, 2)
    const next = await shownIcons(page, 2)
    assert.deepEqual(next.map((r) => r.name).sort(), ['local-notes.md', 'remote-notes.md'])
    assert.equal(icons.length, 4)
    for (const url of before) assert.equal(await blobAlive(page, url), false, `${url} still held`)
    for (const row of next) assert.equal(await blobAlive(page, row.icon), true)
  } finally {
    await page.close()
  }
})

test('switching Load Icons off shows the glyphs without a request; on again asks each server once', async () => {
  const { page, searches } = await openSearch(env)
  const icons = recordIconRequests(page)
  try {
    await page.locator('.search-input input').fill('report')
    await settle(page, searches, 1)
    await shownIcons(page, 2)
    await openAdvanced(page)
    const sentBefore = icons.length
    await page.locator('[data-option="load_icons"]').click()
    await settle(page, searches, 2)
    await page.waitForFunction(() => document.querySelectorAll('.result-table img.result-table__icon').length === 0)
    assert.equal(await page.locator('.result-table__row .result-table__glyph').count(), 2)
    assert.equal(icons.length, sentBefore)
    await page.locator('[data-option="load_icons"]').click()
    await settle(page, searches, 3)
    await shownIcons(page, 2)
    // the shown rows and the new search's page: each time one request per server
    const servers = icons.slice(sentBefore).map((i) => i.server)
    assert.ok(servers.length >= 2)
    assert.equal(servers.filter((s) => s === 'local').length, servers.length / 2)
    assert.equal(servers.filter((s) => s === 'beta').length, servers.length / 2)
  } finally {
    await page.close()
  }
})

test('an icon reply that is not JSON leaves the glyphs and the page shows without a message', async () => {
  const { page, searches } = await openSearch(env)
  const errors = []
  page.on('pageerror', (e) => errors.push(e))
  try {
    await env.service.setFault({ endpoint: 'icons_vec', status: 200, body: '<html>not json</html>' })
    await page.locator('.search-input input').fill('report')
    await settle(page, searches, 1)
    await page.locator('.result-table__row').nth(1).waitFor()
    assert.equal(await page.locator('.result-table img.result-table__icon').count(), 0)
    assert.equal(await page.locator('.result-table__row .result-table__glyph').count(), 2)
    assert.equal(await page.locator('.el-message').count(), 0)
    assert.deepEqual(errors, [])
  } finally {
    await env.service.clearFaults()
    await page.close()
  }
})

test('actions on a row of the remote server are routed to it, except the clipboard', async () => {
  const { page, searches } = await openSearch(env)
  const token = await page.evaluate(() => localStorage.getItem('access_token'))
  try {
    await page.locator('.search-input input').fill('remote-report')
    await settle(page, searches, 1)
    const row = page.locator('.result-table__row').first()
    assert.equal((await row.locator('[data-column="server_name"]').innerText()).trim(), 'beta')
    const path = (await row.locator('[data-column="full_path"]').innerText()).trim()
    const nextRequest = (endpoint) =>
      page.waitForRequest((r) => new URL(r.url()).pathname.startsWith(`/api/${endpoint}`) && r.method() !== 'OPTIONS')
    const menuEntry = async (entry) => {
      await row.click({ button: 'right' })
      await page.locator(`.row-context-menu [data-entry="${entry}"]`).click()
    }

    let request = nextRequest('openfile')
    await row.dblclick()
    assert.equal((await request).headers()['x-proxy'], 'beta')
    await page
      .locator('.el-message', { hasText: /^\s*Running\s*$/ })
      .first()
      .waitFor()

    request = nextRequest('locate/')
    await menuEntry('showInFolder')
    assert.equal((await request).headers()['x-proxy'], 'beta')
    await page.locator('.el-message', { hasText: 'Locate request sent' }).first().waitFor()

    const download = page
      .context()
      .waitForEvent('request', (r) => new URL(r.url()).pathname.startsWith('/api/download/'))
    await menuEntry('download')
    assert.equal(
      (await download).url(),
      `${env.service.url}/api/download/${encodeURIComponent(path)}?Authorization=${encodeURIComponent(token)}&x-proxy=beta`,
    )

    request = nextRequest('clipboard')
    await menuEntry('copy')
    assert.equal((await request).headers()['x-proxy'], undefined)
    await page
      .locator('.el-message', { hasText: `Copied: ${path}` })
      .first()
      .waitFor()
  } finally {
    await page.close()
  }
})
