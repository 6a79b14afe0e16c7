// Real-window test of the desktop-portal hotkeys of a Wayland session: the client runs on X (Xvfb) but is told its
// session is Wayland (XDG_SESSION_TYPE), with a private D-Bus session bus (dbus-daemon) on which mock_portal.py
// plays the portal's GlobalShortcuts. Checked: the configured hotkeys are bound with their descriptions and
// triggers; Activated toggles the window like a key press; a refusing portal, a reply with unexpected types and a
// missing portal each print their reason while the rest of the shell keeps working.
//
//   node portal_hotkeys_test.mjs <path-to-quillmere>

import assert from 'node:assert/strict'
import { Client, check, configuredFolder, holds, runWindowTest, stop, waitFor, x } from './session.mjs'
import { busCall, startBus, startMock } from './session_bus.mjs'

const HOTKEYS = [
  { name: 'default_page', hot_key: 'ctrl+shift+k', param: 'http://localhost:3001/quick-launcher' },
  { name: 'current_path', hot_key: 'alt+`', param: 'http://localhost:3001/search' },
  { name: 'default_page', hot_key: 'ctrl+space', param: 'http://localhost:3001/search' },
]
const ASKING = 'Global hotkeys: asking the desktop portal for GlobalShortcuts, because the session is Wayland (XDG_SESSION_TYPE=wayland)'
const OFFERED = "Global hotkeys: the desktop portal's GlobalShortcuts (version 1)"

function control(bus, method, ...args) {
  busCall(bus, 'org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop', `org.quillmere.MockPortal.${method}`, ...args)
}

function waylandClient(name, bus) {
  return new Client(name, {
    cwd: configuredFolder(name, HOTKEYS),
    env: { XDG_SESSION_TYPE: 'wayland', GDK_BACKEND: 'x11', DBUS_SESSION_BUS_ADDRESS: bus.address },
  })
}

async function linesAre(client, expected) {
  await waitFor(`${expected.length} lines`, () => client.startLines().length >= expected.length, 30000)
  assert.deepEqual(client.startLines().slice(0, expected.length), expected)
}

/** The rest of the shell works: the page is up and the tray's "Show/Hide" toggles the window. */
async function restWorks(client) {
  assert.ok(await client.page.evaluate(() => document.getElementById('app') !== null))
  await client.trayMenu(0)
  await waitFor('the window to hide', () => !client.mapped())
  await client.trayMenu(0)
  await waitFor('the window to show', () => client.mapped())
}

async function portalBinds() {
  const bus = await startBus()
  const portal = await startMock(bus, 'mock_portal.py', 'serve')
  const client = waylandClient('portal', bus)
  await client.start()
  try {
    await check('a Wayland session asks the portal, says so, and binds each parsable hotkey', async () => {
      await linesAre(client, [
        ASKING,
        OFFERED,
        'Successfully registered hotkey: ctrl+shift+k',
        'Successfully registered hotkey: alt+`',
        'Failed to parse shortcut: ctrl+space',
      ])
      const binds = portal.calls.filter((c) => c.event === 'BindShortcuts')
      assert.equal(binds.length, 1, JSON.stringify(portal.calls))
      assert.deepEqual(binds[0].shortcuts, [
        ['ctrl+shift+k', { description: 'Show or hide Quillmere (Ctrl+Shift+K)', preferred_trigger: 'CTRL+SHIFT+k' }],
        ['alt+`', { description: 'Show or hide Quillmere (Alt+`)', preferred_trigger: 'ALT+grave' }],
      ])
      const created = portal.calls.find((c) => c.event === 'CreateSession')
      assert.match(binds[0].session, new RegExp(`/session/.*/${created.options.session_handle_token}$`))
    })

    await client.recordEvents()

    await check('Activated shows the hidden window on the hotkey\'s route, as a key press does', async () => {
      x('wmctrl', '-ic', client.windowId)
      await waitFor('the window to hide', () => !client.mapped())
      control(bus, 'Activate', 'string:ctrl+shift+k')
      await waitFor('the window to show', () => client.mapped())
      const events = await client.eventsAtLeast(2)
      assert.deepEqual(events, [
        ['navigate', '/quick-launcher'],
        ['trigger-text-select', ''],
      ])
    })

    await check('a second Activated hides the window, a third shows it again', async () => {
      control(bus, 'Activate', 'string:ctrl+shift+k')
      await waitFor('the window to hide', () => !client.mapped())
      control(bus, 'Activate', 'string:ctrl+shift+k')
      await waitFor('the window to show', () => client.mapped())
    })

    await check('an Activated signal with unexpected types is refused with a printed reason', async () => {
      const before = await client.events()
      control(bus, 'ActivateWithBadTypes')
      await waitFor('the refusal line', () =>
        client.lines.includes(
          "Global hotkeys: ignored a GlobalShortcuts Activated signal: the desktop portal's signal has unexpected " +
            'types (osta{sv} expected, got ss)',
        ),
      )
      await holds('the window and the events', async () => client.mapped() && (await client.events()).length === before.length, 1000)
    })
  } finally {
    await client.close()
    await stop(portal)
    await stop(bus.daemon)
  }
}

async function portalRefuses(mode, reason) {
  const bus = await startBus()
  const portal = await startMock(bus, 'mock_portal.py', mode)
  const client = waylandClient(`portal-${mode}`, bus)
  await client.start()
  try {
    await check(`a portal that answers CreateSession with ${mode === 'refuse' ? 'a refusal' : 'unexpected types'} ` +
      'prints why, registers nothing, and the rest works', async () => {
      await linesAre(client, [
        ASKING,
        OFFERED,
        `Global hotkeys: ${reason}`,
        `Failed to register hotkey 'ctrl+shift+k': ${reason}. Continuing with other hotkeys...`,
        `Failed to register hotkey 'alt+\`': ${reason}. Continuing with other hotkeys...`,
        'Failed to parse shortcut: ctrl+space',
      ])
      assert.equal(portal.calls.filter((c) => c.event === 'BindShortcuts').length, 0)
      await restWorks(client)
    })
  } finally {
    await client.close()
    await stop(portal)
    await stop(bus.daemon)
  }
}

async function portalMissing() {
  const bus = await startBus()
  const client = waylandClient('portal-missing', bus)
  await client.start()
  try {
    await check('without a portal on the bus the reason is printed and X11 grabs take over', async () => {
      await waitFor('five lines', () => client.startLines().length >= 5, 30000)
      const lines = client.startLines()
      assert.equal(lines[0], ASKING)
      assert.match(
        lines[1],
        /^Global hotkeys: X11 key grabs, because the desktop portal offers no GlobalShortcuts \(org\.freedesktop\.DBus\.Error\.ServiceUnknown: .+\)$/,
      )
      assert.deepEqual(lines.slice(2, 5), [
        'Successfully registered hotkey: ctrl+shift+k',
        'Successfully registered hotkey: alt+`',
        'Failed to parse shortcut: ctrl+space',
      ])
      x('wmctrl', '-ic', client.windowId)
      await waitFor('the window to hide', () => !client.mapped())
      x('xdotool', 'key', 'ctrl+shift+k')
      await waitFor('the window to show on the key press', () => client.mapped())
    })
  } finally {
    await client.close()
    await stop(bus.daemon)
  }
}

await runWindowTest([
  portalBinds,
  () => portalRefuses('refuse', 'the desktop portal refused a GlobalShortcuts session (response 2)'),
  () => portalRefuses('bad-types', "the desktop portal's CreateSession response's session_handle has unexpected types (s or o expected, got int)"),
  portalMissing,
])
