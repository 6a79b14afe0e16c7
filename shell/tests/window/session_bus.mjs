// A private D-Bus session bus for the real-window tests that need one (these machines run none), and calls on it
// through dbus-send.

import { execFileSync } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { root, start, waitFor } from './session.mjs'

const here = fileURLToPath(new URL('.', import.meta.url))

let busCount = 0

/** A private session bus that activates nothing (no service folders): only what the test starts is on it. */
export async function startBus() {
  const name = `bus-${++busCount}`
  const config = join(root, `${name}.conf`)
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${join(root, name)}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  )
  const daemon = start('dbus-daemon', ['--config-file', config, '--nofork', '--print-address=1'])
  let output = ''
  daemon.stdout.on('data', (d) => {
    output += d
  })
  const address = await waitFor('dbus-daemon to print its address', () => output.includes('\n') && output.trim(), 20000)
  return { daemon, address }
}

/** Calls `interfaceMethod` ("interface.Method") of `destination` at `path` on `bus`; resolves to dbus-send's reply. */
export function busCall(bus, destination, path, interfaceMethod, ...args) {
  return execFileSync('dbus-send', ['--session', '--print-reply', `--dest=${destination}`, path, interfaceMethod, ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
  })
}

const PYTHON = '/usr/bin/python3' // Debian's, which has python3-dbus and python3-gi

/**
 * Starts the Python mock `script` of this folder on `bus` with `args`; the JSON lines it prints are collected in
 * `calls`, and it is ready once it printed {"event": "ready"}.
 */
export async function startMock(bus, script, ...args) {
  const mock = start(PYTHON, [join(here, script), ...args], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address } })
  mock.calls = []
  let partial = ''
  mock.stdout.on('data', (d) => {
    partial += d
    const parts = partial.split('\n')
    partial = parts.pop()
    mock.calls.push(...parts.filter(Boolean).map((line) => JSON.parse(line)))
  })
  await waitFor(script, () => mock.calls.some((c) => c.event === 'ready'), 20000)
  return mock
}
