// Real-window test of the tray on desktops that host StatusNotifierItems (KDE Plasma, GNOME with the AppIndicator
// extension, most others) instead of the X11 tray: a private D-Bus session bus on which mock_sni_watcher.py plays
// the StatusNotifierWatcher and its host. Checked: the client registers its item (and shows no X11 tray icon);
// the item's Activate, a host's single click, and its SecondaryActivate, a middle click, toggle the window; its
// com.canonical.dbusmenu menu holds "Show/Hide" and "Exit", which toggle the window and end the process with
// status 0.
//
//   node tray_sni_test.mjs <path-to-quillmere>

import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { Client, check, configuredFolder, holds, runWindowTest, stop, waitFor } from './session.mjs'
import { busCall, startBus, startMock } from './session_bus.mjs'

/** The JSON answer of a MockWatcher control method. */
function control(bus, method, ...args) {
  const reply = busCall(bus, 'org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher', `org.quillmere.MockWatcher.${method}`, ...args)
  const text = /string "([\s\S]*)"\s*$/.exec(reply)?.[1]
  return text === undefined ? undefined : JSON.parse(text)
}

async function trayOnStatusNotifierHost() {
  const bus = await startBus()
  const watcher = await startMock(bus, 'mock_sni_watcher.py')
  const client = new Client('sni', { cwd: configuredFolder('sni', []), env: { DBUS_SESSION_BUS_ADDRESS: bus.address } })
  await client.start()
  try {
    let item
    await check("the client registers one StatusNotifierItem, its process's, and no X11 tray icon", async () => {
      const registration = await waitFor('the item to register', () => watcher.calls.find((c) => c.event === 'RegisterStatusNotifierItem'))
      // The item is an object on the client's own connection.
      item = registration.item
      assert.ok(item.startsWith(`${registration.sender}/`), JSON.stringify(registration))
      const pid = busCall(bus, 'org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.GetConnectionUnixProcessID',
        `string:${registration.sender}`)
      assert.match(pid, new RegExp(`uint32 ${client.process.pid}\\s*$`))
      const properties = control(bus, 'Item', `string:${item}`)
      // The item's own texts: its title, and its icon's description, which hosts show as its tooltip.
      assert.deepEqual([properties.Title, properties.IconAccessibleDesc, properties.Status], ['Quillmere', 'QuillmereNative', 'Active'])
      // The icon is named: a PNG file of that name in the item's icon folder.
      const icon = readFileSync(join(properties.IconThemePath, `${properties.IconName}.png`))
      assert.deepEqual([...icon.subarray(1, 4)], [...Buffer.from('PNG')], 'the icon as a PNG file')
      await holds('no X11 tray icon', () => client.trayIcon() === undefined, 1000)
      assert.equal(watcher.calls.filter((c) => c.event === 'RegisterStatusNotifierItem').length, 1)
    })

    await check("the item's Activate hides the shown window, and shows it again maximised", async () => {
      await waitFor('the window to show', () => client.mapped())
      control(bus, 'Activate', `string:${item}`)
      await waitFor('the window to hide', () => !client.mapped())
      control(bus, 'Activate', `string:${item}`)
      await waitFor('the window to show', () => client.mapped())
      await waitFor('the window to be maximised', () => client.maximised())
    })

    await check("the item's SecondaryActivate, a host's middle click, toggles the window too", async () => {
      control(bus, 'SecondaryActivate', `string:${item}`)
      await waitFor('the window to hide', () => !client.mapped())
      control(bus, 'SecondaryActivate', `string:${item}`)
      await waitFor('the window to show', () => client.mapped())
    })

    let entries
    await check('the menu holds "Show/Hide" and "Exit", in this order, enabled, visible and without accelerators', async () => {
      entries = control(bus, 'Menu', `string:${item}`)
      assert.deepEqual(
        entries.map((e) => [e.label, e.enabled ?? true, e.visible ?? true, e.shortcut ?? null]),
        [
          ['Show/Hide', true, true, null],
          ['Exit', true, true, null],
        ],
        JSON.stringify(entries),
      )
    })

    await check('"Show/Hide" hides the window and shows it again', async () => {
      control(bus, 'Click', `string:${item}`, `int32:${entries[0].id}`)
      await waitFor('the window to hide', () => !client.mapped())
      control(bus, 'Click', `string:${item}`, `int32:${entries[0].id}`)
      await waitFor('the window to show', () => client.mapped())
    })

    await check('"Exit" ends the process with status 0 while the window is hidden', async () => {
      control(bus, 'Click', `string:${item}`, `int32:${entries[0].id}`)
      await waitFor('the window to hide', () => !client.mapped())
      control(bus, 'Click', `string:${item}`, `int32:${entries[1].id}`)
      const { code, signal } = await waitFor('the process to end', () => !client.alive() && client.process.exited, 10000)
      assert.deepEqual({ code, signal }, { code: 0, signal: null })
    })
  } finally {
    await client.close()
    await stop(watcher)
    await stop(bus.daemon)
  }
}

await runWindowTest([trayOnStatusNotifierHost])
