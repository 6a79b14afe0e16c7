// Measures the client and the baseline the same way, in one run, under an X server of its own (Xvfb):
// - first paint: from just before the program is started to the first paint of its page, as reported by the
//   paint probe preloaded into both programs (libquillmere-paint-probe.so, see paint_probe.cpp);
// - memory: 2 s after that paint, the resident set (VmRSS) of the program and every process it started
//   (QtWebEngineProcess helpers), summed from /proc; the proportional set (Pss, shared pages split among the
//   processes that map them) is printed beside it.
// - memory of the login form alone: the client started with `--service` naming a port that refuses, so that no
//   port scan runs (an empty profile's default address does not answer, which starts one);
// - first paint to a filled login form: the client started with `--service URL` on an empty profile, from the
//   window's very first paint (a blank page still loading counts) to the moment its login form shows the address
//   in an enabled field (the probe's PAINT_PROBE_FILLED_INPUT); the address is a small HTTP server of this script
//   answering "ver".
// Runs alternate between the programs (the client, the bare view, and the bare view on the software renderer where
// the client draws with it); medians are reported.

import { spawn } from 'node:child_process'
import http from 'node:http'
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

const build = process.argv[2]
const rounds = Number(process.env.QUILLMERE_BENCH_ROUNDS ?? 3)
const programs = [
  { name: 'client', path: join(build, 'bin/quillmere') },
  { name: 'baseline', path: join(build, 'bin/quillmere-bench-blank') },
]
const probe = join(build, 'lib/libquillmere-paint-probe.so')
for (const file of [probe, ...programs.map((p) => p.path)]) {
  if (!existsSync(file)) {
    console.error(`missing ${file}: run make build first`)
    process.exit(1)
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const root = mkdtempSync(join(tmpdir(), 'quillmere-bench-'))
const children = []

function kill(child) {
  try {
    process.kill(-child.pid, 'SIGKILL')
  } catch {
    // already gone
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

/** The parent of process `pid`; 0 when it has ended. */
function parentPid(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
  } catch {
    return 0
  }
}

// The resident set split by process role and kind of page: anonymous (heaps), file (mapped libraries) and
// shared (raster buffers the web engine shares between its processes, counted once in each). The role is the
// program itself (the browser side of the web engine), the engine's zygotes it starts, or a renderer: a page's
// process, forked from a zygote (it keeps the zygote's command line, so the parent tells it apart).
function residentParts(tree, programPid) {
  const parts = {}
  for (const pid of tree) {
    let role = 'renderer'
    if (pid === programPid) role = 'program'
    else if (parentPid(pid) === programPid) role = 'zygotes'
    parts[role] ??= { anon: 0, file: 0, shmem: 0 }
    parts[role].anon += kib(pid, 'status', 'RssAnon')
    parts[role].file += kib(pid, 'status', 'RssFile')
    parts[role].shmem += kib(pid, 'status', 'RssShmem')
  }
  return parts
}

/** The median of each part over the runs, as one line: "program anon 44 file 137 shmem 7 | renderer ...". */
function partsLine(runs) {
  const roles = ['program', 'zygotes', 'renderer']
  return roles
    .filter((role) => runs.some((r) => r.parts[role]))
    .map((role) => {
      const of = (kind) => (median(runs.map((r) => r.parts[role]?.[kind] ?? 0)) / 1024).toFixed(0)
      return `${role} anon ${of('anon')} file ${of('file')} shmem ${of('shmem')}`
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

async function measure(program, display, round) {
  const home = join(root, `${program.name}-${round}`)
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    QTWEBENGINE_CHROMIUM_FLAGS: process.env.QTWEBENGINE_CHROMIUM_FLAGS ?? '--disable-gpu',
    LD_PRELOAD: probe,
    ...program.env,
  }
  delete env.QTWEBENGINE_REMOTE_DEBUGGING
  delete env.DBUS_SESSION_BUS_ADDRESS
  const startedAt = Date.now()
  const child = spawn(program.path, program.args ?? [], { cwd: root, env, detached: true, stdio: ['ignore', 'ignore', 'pipe'] })
  children.push(child)
  let text = ''
  child.stderr.on('data', (d) => {
    text += d
    if (/drawing the window with the software renderer/.test(text)) program.softwareRenderer = true
  })
  const stderrLine = (pattern, what) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${program.name}: no ${what} within 180 s`)), 180000)
      const look = () => {
        const m = text.match(pattern)
        if (!m) return
        clearTimeout(timer)
        child.stderr.off('data', look)
        resolve(Number(m[1]))
      }
      child.stderr.on('data', look)
      look()
      child.on('exit', (code) => reject(new Error(`${program.name} ended early (status ${code})`)))
    })
  const windowPaintedAt = program.env?.PAINT_PROBE_FILLED_INPUT
    ? stderrLine(/paint-probe window-first-paint (\d+)/, 'window paint')
    : null
  const paintedAt = await stderrLine(/paint-probe first-paint (\d+)/, 'first paint')
  const filledAt = windowPaintedAt ? await stderrLine(/paint-probe filled (\d+)/, 'filled form') : null
  await sleep(2000)
  const tree = descendants(child.pid)
  const rss = tree.reduce((sum, pid) => sum + kib(pid, 'status', 'VmRSS'), 0)
  const pss = tree.reduce((sum, pid) => sum + kib(pid, 'smaps_rollup', 'Pss'), 0)
  const parts = residentParts(tree, child.pid)
  kill(child)
  await new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.on('exit', r)))
  return {
    paintMs: paintedAt - startedAt,
    filledMs: filledAt === null ? null : filledAt - (await windowPaintedAt),
    rssKiB: rss,
    pssKiB: pss,
    parts,
    processes: tree.length,
  }
}

let status = 0
try {
  const display = await startXvfb()
  const results = { client: [], baseline: [] }
  // Where OpenGL is only a software rasterizer the client draws its window with Qt Quick's software renderer,
  // which the bare view does not do. For the interface's own share of the start, the bare view is timed once
  // more drawn the same way, in the same rounds, so that a change of the machine's load meets all three alike.
  const same = { name: 'baseline-software', path: programs[1].path, env: { QT_QUICK_BACKEND: 'software' } }
  const sameRuns = []
  for (let round = 0; round < rounds; round++) {
    for (const program of programs) {
      const r = await measure(program, display, round)
      results[program.name].push(r)
      console.log(
        `# ${program.name} run ${round + 1}: first paint ${r.paintMs} ms, RSS ${(r.rssKiB / 1024).toFixed(1)} MiB, ` +
          `PSS ${(r.pssKiB / 1024).toFixed(1)} MiB in ${r.processes} processes`,
      )
    }
    if (programs[0].softwareRenderer) {
      const r = await measure(same, display, round)
      sameRuns.push(r)
      console.log(`# blank web view on the software renderer, run ${round + 1}: first paint ${r.paintMs} ms, ` +
        `RSS ${(r.rssKiB / 1024).toFixed(1)} MiB`)
    }
  }
  const m = (name, key) => median(results[name].map((r) => r[key]))
  const paint = { client: m('client', 'paintMs'), baseline: m('baseline', 'paintMs') }
  const rss = { client: m('client', 'rssKiB') / 1024, baseline: m('baseline', 'rssKiB') / 1024 }
  const pss = { client: m('client', 'pssKiB') / 1024, baseline: m('baseline', 'pssKiB') / 1024 }
  console.log(`startup first paint (median of ${rounds}): client ${paint.client} ms, blank web view ${paint.baseline} ms, ` +
    `ratio ${(paint.client / paint.baseline).toFixed(2)} (goal <= 1.3)`)
  console.log(`startup resident memory (median of ${rounds}): client ${rss.client.toFixed(1)} MiB, blank web view ` +
    `${rss.baseline.toFixed(1)} MiB, ratio ${(rss.client / rss.baseline).toFixed(2)} (goal <= 1.15); ` +
    `PSS ${pss.client.toFixed(1)} vs ${pss.baseline.toFixed(1)} MiB, ratio ${(pss.client / pss.baseline).toFixed(2)}`)

  console.log(`  resident MiB by process (medians): client ${partsLine(results.client)}`)
  if (sameRuns.length > 0) {
    console.log(`  blank web view on the software renderer: ${partsLine(sameRuns)}`)
    const samePaint = median(sameRuns.map((r) => r.paintMs))
    const sameRss = median(sameRuns.map((r) => r.rssKiB)) / 1024
    console.log(`  (the client drew with the software renderer: OpenGL is a software rasterizer here. Blank web view ` +
      `drawn the same way: first paint ${samePaint} ms, ratio ${(paint.client / samePaint).toFixed(2)}; RSS ` +
      `${sameRss.toFixed(1)} MiB, ratio ${(rss.client / sameRss).toFixed(2)}. This is the interface's own share.)`)
  }

  // The login form alone: started with a service address that refuses at once, the login view probes it once and
  // shows the form with no port scan and no dialog over it. Compared with the first figure, this tells the share of
  // the port scan an empty profile starts (its requests and its dialog) from that of the interface itself.
  const formAlone = { name: 'client-form', path: programs[0].path, args: ['--service', 'http://127.0.0.1:1'] }
  const formRuns = []
  for (let round = 0; round < rounds; round++) {
    const r = await measure(formAlone, display, round)
    formRuns.push(r)
    console.log(`# client --service (refused) run ${round + 1}: first paint ${r.paintMs} ms, RSS ${(r.rssKiB / 1024).toFixed(1)} MiB`)
  }
  const formRss = median(formRuns.map((r) => r.rssKiB)) / 1024
  const formBase = sameRuns.length > 0 ? median(sameRuns.map((r) => r.rssKiB)) / 1024 : rss.baseline
  console.log(`startup resident memory of the login form alone, no port scan (median of ${rounds}): ${formRss.toFixed(1)} MiB, ` +
    `ratio ${(formRss / formBase).toFixed(2)} to the blank web view${sameRuns.length > 0 ? ' on the software renderer' : ''}`)
  console.log(`  resident MiB by process (medians): login form alone ${partsLine(formRuns)}`)

  // The login form of an empty profile, filled from --service.
  const service = http.createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*')
    const body = { '/api/ver': { ver: '1.0.0' }, '/api/agreement': { agreement: 'terms' } }[req.url]
    res.writeHead(body ? 200 : 404, { 'Content-Type': 'application/json' }).end(JSON.stringify(body ?? {}))
  })
  await new Promise((r) => service.listen(0, '127.0.0.1', r))
  const withService = {
    name: 'client-service',
    path: programs[0].path,
    args: ['--service', `http://127.0.0.1:${service.address().port}`],
    env: { PAINT_PROBE_FILLED_INPUT: 'input[name="apiBaseUrl"]' },
  }
  const filled = []
  for (let round = 0; round < rounds; round++) {
    const r = await measure(withService, display, round)
    filled.push(r.filledMs)
    console.log(`# client --service run ${round + 1}: first paint ${r.paintMs} ms; the login form filled ${r.filledMs} ms ` +
      "after the window's first paint")
  }
  service.close()
  console.log(`startup window's first paint to a filled login form with --service (median of ${rounds}): ` +
    `${median(filled)} ms (goal <= 1000)`)
} catch (error) {
  console.error(`startup benchmark failed: ${error.message}`)
  status = 1
} finally {
  for (const child of children.reverse()) kill(child)
  rmSync(root, { recursive: true, force: true })
}
process.exit(status)
