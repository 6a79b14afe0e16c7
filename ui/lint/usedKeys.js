// ESLint rule "catalogue/used-keys", run on the English table: every key of the interface's own groups is named by
// the code, so a text no view shows any more is removed rather than translated and kept. The shared groups keep
// their documented keys, used or not (the groups named in `sharedGroups`). A key counts as named when a source file
// outside the tests holds it as a whole string literal (quotes or a template without expressions), the form that
// lookups and typed label records take.
import fs from 'node:fs'
import path from 'node:path'

const SOURCE = /\.(ts|vue)$/
const TEST = /\.test\.[cm]?[jt]s$/
const SKIPPED_FOLDERS = new Set(['node_modules', 'dist', 'e2e', 'lint'])
const LITERAL_KEY = /(['"`])([a-z][A-Za-z0-9]*(?:\.[a-z][A-Za-z0-9]*)+)\1/g

/** The source files below `dir`, tests and the skipped folders left out. */
function sourceFiles(dir) {
  const out = []
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name)
    if (entry.isDirectory()) {
      if (!SKIPPED_FOLDERS.has(entry.name)) out.push(...sourceFiles(full))
    } else if (SOURCE.test(entry.name) && !TEST.test(entry.name)) out.push(full)
  }
  return out
}

/** Every key-shaped string literal of the sources below `dir`, apart from those of the files in `except`. */
export function namedKeys(dir, except = []) {
  const skip = new Set(except.map((file) => path.resolve(file)))
  const keys = new Set()
  for (const file of sourceFiles(dir)) {
    if (skip.has(path.resolve(file))) continue
    for (const match of fs.readFileSync(file, 'utf8').matchAll(LITERAL_KEY)) keys.add(match[2])
  }
  return keys
}

/** The dot-path of a property of the table: the names of the object literals it sits in, then its own. */
function keyPath(property, ancestors) {
  const names = []
  for (const node of [...ancestors, property]) {
    if (node.type !== 'Property' || node.computed) continue
    const name = node.key.type === 'Identifier' ? node.key.name : String(node.key.value)
    names.push(name)
  }
  return names.join('.')
}

export default {
  meta: {
    type: 'problem',
    docs: { description: "the keys of the interface's own catalogue groups are named by the code" },
    schema: [
      {
        type: 'object',
        properties: {
          sources: { type: 'string' },
          sharedGroups: { type: 'string' },
          tables: { type: 'array', items: { type: 'string' } },
        },
        required: ['sources', 'sharedGroups', 'tables'],
        additionalProperties: false,
      },
    ],
    messages: {
      unused:
        "Catalogue key '{{key}}' is named by no code outside the tests. Remove it from every language table, " +
        'or name it where the text is shown.',
    },
  },
  create(context) {
    const base = context.cwd ?? process.cwd()
    const { sources, sharedGroups, tables } = context.options[0]
    const shared = new Set(
      Object.keys(JSON.parse(fs.readFileSync(path.resolve(base, sharedGroups), 'utf8')).groupKeys ?? {}),
    )
    let named = null
    return {
      Property(node) {
        if (node.value.type !== 'Literal' || typeof node.value.value !== 'string') return
        const key = keyPath(node, context.sourceCode.getAncestors(node))
        if (shared.has(key.split('.')[0])) return
        named ??= namedKeys(
          path.resolve(base, sources),
          tables.map((table) => path.resolve(base, table)),
        )
        if (!named.has(key)) context.report({ node: node.key, messageId: 'unused', data: { key } })
      },
    }
  },
}
