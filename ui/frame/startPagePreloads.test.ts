import { describe, expect, it } from 'vitest'
import { preloadTags, preloadsFor, type BundleEntry } from './startPagePreloads'

const chunk = (
  facadeModuleId: string | null,
  imports: string[] = [],
  css: string[] = [],
  isEntry = false,
): BundleEntry => ({
  type: 'chunk',
  facadeModuleId,
  isEntry,
  imports,
  viteMetadata: { importedCss: new Set(css) },
})

// The entry shares the runtime and its style sheet with the view; the view reaches a shared chunk through a
// helper, the helper also needs the runtime. The search view is only a dynamic import away: never preloaded.
const bundle: Record<string, BundleEntry> = {
  'static/index.js': chunk('/ui/frame/main.ts', ['static/runtime.js'], ['static/index.css'], true),
  'static/runtime.js': chunk(null),
  'static/LoginView.js': chunk(
    '/ui/service/login/LoginView.vue',
    ['static/index.js', 'static/helper.js', 'static/runtime.js'],
    ['static/LoginView.css'],
  ),
  'static/helper.js': chunk(null, ['static/shared.js', 'static/runtime.js'], ['static/helper.css', 'static/index.css']),
  'static/shared.js': chunk(null, ['static/helper.js'], ['static/helper.css']),
  'static/SearchView.js': chunk('/ui/search/SearchView.vue', ['static/shared.js'], ['static/SearchView.css']),
  'static/LoginView.css': { type: 'asset' },
}

describe('start page preloads', () => {
  it.each([
    {
      name: 'the view, what it reaches by static imports and their style sheets, without what the entry loads',
      suffix: '/service/login/LoginView.vue',
      scripts: ['static/LoginView.js', 'static/helper.js', 'static/shared.js'],
      styles: ['static/LoginView.css', 'static/helper.css'],
    },
    {
      name: 'another view: only its own reach',
      suffix: '/search/SearchView.vue',
      scripts: ['static/SearchView.js', 'static/shared.js', 'static/helper.js'],
      styles: ['static/SearchView.css', 'static/helper.css'],
    },
  ])('$name', ({ suffix, scripts, styles }) => {
    expect(preloadsFor(bundle, suffix)).toEqual({ scripts, styles })
  })

  it('fails the build when no chunk is built from the view, rather than leave the start page without its preloads', () => {
    expect(() => preloadsFor(bundle, '/service/login/Renamed.vue')).toThrow(/no chunk is built from/)
  })

  it('links scripts as module preloads and style sheets as style preloads, under the base, as the loader asks for them', () => {
    expect(preloadTags({ scripts: ['static/a.js'], styles: ['static/a.css'] }, '/')).toEqual([
      { tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href: '/static/a.js' }, injectTo: 'head' },
      {
        tag: 'link',
        attrs: { rel: 'preload', as: 'style', crossorigin: true, href: '/static/a.css' },
        injectTo: 'head',
      },
    ])
  })
})
