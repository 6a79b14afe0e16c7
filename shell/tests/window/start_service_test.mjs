// Real-window test of the start address (`--service URL`, QUILLMERE_SERVICE_URL): on an empty profile the login
// page opens filled with it and probes it once, with no port scan; a stored address wins over it and is never
// overwritten. The service is a small HTTP server of this script that records every request.
//
//   node start_service_test.mjs <path-to-quillmere>

import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import http from 'node:http'
import { join } from 'node:path'
import { Client, check, freePort, holds, root, runWindowTest, waitFor } from './session.mjs'

/** A stand-in for the service's version and agreement endpoints, open to the page's origin. */
async function startRecordingService() {
  const requests = []
  const server = http.createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*')
    res.setHeader('Access-Control-Allow-Headers', '*')
    if (req.method === 'OPTIONS') return res.writeHead(204).end()
    requests.push(req.url)
    const body = { '/api/ver': { ver: '9.9.9' }, '/api/agreement': { agreement: '<p>Demo terms</p>' } }[req.url]
    if (!body) return res.writeHead(404).end()
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(body))
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return { server, requests, url: `http://127.0.0.1:${server.address().port}` }
}

/** What the login page shows: the address field, whether the scan and agreement dialogs are open. */
function loginState(page) {
  return page.evaluate(() => {
    const visible = (selector) => {
      const element = document.querySelector(selector)
      return element !== null && element.getClientRects().length > 0 && getComputedStyle(element).display !== 'none'
    }
    return {
      path: location.pathname,
      address: document.querySelector('input[name="apiBaseUrl"]')?.value ?? null,
      usernameEnabled: document.querySelector('input[name="username"]')?.disabled === false,
      scanOpen: visible('.scan-dialog'),
      agreementOpen: visible('.agreement-dialog'),
      stored: localStorage.getItem('apiBaseUrl'),
    }
  })
}

async function emptyProfileOpensFilled() {
  const service = await startRecordingService()
  const cwd = join(root, 'start-service')
  mkdirSync(cwd)
  const client = new Client('start-service', { cwd, args: ['--service', `${service.url}/`] })
  try {
    await client.start()
    await check('an empty profile opens the login page filled with the given address (its "/" dropped)', async () => {
      const state = await waitFor('a filled login form', async () => {
        const s = await loginState(client.page)
        return s.address === service.url && s.usernameEnabled && s
      }, 60000)
      assert.equal(state.path, '/login')
    })

    await check('the address is probed once and answers: version and agreement follow, no port scan', async () => {
      await waitFor('the agreement dialog', async () => (await loginState(client.page)).agreementOpen, 30000)
      await holds('no scan dialog', async () => !(await loginState(client.page)).scanOpen, 2000)
      // The view's probe and version request and the frame's version display ask for "ver"; nothing else is asked.
      assert.deepEqual([...new Set(service.requests)].sort(), ['/api/agreement', '/api/ver'])
      assert.equal(service.requests.filter((r) => r === '/api/agreement').length, 1)
      assert.equal((await loginState(client.page)).stored, null, 'the start address is not stored before a login')
    })

    await check('the login page\'s language menu loads its pop-up on a click and switches the language', async () => {
      const { page } = client
      await page.click('.agreement-dialog .el-button--primary')
      await waitFor('the agreement dialog to close', async () => !(await loginState(page)).agreementOpen, 30000)
      // An empty profile starts in Chinese; the trigger is a stand-in until the pop-up has loaded.
      await page.click('.login-view__language')
      const english = await page.waitForFunction(
        () =>
          // Shown, and at its full size: the menu zooms in, and an item half-way through can't be clicked.
          [...document.querySelectorAll('.el-dropdown-menu__item')].find((item) => {
            const box = item.getBoundingClientRect()
            return item.textContent.trim() === '英文' && box.height > 0 && Math.abs(box.height - item.offsetHeight) < 0.5
          }),
        { timeout: 30000 },
      )
      await english.asElement().click()
      await waitFor('the English title', () =>
        page.evaluate(() => document.querySelector('.login-view__title')?.textContent === 'Quillmere Search'),
      )
      assert.equal(await page.evaluate(() => localStorage.getItem('locale')), 'en')
    })

    // A stored address, as the user's own choice, on a port where nothing answers; the page starts again (the
    // shell names the start address in every start page it serves).
    const deadPort = await freePort()
    const stored = `http://127.0.0.1:${deadPort}`
    await client.page.evaluate((url, port) => {
      localStorage.setItem('apiBaseUrl', url)
      localStorage.setItem('scan_config', JSON.stringify({ startPort: port, endPort: port, timeout: 300 }))
    }, stored, deadPort)
    service.requests.length = 0
    await client.page.reload({ waitUntil: 'load', timeout: 120000 })
    await check('a stored address wins over the start address, is kept, and its failure still starts the scan', async () => {
      const state = await waitFor('the scan dialog over the stored address', async () => {
        const s = await loginState(client.page)
        return s.address === stored && s.scanOpen && s
      }, 60000)
      assert.equal(state.stored, stored)
      assert.deepEqual(service.requests, [], 'the start address is never asked')
    })
  } finally {
    await client.close()
    service.server.close()
  }
}

async function unreachableStartAddress() {
  const cwd = join(root, 'start-dead')
  mkdirSync(cwd)
  const url = `http://127.0.0.1:${await freePort()}`
  const client = new Client('start-dead', { cwd, env: { QUILLMERE_SERVICE_URL: url } })
  try {
    await client.start()
    await check('an unreachable start address leaves the filled form without a scan', async () => {
      await waitFor('a filled login form', async () => (await loginState(client.page)).address === url, 60000)
      await holds('no scan dialog', async () => !(await loginState(client.page)).scanOpen, 3000)
    })
  } finally {
    await client.close()
  }
}

await runWindowTest([emptyProfileOpensFilled, unreachableStartAddress])
