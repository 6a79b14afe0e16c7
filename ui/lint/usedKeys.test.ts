import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { ESLint, RuleTester } from 'eslint'
import tseslint from 'typescript-eslint'
import { describe, expect, it } from 'vitest'
import usedKeys, { namedKeys } from './usedKeys.js'

const here = path.dirname(fileURLToPath(import.meta.url))
const ui = path.resolve(here, '..')
const fixtures = path.join(here, 'fixtures', 'usedKeys')
const table = path.join(fixtures, 'en.ts')

RuleTester.describe = describe
RuleTester.it = it
RuleTester.itOnly = it.only

const options = [{ sources: fixtures, sharedGroups: path.join(fixtures, 'sharedGroups.json'), tables: [table] }]
const unused = (key: string) => ({ messageId: 'unused', data: { key } })

describe('the keys the sources name', () => {
  it('are the whole key-shaped literals of scripts and templates, outside the tests and the tables', () => {
    expect([...namedKeys(fixtures, [table])].sort()).toEqual([
      'panel.dialog.close',
      'panel.dialog.confirm',
      'panel.fromTemplate',
      'panel.heading',
      'shared.title',
    ])
  })
})

new RuleTester({ languageOptions: { parser: tseslint.parser } }).run('catalogue/used-keys', usedKeys, {
  valid: [
    // Every own key named; a shared group's key stands unnamed.
    {
      code: "export default { shared: { unusedButListed: 'x' }, panel: { heading: 'H', dialog: { confirm: 'C' } } }",
      options,
      filename: table,
    },
  ],
  invalid: [
    {
      code: fs.readFileSync(table, 'utf8'),
      options,
      filename: table,
      errors: [unused('panel.onlyInTest'), unused('panel.never')],
    },
    {
      code: "export default { panel: { dialog: { open: 'Open' } } }",
      options,
      filename: table,
      errors: [unused('panel.dialog.open')],
    },
  ],
})

describe('npm run lint over the catalogue', () => {
  const eslint = new ESLint({ cwd: ui })
  const enFile = path.join(ui, 'frame/i18n/en.ts')
  const source = fs.readFileSync(enFile, 'utf8')

  async function problems(text: string) {
    const [result] = await eslint.lintText(text, { filePath: enFile })
    return result.messages.map(({ ruleId, message }) => ({ ruleId, message }))
  }

  it('fails on a key of an own group that no code names, and lets an unnamed key of a shared group stand', async () => {
    const withOwn = source.replace('  settingsPage: {\n', "  settingsPage: {\n    neverShown: 'Never shown',\n")
    const withShared = source.replace('  common: {\n', "  common: {\n    neverShown: 'Never shown',\n")
    expect(withOwn).not.toBe(source)
    expect(withShared).not.toBe(source)
    expect(await problems(withOwn)).toEqual([
      {
        ruleId: 'catalogue/used-keys',
        message: expect.stringContaining("'settingsPage.neverShown' is named by no code"),
      },
    ])
    expect(await problems(withShared)).toEqual([])
  })
})
