// The desktop benchmark: the wall time of `quillmere query` (p50, p95 over 50 runs) against the sum of its two
// parts measured in the same run, `quillmere --version` (the executable's start and end) and the quick
// launcher's request to the stand-in service timed alone (the body the page sent for the first query); then the handover time of a second start.
// Goal: query p50 <= 1.5 x (--version p50 + request p50).
//
//   node bench.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import { execFile } from 'node:child_process'
import { fileURLToPath } from 'node:url'
import { Client, check, configuredFolder, login, openLoggedIn, runWindowTest, startService, waitFor } from '../../shell/tests/window/session.mjs'

const RUNS = 50
const HANDOVERS = 20
const TEXT = 'report'
const tree = fileURLToPath(new URL('../../devservice/demo-tree', import.meta.url)).replace(/\/$/, '')

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]
}

async function timed(label, runs, once) {
  const times = []
  for (let i = 0; i < runs; i++) {
    const started = process.hrtime.bigint()
    await once()
    times.push(Number(process.hrtime.bigint() - started) / 1e6)
  }
  times.sort((a, b) => a - b)
  const figures = { p50: percentile(times, 50), p95: percentile(times, 95) }
  console.log(`${label.padEnd(34)} p50 ${figures.p50.toFixed(1).padStart(7)} ms   p95 ${figures.p95.toFixed(1).padStart(7)} ms   (${runs} runs)`)
  return figures
}

function runOk(client, args) {
  return client.run(args).then((result) => {
    if (result.status !== 0) throw new Error(`quillmere ${args.join(' ')}: status ${result.status}: ${result.stderr}`)
  })
}

async function bench() {
  const { baseUrl } = await startService(process.argv[3], tree, 'bench')
  const client = new Client('bench', { cwd: configuredFolder('bench', []) })
  await client.start()
  const token = await login(baseUrl, 'bench')
  await openLoggedIn(client.page, baseUrl, token)
  let body
  const request = async () => {
    const reply = await fetch(`${baseUrl}/api/quick_launcher`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: token },
      body,
    })
    if (!reply.ok) throw new Error(`quick_launcher: ${reply.status}`)
    await reply.json()
  }
  try {
    await check('desktop benchmark', async () => {
      // The first query warms the page up; the body it sends is the one timed alone.
      const sent = new Promise((resolve) =>
        client.page.on('request', (r) => r.url().endsWith('/api/quick_launcher') && resolve(r.postData())),
      )
      await waitFor('the page to answer queries', async () => (await client.run(['query', TEXT])).status === 0, 60000)
      body = await sent
      const version = await timed('quillmere --version', RUNS, () => runOk(client, ['--version']))
      const alone = await timed('quick launcher request alone', RUNS, request)
      const query = await timed(`quillmere query ${TEXT}`, RUNS, () => runOk(client, ['query', TEXT]))
      const ratio = query.p50 / (version.p50 + alone.p50)
      console.log(`query p50 / (version p50 + request p50) = ${ratio.toFixed(2)} (goal <= 1.50)`)
      await timed('handover of a second start', HANDOVERS, () => runOk(client, []))
    })
  } finally {
    await client.close()
  }
}

await runWindowTest([bench])
