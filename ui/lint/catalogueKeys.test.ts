import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { ESLint, RuleTester } from 'eslint'
import tseslint from 'typescript-eslint'
import vueParser from 'vue-eslint-parser'
import { describe, expect, it } from 'vitest'
import catalogueKeys, { readTableKeys } from './catalogueKeys.js'

const here = path.dirname(fileURLToPath(import.meta.url))
const ui = path.resolve(here, '..')
const fixture = (name: string) => path.join(here, 'fixtures', name)

RuleTester.describe = describe
RuleTester.it = it
RuleTester.itOnly = it.only

const options = [{ tables: { en: fixture('en.ts'), zh: fixture('zh.ts') } }]
const missing = (key: string, languages: '"en" and "zh"' | '"zh"') => ({
  messageId: 'missing',
  data: { key, languages, files: (languages === '"zh"' ? ['zh.ts'] : ['en.ts', 'zh.ts']).map(fixture).join(', ') },
})

describe('the catalogue tables as the rule reads them', () => {
  it('are the dot-paths of every text', () => {
    const en = [...readTableKeys(fixture('en.ts'))]
    expect(en.sort()).toEqual(['panel.dialog.confirm', 'panel.onlyEnglish', 'panel.title'])
    expect([...readTableKeys(fixture('zh.ts'))].sort()).toEqual(['panel.dialog.confirm', 'panel.title'])
  })
})

new RuleTester({ languageOptions: { parser: tseslint.parser } }).run('catalogue/keys in scripts', catalogueKeys, {
  valid: [
    { code: "t('panel.title'); translate('panel.dialog.confirm'); i18n.global.t(`panel.title`)", options },
    { code: "const LABELS = { a: 'panel.title', b: 'panel.dialog.confirm' }", options },
    // Dynamic keys are left to the types; literals of other groups, file names and object keys are no keys.
    { code: "t(`panel.${name}`); const f = 'app.exe'; const o = { 'panel.nothing': 1 }", options },
    { code: "const files = ['panel.exe']", options, filename: 'board.test.ts' },
  ],
  invalid: [
    { code: "t('panel.nothing')", options, errors: [missing('panel.nothing', '"en" and "zh"')] },
    { code: "translate('panel.onlyEnglish')", options, errors: [missing('panel.onlyEnglish', '"zh"')] },
    { code: 'i18n.global.t(`panel.dialog.no`)', options, errors: [missing('panel.dialog.no', '"en" and "zh"')] },
    { code: "$t(open ? 'panel.title' : 'panel.closed')", options, errors: [missing('panel.closed', '"en" and "zh"')] },
    {
      code: "const KIND_LABELS = { 0: 'panel.title', 1: 'panel.folder' }",
      options,
      errors: [missing('panel.folder', '"en" and "zh"')],
    },
    {
      code: "translate('panel.nothing')",
      options,
      filename: 'view.test.ts',
      errors: [missing('panel.nothing', '"en" and "zh"')],
    },
  ],
})

new RuleTester({ languageOptions: { parser: vueParser } }).run('catalogue/keys in templates', catalogueKeys, {
  valid: [
    {
      code: "<template><p :title=\"t('panel.title')\">{{ $t('panel.dialog.confirm') }}</p></template>",
      options,
      filename: 'View.vue',
    },
  ],
  invalid: [
    {
      code: "<template><p :title=\"t('panel.nothing')\">{{ t('panel.onlyEnglish') }}</p></template>",
      options,
      filename: 'View.vue',
      errors: [missing('panel.nothing', '"en" and "zh"'), missing('panel.onlyEnglish', '"zh"')],
    },
  ],
})

describe('npm run lint over texts', () => {
  const eslint = new ESLint({ cwd: ui, ignore: false })

  async function problems(file: string) {
    const [result] = await eslint.lintFiles([fixture(file)])
    return result.messages.map(({ ruleId, line, message }) => ({ ruleId, line, message }))
  }

  it.each([
    ['MissingKey.vue', 8, 'launcher.panel.noSuchText'],
    ['missingKey.ts', 3, 'launcher.panel.removedText'],
  ])('fails on %s, naming the line and the key the catalogue lacks', async (file, line, key) => {
    expect(await problems(file)).toEqual([
      {
        ruleId: 'catalogue/keys',
        line,
        message: expect.stringContaining(
          `'${key}' is missing from the "en" and "zh" table (frame/i18n/en.ts, frame/i18n/zh.ts)`,
        ),
      },
    ])
  })

  it('fails on a text written in a template or in an attribute that shows it, and lets symbols stand', async () => {
    const bare = 'vue/no-bare-strings-in-template'
    expect(await problems('BareText.vue')).toEqual([
      { ruleId: bare, line: 9, message: 'Unexpected non-translated string used in `aria-label`.' },
      { ruleId: bare, line: 10, message: 'Unexpected non-translated string used.' },
    ])
  })
})
