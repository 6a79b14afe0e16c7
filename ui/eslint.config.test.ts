// The lint configuration's import rules, run through ESLint's own API on small sources placed in the tree.
import { ESLint } from 'eslint'
import { describe, expect, it } from 'vitest'

const eslint = new ESLint({ cwd: import.meta.dirname })

async function importProblems(filePath: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath })
  return result.messages
    .filter((m) => m.ruleId === 'no-restricted-imports' || m.ruleId === 'no-restricted-syntax')
    .map((m) => m.message)
}

const use = (source: string) => `import { x } from '${source}'\nexport const y = x\n`
const load = (source: string) => `export const y = () => import('${source}')\n`

describe('the direction of imports', () => {
  it.each([
    ['service/x.ts', use('@/settings/notices')],
    ['service/x.ts', load('@/search/options/fileSearchOptions')],
    ['files/x.ts', use('@/search/options/fileSearchOptions')],
    ['search/fileSearch/x.ts', use('../../launchers/panel/board')],
    ['search/fileSearch/X.vue', `<script setup lang="ts">\n${use('@/settings/notices')}</script>\n`],
    ['launchers/x.ts', use('@/settings')],
    ['frame/x.ts', use('@/files/paths')],
    ['frame/i18n/x.ts', use('../../search/options/fileSearchOptions')],
    ['assets/x.ts', use('@/service/types')],
  ])('%s may not import a later layer', async (file, code) => {
    expect(await importProblems(file, code)).toHaveLength(1)
  })

  it.each([
    ['settings/x.ts', use('@/search/options/fileSearchOptions')],
    ['launchers/x.ts', use('@/files/paths')],
    ['search/x.ts', use('@/frame/i18n')],
    ['service/x.ts', use('@/frame/i18n')],
    ['frame/x.ts', use('@/service/preferenceStore')],
    ['frame/router.ts', load('@/settings/SettingsView.vue')],
    ['frame/boot.ts', use('@/launchers/quickLauncher/desktopQueries')],
    ['search/options/x.ts', use('../../search/options/valueRanges')],
    ['search/x.test.ts', use('@/launchers/quickLauncher/useQuickLauncher')],
  ])('%s may import what it builds on', async (file, code) => {
    expect(await importProblems(file, code)).toEqual([])
  })

  it.each([
    ['settings/x.vue', `<script setup lang="ts">\n${use('@/search/fileSearch/FileSearchView.vue')}</script>\n`],
    ['search/contentSearch/x.ts', use('../fileSearch/FileSearchView.vue')],
    ['launchers/x.ts', load('@/search/contentSearch/ContentSearchView.vue')],
    ['frame/boot.ts', use('@/settings/SettingsView.vue')],
    ['frame/App.vue', `<script setup lang="ts">\n${use('@/service/login/LoginView.vue')}</script>\n`],
  ])('%s may not name a view the router lists', async (file, code) => {
    const problems = await importProblems(file, code)
    expect(problems).toEqual([expect.stringContaining('Only the router (frame/router.ts) names a view')])
  })

  it.each([
    ['search/fileSearch/FileSearchDialog.vue', `<script setup lang="ts">\n${use('./FileSearchView.vue')}</script>\n`],
    ['files/preview/FilePreview.vue', `<script setup lang="ts">\n${use('./LineView.vue')}</script>\n`],
    ['frame/router.ts', load('@/launchers/panel/LauncherPanelView.vue')],
  ])('%s may import it', async (file, code) => {
    expect(await importProblems(file, code)).toEqual([])
  })

  it('names the layers a file may use', async () => {
    const [message] = await importProblems('files/x.ts', use('@/launchers/panel/board'))
    expect(message).toContain('files/ may import from assets, service, files, frame only')
  })
})
