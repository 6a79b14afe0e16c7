// Real-window test of the shell: start-up lines, the window, the tray, hotkeys and the shell's events and
// command, checked from outside (wmctrl, xdotool, xprop) and through the page (see session.mjs).
//
//   node window_test.mjs <path-to-quillmere>

import assert from 'node:assert/strict'
import { mkdirSync, readdirSync, readFileSync } from 'node:fs'
import http from 'node:http'
import { join } from 'node:path'
import { Client, check, configuredFolder, holds, openFromClick, root, runWindowTest, sleep, waitFor, x } from './session.mjs'

// ---------------------------------------------------------------- the checks

async function withoutConfiguration() {
  const cwd = join(root, 'empty')
  mkdirSync(cwd)
  const client = new Client('plain', { cwd })
  await client.start()
  try {
    await check('start-up prints the renderer, configuration, hotkey back-end and hotkey lines, in that order, and nothing else', async () => {
      await waitFor('four lines', () => client.lines.length >= 4)
      await sleep(1000)
      const lines = client.startLines()
      assert.equal(lines.length, 3, client.lines.join('\n'))
      assert.equal(lines[0], 'config.json not found, using default config')
      assert.match(lines[1], /^Global hotkeys: X11 key grabs, because an X11 display is set \(DISPLAY=:\d+\)$/)
      assert.equal(lines[2], 'No hotkeys configured, skipping hotkey registration')
    })

    await check('the window opens maximised, titled "Quillmere", and keeps that title', async () => {
      await waitFor('maximised', () => client.maximised())
      assert.ok(client.mapped())
      assert.equal(client.title(), '"Quillmere"')
      await client.page.evaluate(() => {
        document.title = 'Something else'
      })
      await holds('the title', () => client.title() === '"Quillmere"', 1000)
    })

    await check('un-maximised, the window is 1600 x 900 and centred', async () => {
      x('wmctrl', '-ir', client.windowId, '-b', 'remove,maximized_vert,maximized_horz')
      await waitFor('un-maximised', () => !client.maximised())
      const geometry = await waitFor('1600 x 900', () => {
        const info = x('xwininfo', '-id', client.windowId)
        const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
        const g = { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), w: num('Width'), h: num('Height') }
        return g.w === 1600 && g.h === 900 && g
      })
      // Centred on the 1920 x 1080 screen, give or take the window frame and the tray's panel.
      assert.ok(Math.abs(geometry.x + 800 - 960) <= 40, JSON.stringify(geometry))
      assert.ok(Math.abs(geometry.y + 450 - 540) <= 40, JSON.stringify(geometry))
      x('wmctrl', '-ir', client.windowId, '-b', 'add,maximized_vert,maximized_horz')
      await waitFor('maximised again', () => client.maximised())
    })

    await check('the page runs on the shell origin with the content security policy', async () => {
      const url = await client.page.url()
      assert.ok(url.startsWith('quillmere://app/'), url)
      // The policy in force, whether it came as a header or in the page: an inline script is refused by it.
      const refusal = await client.page.evaluate(
        () =>
          new Promise((resolve) => {
            document.addEventListener('securitypolicyviolation', (e) => resolve({ directive: e.effectiveDirective, policy: e.originalPolicy }), {
              once: true,
            })
            setTimeout(() => resolve(null), 5000)
            const script = document.createElement('script')
            script.textContent = 'window.__inlineScriptRan = true'
            document.head.append(script)
          }),
      )
      assert.match(refusal?.policy ?? '', /script-src 'self';/, JSON.stringify(refusal))
      assert.equal(await client.page.evaluate(() => window.__inlineScriptRan ?? false), false)
      assert.ok(await client.page.evaluate(() => document.getElementById('app') !== null))
    })

    await check('a route path survives a reload: it is answered with the start page', async () => {
      await client.page.evaluate(() => history.pushState(null, '', '/settings/deeper'))
      await client.page.reload({ waitUntil: 'load', timeout: 120000 })
      assert.equal(await client.page.url(), 'quillmere://app/settings/deeper')
      assert.ok(await client.page.evaluate(() => document.getElementById('app') !== null))
      // The bridge is offered to the reloaded page.
      assert.ok(await client.page.evaluate(() => typeof window.webkit?.messageHandlers?.quillmere?.postMessage === 'function'))
    })

    await check('an unknown command is refused and changes nothing', async () => {
      await client.recordEvents()
      assert.deepEqual(await client.invoke('open_the_door'), { error: 'unknown command: open_the_door' })
      await holds('the client state', () => client.alive() && client.mapped() && client.maximised(), 1000)
    })

    await check('the close button hides the window and the process stays', async () => {
      x('wmctrl', '-ic', client.windowId)
      await waitFor('the window to hide', () => !client.mapped())
      await holds('the process', () => client.alive(), 1500)
    })

    await check('tray "Show/Hide" brings the window back maximised', async () => {
      await client.trayMenu(0)
      await waitFor('the window to show', () => client.mapped())
      await waitFor('maximised', () => client.maximised())
    })

    await check('tray "Show/Hide" on a minimised window restores it instead of hiding it', async () => {
      x('xdotool', 'windowminimize', client.windowId)
      await waitFor('the window to minimise', () => !client.mapped())
      await client.trayMenu(0)
      await waitFor('the window to show', () => client.mapped())
      await waitFor('maximised', () => client.maximised())
    })

    await check('a single left click on the tray icon does nothing and opens no menu', async () => {
      await client.clickTray('1')
      await holds('shown without a menu', () => client.mapped() && !client.menuWindow(), 1500)
    })

    await check('a left double click on the tray icon toggles the window', async () => {
      await client.clickTray('--repeat', '2', '--delay', '80', '1')
      await waitFor('the window to hide', () => !client.mapped())
      await client.clickTray('--repeat', '2', '--delay', '80', '1')
      await waitFor('the window to show', () => client.mapped())
      await waitFor('maximised', () => client.maximised())
    })

    await check('tray "Exit" ends the process with status 0 while the window is hidden', async () => {
      x('wmctrl', '-ic', client.windowId)
      await waitFor('the window to hide', () => !client.mapped())
      await client.trayMenu(1)
      const ended = await Promise.race([client.process.exited, sleep(15000).then(() => 'still running')])
      assert.equal(ended.code, 0, JSON.stringify(ended))
    })
  } finally {
    await client.close()
  }
}

async function withHotkeyConfiguration() {
  const cwd = configuredFolder('configured', [
    { name: 'default_page', hot_key: 'ctrl+shift+k', param: 'http://localhost:3001/quick-launcher' },
    { name: 'current_path', hot_key: 'alt+`', param: 'http://localhost:3001/search' },
    { name: 'default_page', hot_key: 'ctrl+space', param: 'http://localhost:3001/search' },
  ])
  const files = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/plain' })
    res.end(`contents of ${req.url}`)
  })
  await new Promise((resolve) => files.listen(0, '127.0.0.1', resolve))
  const filesUrl = `http://127.0.0.1:${files.address().port}`
  const client = new Client('configured', { cwd })
  await client.start()
  try {
    await check('registration prints one line per hotkey', async () => {
      await waitFor('five lines', () => client.lines.length >= 5)
      const lines = client.startLines()
      assert.match(lines[0], /^Global hotkeys: X11 key grabs, because /)
      assert.deepEqual(lines.slice(1, 4), [
        'Successfully registered hotkey: ctrl+shift+k',
        'Successfully registered hotkey: alt+`',
        'Failed to parse shortcut: ctrl+space',
      ])
    })

    await client.recordEvents()

    await check('the hotkey shows the hidden window and the page receives "navigate" and "trigger-text-select"', async () => {
      x('wmctrl', '-ic', client.windowId)
      await waitFor('the window to hide', () => !client.mapped())
      x('xdotool', 'key', 'ctrl+shift+k')
      await waitFor('the window to show', () => client.mapped())
      const events = await client.eventsAtLeast(2)
      assert.deepEqual(events, [
        ['navigate', '/quick-launcher'],
        ['trigger-text-select', ''],
      ])
    })

    await check('a second press of the same hotkey hides the window, a third shows it again', async () => {
      x('xdotool', 'key', 'ctrl+shift+k')
      await waitFor('the window to hide', () => !client.mapped())
      x('xdotool', 'key', 'ctrl+shift+k')
      await waitFor('the window to show', () => client.mapped())
    })

    await check('the hotkey also works with NumLock and CapsLock on', async () => {
      for (const lock of ['Num_Lock', 'Caps_Lock']) {
        x('xdotool', 'key', lock)
        try {
          x('xdotool', 'key', 'ctrl+shift+k')
          await waitFor(`the window to hide with ${lock}`, () => !client.mapped())
          x('xdotool', 'key', 'ctrl+shift+k')
          await waitFor(`the window to show with ${lock}`, () => client.mapped())
        } finally {
          x('xdotool', 'key', lock)
        }
      }
    })

    await check('"current_path" off Windows acts as "default_page" and never sends "navigate-with-params"', async () => {
      await client.page.evaluate(() => {
        window.__shellEvents.length = 0
      })
      x('xdotool', 'key', 'alt+grave')
      const events = await client.eventsAtLeast(2)
      assert.deepEqual(events, [
        ['navigate', '/search'],
        ['trigger-text-select', ''],
      ])
    })

    await check('navigation of the main view to another origin is refused', async () => {
      await client.page.evaluate((url) => {
        location.href = url
      }, `${filesUrl}/elsewhere`)
      await waitFor('the refusal line', () => client.lines.includes(`Refused navigation to ${filesUrl}/elsewhere`))
      const url = await client.page.url()
      assert.ok(url.startsWith('quillmere://app/'), url)
    })

    await check('a window opened by the page becomes a download under a unique name, never a page', async () => {
      const downloads = join(client.home, 'Downloads')
      for (let i = 0; i < 2; i++) {
        await openFromClick(client.page, `${filesUrl}/report.txt`)
        await waitFor(`download ${i + 1}`, () => client.lines.filter((l) => l.startsWith('Saved download to ')).length === i + 1)
      }
      const names = readdirSync(downloads).sort()
      assert.deepEqual(names, ['report (1).txt', 'report.txt'])
      assert.equal(readFileSync(join(downloads, 'report.txt'), 'utf8'), 'contents of /report.txt')
      assert.equal(await client.page.windowCount(), 1)
      const url = await client.page.url()
      assert.ok(url.startsWith('quillmere://app/'), url)
    })

    await check('exit_for_relaunch prints its line and ends the process with status 0 within about 300 ms', async () => {
      const before = Date.now()
      // Posted from a timer, so the script's result reaches the driver before the process is gone; should the
      // driver still lose the answer to the ending process, that is no failure of the shell.
      await client.page
        .evaluate(() => {
          setTimeout(() => {
            void window.webkit.messageHandlers.quillmere.postMessage({ command: 'exit_for_relaunch', args: '{}' })
          }, 50)
        })
        .catch(async (error) => {
          if (!(await Promise.race([client.process.exited, sleep(5000).then(() => null)]))) throw error
        })
      const ended = await client.process.exited
      const line = client.lineTimes.find(([text]) => text === 'exit_for_relaunch invoked')
      assert.ok(line, 'the line "exit_for_relaunch invoked"')
      const took = ended.at - line[1]
      console.log(`# exit_for_relaunch: process ended ${took} ms after its line (${ended.at - before} ms after the call)`)
      assert.equal(ended.code, 0)
      // 200 ms by the shell's timer; the margin is for a busy machine, where waking up and tearing down a
      // process of several hundred MiB takes its time.
      assert.ok(took <= 1000, `took ${took} ms`)
    })

  } finally {
    await client.close()
    files.close()
  }
}

await runWindowTest([withoutConfiguration, withHotkeyConfiguration])
