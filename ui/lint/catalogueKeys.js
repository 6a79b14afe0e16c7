// ESLint rule "catalogue/keys": every catalogue key the code names as a literal exists in both language tables.
// It checks the key of each lookup (`t('…')`, `$t('…')`, `translate('…')`, `i18n.global.t('…')`, both branches
// of a `cond ? '…' : '…'` key) and, outside tests, every other string literal that reads as a key of a catalogue
// group, such as the values of label tables ("launcher.quick.folder"); tests name file names like "app.exe" as
// data. The tables are read from the files named in the options.
import fs from 'node:fs'
import path from 'node:path'
import vm from 'node:vm'
import ts from 'typescript'

const LOOKUPS = new Set(['t', '$t', 'translate'])
const KEY_SHAPE = /^[a-z][A-Za-z0-9]*(\.[a-z][A-Za-z0-9]*)+$/

const tableCache = new Map()

/**
 * A table module's exports. Its relative imports (the table it takes texts from) are loaded the same way; every
 * file read is added to `read`.
 */
function loadTableModule(file, read) {
  read.push(file)
  const source = fs.readFileSync(file, 'utf8')
  const { outputText } = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2022, esModuleInterop: true },
  })
  const module = { exports: {} }
  const require = (specifier) =>
    specifier.startsWith('.') ? loadTableModule(path.resolve(path.dirname(file), `${specifier}.ts`), read) : {}
  vm.runInNewContext(outputText, { module, exports: module.exports, require }, { filename: file })
  return module.exports
}

/** The dot-paths of the texts of one table file (a TypeScript module whose default export is the table). */
export function readTableKeys(file) {
  const stampOf = (files) => files.map((read) => fs.statSync(read).mtimeMs).join()
  const cached = tableCache.get(file)
  if (cached && cached.stamp === stampOf(cached.read)) return cached.keys
  const keys = new Set()
  const read = []
  const walk = (node, prefix) => {
    for (const [name, value] of Object.entries(node)) {
      if (typeof value === 'string') keys.add(prefix + name)
      else if (value && typeof value === 'object') walk(value, `${prefix}${name}.`)
    }
  }
  walk(loadTableModule(file, read).default ?? {}, '')
  tableCache.set(file, { stamp: stampOf(read), read, keys })
  return keys
}

function isLookup(callee) {
  if (callee.type === 'Identifier') return LOOKUPS.has(callee.name)
  return callee.type === 'MemberExpression' && !callee.computed && LOOKUPS.has(callee.property.name)
}

/** The literal texts an expression can give: a string, a template without expressions, or a choice of those. */
function literalTexts(node) {
  if (!node) return []
  if (node.type === 'Literal' && typeof node.value === 'string') return [{ node, text: node.value }]
  if (node.type === 'TemplateLiteral' && node.expressions.length === 0) {
    return [{ node, text: node.quasis[0].value.cooked }]
  }
  if (node.type === 'ConditionalExpression') return [...literalTexts(node.consequent), ...literalTexts(node.alternate)]
  return []
}

export default {
  meta: {
    type: 'problem',
    docs: { description: 'catalogue keys named in code exist in every language table' },
    schema: [
      {
        type: 'object',
        properties: { tables: { type: 'object', additionalProperties: { type: 'string' } } },
        required: ['tables'],
        additionalProperties: false,
      },
    ],
    messages: {
      missing:
        "Catalogue key '{{key}}' is missing from the {{languages}} table ({{files}}). " +
        'Add the text there (every key needs one in each language), or correct the key.',
    },
  },
  create(context) {
    const { tables } = context.options[0]
    const base = context.cwd ?? process.cwd()
    const languages = Object.entries(tables).map(([language, file]) => {
      const resolved = path.resolve(base, file)
      return { language, file, keys: readTableKeys(resolved) }
    })
    const groups = new Set(languages.flatMap(({ keys }) => [...keys].map((key) => key.split('.')[0])))
    const checked = new WeakSet()
    const inTest = /\.test\.[cm]?[jt]s$/.test(context.filename)

    function check(node, key) {
      checked.add(node)
      const lacking = languages.filter(({ keys }) => !keys.has(key))
      if (lacking.length === 0) return
      context.report({
        node,
        messageId: 'missing',
        data: {
          key,
          languages: lacking.map(({ language }) => `"${language}"`).join(' and '),
          files: lacking.map(({ file }) => file).join(', '),
        },
      })
    }

    const visitor = {
      CallExpression(node) {
        if (!isLookup(node.callee)) return
        for (const { node: literal, text } of literalTexts(node.arguments[0])) check(literal, text)
      },
      Literal(node) {
        if (inTest || checked.has(node) || typeof node.value !== 'string' || !KEY_SHAPE.test(node.value)) return
        if (node.parent?.type === 'Property' && node.parent.key === node) return
        if (node.parent?.type === 'ImportDeclaration' || node.parent?.type === 'ExportNamedDeclaration') return
        if (groups.has(node.value.split('.')[0])) check(node, node.value)
      },
    }
    // A lookup is visited before the literal inside it, so a key is reported once. In a single-file component
    // the same checks run over the template's expressions.
    const services = context.sourceCode.parserServices
    return services?.defineTemplateBodyVisitor ? services.defineTemplateBodyVisitor(visitor, visitor) : visitor
  },
}
