// Real-window test of the result export in the shell's engine: the file-name view exports a small tree, and the
// file lands in the download folder under its own name, as UTF-8 TSV with a byte-order mark and exactly the
// lines the Export writes (a tab in a name as a space, sizes and times in their export forms).
//
//   node export_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>

import assert from 'node:assert/strict'
import { mkdirSync, readdirSync, readFileSync, utimesSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { Client, check, configuredFolder, login, openLoggedIn, root, runWindowTest, startService, waitFor } from './session.mjs'

const devservice = process.argv[3]
if (!devservice) {
  console.error('usage: export_test.mjs <path-to-quillmere> <path-to-quillmere-devservice>')
  process.exit(2)
}

const PASSWORD = 'pw'
const MODIFIED = new Date(2024, 0, 5, 9, 3, 7)

/** A tree of three files with fixed sizes and times; resolves to its folder. */
function writeTree() {
  const tree = join(root, 'export-tree')
  const files = { 'alpha.txt': 1536, 'beta\tgamma.md': 512, 'sub/delta.txt': 2048 }
  for (const [path, size] of Object.entries(files)) {
    const file = join(tree, path)
    mkdirSync(join(file, '..'), { recursive: true })
    writeFileSync(file, Buffer.alloc(size, 0x61))
    utimesSync(file, MODIFIED, MODIFIED)
  }
  return tree
}

async function exportInShell() {
  const tree = writeTree()
  const { baseUrl } = await startService(devservice, tree, PASSWORD)
  const client = new Client('export', { cwd: configuredFolder('export', []) })
  await client.start()
  const { page } = client
  try {
    await check('an export from the file-name view lands in the download folder with the lines of the result set', async () => {
      await openLoggedIn(page, baseUrl, await login(baseUrl, PASSWORD), { sortByPref: 'name', sortAscPref: 'true' })
      const input = '.search-view .search-input input'
      await waitFor('the search input', () => page.evaluate((s) => document.querySelector(s) !== null, input), 60000)
      await page.focus(input)
      await page.keyboard.type('a')
      await waitFor('the Export button', () => page.evaluate(() => document.querySelector('.result-export__start') !== null), 30000)
      await page.click('.result-export__start')
      const saved = await waitFor('the saved download line', () => client.lines.find((l) => l.startsWith('Saved download to ')), 30000)
      const downloads = join(client.home, 'Downloads')
      const names = readdirSync(downloads)
      assert.equal(names.length, 1, names.join(' '))
      assert.match(names[0], /^search_results_\d{13}\.tsv$/)
      assert.equal(saved, `Saved download to ${join(downloads, names[0])}`)
      const bytes = readFileSync(join(downloads, names[0]))
      assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf])
      assert.equal(
        bytes.subarray(3).toString('utf8'),
        [
          'Name\tServer\tExtension\tFull Path\tSize\tModified',
          `alpha.txt\tlocal\ttxt\t${tree}/alpha.txt\t1.50 KB\t2024/1/5 9:3:7`,
          `beta gamma.md\tlocal\tmd\t${tree}/beta gamma.md\t512 B\t2024/1/5 9:3:7`,
          `delta.txt\tlocal\ttxt\t${tree}/sub/delta.txt\t2.00 KB\t2024/1/5 9:3:7`,
        ].join('\n'),
      )
      await waitFor('the success message', () =>
        page.evaluate(() => [...document.querySelectorAll('.el-message--success')].some((m) => m.textContent.includes('Export successful'))),
      )
    })

    await check('no uncaught error in the page', async () => {
      assert.deepEqual(client.pageErrors(), [])
    })
  } finally {
    await client.close()
  }
}

await runWindowTest([exportInShell])
