// Starts the stand-in service on a free loopback port for one suite.
import { spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { devserviceBinary } from './paths.mjs'

export const DEFAULT_USER = 'admin'
export const DEFAULT_PASSWORD = 'secret-pw'

/**
 * Starts `quillmere-devservice --test-mode` and resolves once it listens.
 *
 * options.files: { 'relative/path': 'content' } written below a fresh root folder (or options.root).
 * options.args: extra command-line arguments.
 * Returns { url, port, root, stateDir, user, password, output(), login(), setFault(), clearFaults(), stop() }.
 */
export async function startService(options = {}) {
  const work = mkdtempSync(path.join(tmpdir(), 'quillmere-e2e-'))
  const root = options.root ?? path.join(work, 'root')
  const stateDir = path.join(work, 'state')
  mkdirSync(root, { recursive: true })
  mkdirSync(stateDir, { recursive: true })
  for (const [name, content] of Object.entries(options.files ?? {})) {
    const file = path.join(root, name)
    mkdirSync(path.dirname(file), { recursive: true })
    writeFileSync(file, content)
  }
  const user = options.user ?? DEFAULT_USER
  const password = options.password ?? DEFAULT_PASSWORD
  const args = [
    '--root',
    root,
    '--port',
    String(options.port ?? 0),
    '--user',
    user,
    '--password',
    password,
    '--state-dir',
    stateDir,
    '--test-mode',
    ...(options.args ?? []),
  ]
  const child = spawn(devserviceBinary(), args, { stdio: ['ignore', 'pipe', 'pipe'] })
  let output = ''
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })))

  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`stand-in service did not start:\n${output}`)), 15000)
    const onData = (chunk) => {
      output += chunk
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output)
      if (m) {
        clearTimeout(timer)
        resolve(m[1])
      }
    }
    child.stdout.setEncoding('utf8').on('data', onData)
    child.stderr.setEncoding('utf8').on('data', onData)
    exited.then(({ code, signal }) => {
      clearTimeout(timer)
      reject(new Error(`stand-in service exited (${code ?? signal}):\n${output}`))
    })
  })

  async function request(method, endpoint, body) {
    const res = await fetch(`${url}${endpoint}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    if (!res.ok) throw new Error(`${method} ${endpoint}: HTTP ${res.status} ${await res.text()}`)
    return res
  }

  return {
    url,
    port: Number(new URL(url).port),
    root,
    stateDir,
    user,
    password,
    output: () => output,
    /** Logs in through the API and returns the access token. */
    async login() {
      const res = await request('POST', '/api/login', { username: user, password })
      return (await res.json()).access_token
    },
    /** fault: { endpoint, status?, body?, delay_ms?, drop? } */
    async setFault(fault) {
      await request('POST', '/__test__/faults', fault)
    },
    async clearFaults() {
      await request('DELETE', '/__test__/faults')
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM')
        const killer = setTimeout(() => child.kill('SIGKILL'), 3000)
        await exited
        clearTimeout(killer)
      }
      rmSync(work, { recursive: true, force: true })
    },
  }
}
