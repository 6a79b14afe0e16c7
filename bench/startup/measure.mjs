// Measures the client and the baseline (a bare WebKitGTK view on a blank page, blank_page.cpp) the same way, in
// one run, under an X server of its own (Xvfb):
// - first paint: from just before the program is started to the first paint of its page after the page finished
//   loading, as reported by the paint probe preloaded into both programs (libquillmere-paint-probe.so, see
//   paint_probe.cpp), which also reports the window's first paint, the end of the load and the page's own time
//   origin (when its navigation started);
// - the login form on screen: when the form shows the address in an enabled field (the probe asks the page every
//   10 ms, in runs of their own), from the start and from the window's first paint;
// - memory: 2 s after the first paint, the resident set (VmRSS) of the program and every process it started
//   (WebKit's network and web processes, and the sandbox's bwrap and xdg-dbus-proxy), summed from /proc; the
//   proportional set (Pss: shared pages split among the processes that map them) is printed beside it.
// The client shows its login form alone: it is started with `--service` naming a port that refuses, so no port
// scan runs (an empty profile's default address does not answer, which starts one). Both programs draw on the
// same renderer: the baseline is given the hardware-acceleration policy that the client printed it chose.
// The programs take turns in every round, so that a change of the machine's load meets them alike; medians.

import { spawn } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

const build = process.argv[2]
const rounds = Number(process.env.QUILLMERE_BENCH_ROUNDS ?? 5)
const client = join(build, 'bin/quillmere')
const blank = join(build, 'bin/quillmere-bench-blank')
const probe = join(build, 'lib/libquillmere-paint-probe.so')
for (const file of [probe, client, blank]) {
  if (!existsSync(file)) {
    console.error(`missing ${file}: run make build first`)
    process.exit(1)
  }
}
const goal = 1.15

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')
const root = mkdtempSync(join(tmpdir(), 'quillmere-bench-'))
const children = []

function kill(child) {
  try {
    process.kill(-child.pid, 'SIGKILL')
  } catch {
    // already gone
  }
}

/** The parent of process `pid`; 0 when it has ended. */
function parentPid(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
  } catch {
    return 0
  }
}

function descendants(pid) {
  const parentOf = new Map()
  for (const entry of readdirSync('/proc')) {
    if (/^\d+$/.test(entry)) parentOf.set(Number(entry), parentPid(Number(entry)))
  }
  const tree = [pid]
  for (let i = 0; i < tree.length; i++) {
    for (const [child, parent] of parentOf) if (parent === tree[i]) tree.push(child)
  }
  return tree
}

function kib(pid, file, field) {
  try {
    const m = readFileSync(`/proc/${pid}/${file}`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'))
    return m ? Number(m[1]) : 0
  } catch {
    return 0
  }
}

/** What a process of the tree is: the program, WebKit's web or network process, or the sandbox's helpers. */
function role(pid, programPid) {
  if (pid === programPid) return 'program'
  let name = ''
  try {
    name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim()
  } catch {
    return 'other'
  }
  if (/WebKitWebProces/.test(name)) return 'web'
  if (/WebKitNetworkPr/.test(name)) return 'network'
  if (/^(bwrap|xdg-dbus-proxy)$/.test(name)) return 'sandbox'
  return 'other'
}

// The resident set split by process role and kind of page: anonymous (heaps), file (mapped libraries) and
// shared memory (buffers the UI and web processes share, counted once in each).
function residentParts(tree, programPid) {
  const parts = {}
  for (const pid of tree) {
    const r = role(pid, programPid)
    parts[r] ??= { anon: 0, file: 0, shmem: 0, count: 0 }
    parts[r].anon += kib(pid, 'status', 'RssAnon')
    parts[r].file += kib(pid, 'status', 'RssFile')
    parts[r].shmem += kib(pid, 'status', 'RssShmem')
    parts[r].count++
  }
  return parts
}

/** The median of each part over the runs, as one line: "program anon 44 file 137 shmem 7 | web ...". */
function partsLine(runs) {
  return ['program', 'web', 'network', 'sandbox', 'other']
    .filter((r) => runs.some((run) => run.parts[r]))
    .map((r) => {
      const of = (kind) => (median(runs.map((run) => run.parts[r]?.[kind] ?? 0)) / 1024).toFixed(0)
      return `${r} (${median(runs.map((run) => run.parts[r]?.count ?? 0))}) anon ${of('anon')} file ${of('file')} shmem ${of('shmem')}`
    })
    .join(' | ')
}

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    detached: true,
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  })
  children.push(xvfb)
  let text = ''
  xvfb.stdio[3].on('data', (d) => (text += d))
  for (let i = 0; i < 300 && !text.includes('\n'); i++) await sleep(100)
  if (!text.includes('\n')) throw new Error('Xvfb did not start')
  return `:${text.trim()}`
}

// The client's choice, printed at start-up, which the baseline is then given.
let acceleration

async function measure(program, display, round) {
  const home = join(root, `${program.name}-${round}`)
  const runtime = join(home, 'run')
  mkdirSync(runtime, { recursive: true, mode: 0o700 })
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    LD_PRELOAD: probe,
    PAINT_PROBE_TIMELINE: '1',
    ...program.env,
  }
  if (program.path === blank && acceleration) env.QUILLMERE_HARDWARE_ACCELERATION = acceleration
  delete env.DBUS_SESSION_BUS_ADDRESS
  delete env.WAYLAND_DISPLAY
  const startedAt = Date.now()
  const child = spawn(program.path, program.args ?? [], { cwd: root, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] })
  children.push(child)
  let text = ''
  const read = (d) => {
    text += d
    const chosen = /Hardware acceleration: ([a-z-]+)/.exec(text)
    if (chosen && program.path === client) acceleration = chosen[1]
  }
  child.stdout.on('data', read)
  child.stderr.on('data', read)
  const line = (pattern, what) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${program.name}: no ${what} within 180 s`)), 180000)
      const look = () => {
        const m = text.match(pattern)
        if (!m) return
        clearTimeout(timer)
        resolve(Number(m[1]))
      }
      child.stdout.on('data', look)
      child.stderr.on('data', look)
      look()
      child.on('exit', (code) => reject(new Error(`${program.name} ended early (status ${code}): ${text.slice(-2000)}`)))
    })
  const timeline = new Promise((resolve) => {
    const look = () => {
      const m = /paint-probe timeline (.*)\n/.exec(text)
      if (m) resolve(JSON.parse(m[1]))
    }
    child.stderr.on('data', look)
  })
  // Each line is looked for in everything printed so far, so the order they come in does not matter.
  const windowPaintedAt = await line(/paint-probe window-first-paint (\d+)/, 'window paint')
  const loadedAt = await line(/paint-probe load-finished (\d+)/, 'end of the load')
  const paintedAt = await line(/paint-probe first-paint (\d+)/, 'first paint')
  const filledAt = program.env?.PAINT_PROBE_FILLED_INPUT ? await line(/paint-probe filled (\d+)/, 'filled form') : null
  const navigationStart = await Promise.race([timeline.then((t) => Math.round(t.origin)), sleep(2000).then(() => NaN)])
  await sleep(2000)
  const tree = descendants(child.pid)
  const rss = tree.reduce((sum, pid) => sum + kib(pid, 'status', 'VmRSS'), 0)
  const pss = tree.reduce((sum, pid) => sum + kib(pid, 'smaps_rollup', 'Pss'), 0)
  const parts = residentParts(tree, child.pid)
  kill(child)
  await new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.on('exit', r)))
  return {
    paintMs: paintedAt - startedAt,
    windowPaintMs: windowPaintedAt - startedAt,
    navigationMs: navigationStart - startedAt,
    loadMs: loadedAt - startedAt,
    filledMs: filledAt === null ? null : filledAt - startedAt,
    filledAfterWindowMs: filledAt === null ? null : filledAt - windowPaintedAt,
    rssKiB: rss,
    pssKiB: pss,
    parts,
    processes: tree.length,
  }
}

const verdict = (ratio) => `${ratio.toFixed(2)} (goal <= ${goal}: ${ratio <= goal ? 'met' : 'NOT met'})`

let status = 0
try {
  const display = await startXvfb()
  // The login form alone, timed twice: as it is, and asked every 10 ms whether its address field shows, which
  // tells when the form itself is on screen (the asking costs the page a little, so that run is kept apart).
  const refused = ['--service', 'http://127.0.0.1:1']
  const programs = [
    { name: 'client', path: client, args: refused },
    { name: 'blank', path: blank },
    { name: 'client-form', path: client, args: refused, env: { PAINT_PROBE_FILLED_INPUT: 'input[name="apiBaseUrl"]' } },
  ]
  console.log(`startup: ${rounds} rounds (load average ${load()})`)
  const runs = Object.fromEntries(programs.map((p) => [p.name, []]))
  for (let round = 0; round < rounds; round++) {
    for (const program of programs) {
      const r = await measure(program, display, round)
      runs[program.name].push(r)
      console.log(
        `# ${program.name} run ${round + 1}: window ${r.windowPaintMs} ms, navigation ${r.navigationMs} ms, ` +
          `loaded ${r.loadMs} ms, first paint ${r.paintMs} ms` +
          `${r.filledMs === null ? '' : `, login form shown ${r.filledMs} ms`}, ` +
          `RSS ${(r.rssKiB / 1024).toFixed(1)} MiB, PSS ${(r.pssKiB / 1024).toFixed(1)} MiB in ${r.processes} processes`,
      )
    }
  }
  const m = (name, key) => median(runs[name].map((r) => r[key]))
  const mib = (name, key) => m(name, key) / 1024
  console.log(`hardware acceleration of both programs: ${acceleration ?? 'not printed by the client'}`)
  console.log(`startup first paint after the page has loaded (median of ${rounds}): client ${m('client', 'paintMs')} ms, ` +
    `blank web view ${m('blank', 'paintMs')} ms, ratio ${verdict(m('client', 'paintMs') / m('blank', 'paintMs'))}`)
  // Where the time goes, from the start: the window's first paint, the start of the page's navigation (its time
  // origin, once WebKit's web process runs), the end of the load, and the login form on screen.
  const steps = (name) =>
    `window ${m(name, 'windowPaintMs')}, navigation ${m(name, 'navigationMs')}, loaded ${m(name, 'loadMs')}, ` +
    `first paint ${m(name, 'paintMs')} ms`
  console.log(`  from the start (medians): client ${steps('client')}; blank ${steps('blank')}`)
  // WebKit ends the load before the interface has drawn its form, so the first paint above is not yet the form.
  console.log(`startup login form on screen (asked every 10 ms; median of ${rounds}): ${m('client-form', 'filledMs')} ms ` +
    `from the start, ratio to the blank view's first paint ${verdict(m('client-form', 'filledMs') / m('blank', 'paintMs'))}`)
  console.log(`startup resident memory on the login form (median of ${rounds}): client ${mib('client', 'rssKiB').toFixed(1)} MiB, ` +
    `blank web view ${mib('blank', 'rssKiB').toFixed(1)} MiB, ratio ${verdict(m('client', 'rssKiB') / m('blank', 'rssKiB'))}; ` +
    `PSS ${mib('client', 'pssKiB').toFixed(1)} vs ${mib('blank', 'pssKiB').toFixed(1)} MiB, ` +
    `ratio ${(m('client', 'pssKiB') / m('blank', 'pssKiB')).toFixed(2)}`)
  console.log(`  resident MiB by process (medians; processes in brackets): client ${partsLine(runs.client)}`)
  console.log(`                                                             blank  ${partsLine(runs.blank)}`)
  console.log(`startup window's first paint to a filled login form (median of ${rounds}): ` +
    `${m('client-form', 'filledAfterWindowMs')} ms (goal <= 1000)`)
  console.log(`(load average at the end ${load()})`)
} catch (error) {
  console.error(`startup benchmark failed: ${error.message}`)
  status = 1
} finally {
  for (const child of children.reverse()) kill(child)
  rmSync(root, { recursive: true, force: true })
}
process.exit(status)
