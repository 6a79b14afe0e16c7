import { describe, expect, it } from 'vitest'
import { bundledPackageFolders, noticeText, packageFolderOf, type NoticePackage } from './thirdPartyNotices'

describe('third-party notices', () => {
  it.each([
    ['/ui/node_modules/vue/dist/vue.runtime.esm-bundler.js', '/ui/node_modules/vue'],
    ['/ui/node_modules/@vue/shared/dist/shared.esm-bundler.js', '/ui/node_modules/@vue/shared'],
    // A copy nested under the package that needs another version belongs to that copy.
    [
      '/ui/node_modules/pptx-preview/node_modules/tslib/tslib.es6.js',
      '/ui/node_modules/pptx-preview/node_modules/tslib',
    ],
    // Vite's internal and query-suffixed ids of a package's file.
    ['\0/ui/node_modules/jszip/lib/index.js?commonjs-module', '/ui/node_modules/jszip'],
    ['C:\\ui\\node_modules\\dayjs\\dayjs.min.js', 'C:/ui/node_modules/dayjs'],
    ['/ui/frame/main.ts', null],
    ['\0vite/modulepreload-polyfill.js', null],
    ['/ui/node_modules/@scope', null],
  ])('%s lies in the package folder %s', (id, folder) => {
    expect(packageFolderOf(id)).toBe(folder)
  })

  it('takes the packages of the modules that left code in a chunk, each once, and nothing of assets', () => {
    const folders = bundledPackageFolders({
      'index.js': {
        type: 'chunk',
        modules: {
          '/ui/node_modules/vue/index.js': { renderedLength: 120 },
          '/ui/node_modules/shiki/index.js': { renderedLength: 0 }, // re-exports only
          '/ui/frame/main.ts': { renderedLength: 50 },
        },
      },
      'worker.js': { type: 'chunk', modules: { '/ui/node_modules/vue/other.js': { renderedLength: 3 } } },
      'index.css': { type: 'asset' },
    })
    expect([...folders]).toEqual(['/ui/node_modules/vue'])
  })

  const pkg = (name: string, fields: Partial<NoticePackage> = {}): NoticePackage => ({
    name,
    version: '1.0.0',
    license: 'MIT',
    licenseText: `Copyright ${name} authors\n`,
    noticeText: null,
    author: null,
    ...fields,
  })

  it('lists each package sorted by name with its version, licence, licence text and notice', () => {
    const text = noticeText([pkg('zrender', { noticeText: 'Apache ECharts NOTICE' }), pkg('@vue/shared'), pkg('dayjs')])
    const names = [...text.matchAll(/^Name: (.+)$/gm)].map((match) => match[1])
    expect(names).toEqual(['@vue/shared', 'dayjs', 'zrender'])
    expect(text).toContain(
      'Name: zrender\nVersion: 1.0.0\nLicense: MIT\n\nCopyright zrender authors\n\nApache ECharts NOTICE',
    )
  })

  it('gives a package without a licence text its author and the standard text of each licence it names', () => {
    const text = noticeText([
      pkg('pptx-preview', { license: '(ISC OR 0BSD)', licenseText: null, author: { name: 'A. Author' } }),
    ])
    expect(text).toContain('Its author: A. Author.')
    expect(text).toMatch(/Permission to use, copy, modify, and\/or distribute this software[\s\S]*Permission to use/)
  })

  it.each([
    ['no licence', pkg('bare', { license: null })],
    ['an unknown licence and no text', pkg('odd', { license: 'SEE LICENSE IN EULA', licenseText: null })],
  ])('refuses a package with %s', (_case, bad) => {
    expect(() => noticeText([pkg('vue'), bad])).toThrow(bad.name!)
  })
})
