// Syntax colouring for the code preview with shiki, loaded on first use.
//
// Regex engine: shiki's JavaScript engine with target ES2018. The Oniguruma WASM engine would need
// 'wasm-unsafe-eval' in the page's content policy, and the engine's newer targets compile grammars to
// RegExp `v`-flag patterns, which the shell's Chromium 102 does not know (it came in 112). ES2018
// patterns run in both the shell and the browser suites; `forgiving` leaves the few patterns it
// cannot translate uncoloured instead of failing the whole language.
//
// Colouring runs in the highlighter's own worker (highlightWorker.ts): compiling a grammar's patterns
// on its first use alone takes seconds, which no slicing could keep off the page's thread. The worker
// colours in slices of lines, carrying the grammar state from slice to slice, and posts each slice's
// tokens as numbers (colouredLines.ts) as soon as it is ready; the page shows the plain text at once
// and each line's colours when they come.
import type { HighlighterCore, GrammarState, LanguageRegistration } from '@shikijs/types'
import { encodeSlice, StyleTable, type ColourSlice } from '../colouredLines'
import { MAX_ROW_CHARS } from '../textRows'
import { nextTask } from '@/service/nextTask'

export const LIGHT_THEME = 'github-light'
/**
 * Colours of the themes that are too faint on the preview's background for normal text (WCAG AA, 4.5:1), each
 * with the nearest shade that is not: the light theme's orange is 3.5:1 on white.
 */
export const COLOUR_REPLACEMENTS: Record<string, Record<string, string>> = {
  'github-light': { '#e36209': '#bc4c00' },
}
export const DARK_THEME = 'github-dark'

type LangModule = { default: LanguageRegistration[] }
const LANGUAGE_MODULES: Record<string, () => Promise<LangModule>> = {
  javascript: () => import('@shikijs/langs/javascript'),
  typescript: () => import('@shikijs/langs/typescript'),
  vue: () => import('@shikijs/langs/vue'),
  jsx: () => import('@shikijs/langs/jsx'),
  tsx: () => import('@shikijs/langs/tsx'),
  html: () => import('@shikijs/langs/html'),
  css: () => import('@shikijs/langs/css'),
  scss: () => import('@shikijs/langs/scss'),
  sass: () => import('@shikijs/langs/sass'),
  less: () => import('@shikijs/langs/less'),
  stylus: () => import('@shikijs/langs/stylus'),
  json: () => import('@shikijs/langs/json'),
  markdown: () => import('@shikijs/langs/markdown'),
  xml: () => import('@shikijs/langs/xml'),
  yaml: () => import('@shikijs/langs/yaml'),
  toml: () => import('@shikijs/langs/toml'),
  ini: () => import('@shikijs/langs/ini'),
  python: () => import('@shikijs/langs/python'),
  java: () => import('@shikijs/langs/java'),
  kotlin: () => import('@shikijs/langs/kotlin'),
  scala: () => import('@shikijs/langs/scala'),
  groovy: () => import('@shikijs/langs/groovy'),
  c: () => import('@shikijs/langs/c'),
  cpp: () => import('@shikijs/langs/cpp'),
  csharp: () => import('@shikijs/langs/csharp'),
  fsharp: () => import('@shikijs/langs/fsharp'),
  vb: () => import('@shikijs/langs/vb'),
  php: () => import('@shikijs/langs/php'),
  ruby: () => import('@shikijs/langs/ruby'),
  go: () => import('@shikijs/langs/go'),
  rust: () => import('@shikijs/langs/rust'),
  swift: () => import('@shikijs/langs/swift'),
  dart: () => import('@shikijs/langs/dart'),
  lua: () => import('@shikijs/langs/lua'),
  sql: () => import('@shikijs/langs/sql'),
  shell: () => import('@shikijs/langs/shell'),
  bash: () => import('@shikijs/langs/bash'),
  fish: () => import('@shikijs/langs/fish'),
  batch: () => import('@shikijs/langs/batch'),
  powershell: () => import('@shikijs/langs/powershell'),
  r: () => import('@shikijs/langs/r'),
  julia: () => import('@shikijs/langs/julia'),
  perl: () => import('@shikijs/langs/perl'),
  tcl: () => import('@shikijs/langs/tcl'),
  vim: () => import('@shikijs/langs/vim'),
  dockerfile: () => import('@shikijs/langs/dockerfile'),
  makefile: () => import('@shikijs/langs/makefile'),
  cmake: () => import('@shikijs/langs/cmake'),
  latex: () => import('@shikijs/langs/latex'),
  bibtex: () => import('@shikijs/langs/bibtex'),
  asm: () => import('@shikijs/langs/asm'),
  haskell: () => import('@shikijs/langs/haskell'),
  elm: () => import('@shikijs/langs/elm'),
  lisp: () => import('@shikijs/langs/lisp'),
  scheme: () => import('@shikijs/langs/scheme'),
  racket: () => import('@shikijs/langs/racket'),
  clojure: () => import('@shikijs/langs/clojure'),
  ocaml: () => import('@shikijs/langs/ocaml'),
  erlang: () => import('@shikijs/langs/erlang'),
  elixir: () => import('@shikijs/langs/elixir'),
  crystal: () => import('@shikijs/langs/crystal'),
  nim: () => import('@shikijs/langs/nim'),
  zig: () => import('@shikijs/langs/zig'),
}

/** The languages the highlighter is created with; any other is loaded on first use. */
export const PRELOADED_LANGUAGES = [
  'javascript',
  'typescript',
  'vue',
  'jsx',
  'tsx',
  'html',
  'css',
  'json',
  'markdown',
  'python',
  'java',
  'c',
  'cpp',
  'go',
  'rust',
  'php',
  'shell',
  'bash',
  'sql',
  'yaml',
  'xml',
]

/** Every language the highlighter can load. */
export const HIGHLIGHTER_LANGUAGES: readonly string[] = Object.keys(LANGUAGE_MODULES)

/**
 * Lines longer than this are shown uncoloured (a minified line would hold one slice for seconds); the preview
 * cuts longer lines into rows of this length, which are never coloured.
 */
const MAX_LINE_LENGTH = MAX_ROW_CHARS
/** A slice aims to take about this long, so the first lines show early and cancelling is prompt. */
const SLICE_BUDGET_MS = 40

export interface PreviewHighlighter {
  /** Loads a language when it is not there yet; false when it cannot be had (the text stays plain). */
  ensureLanguage(language: string): Promise<boolean>
  /**
   * Colours the text slice by slice, from its first line on (lines split at "\n"); each slice's
   * colours go to `onSlice`; stops when `stopped()`.
   */
  colour(
    text: string,
    language: string,
    dark: boolean,
    onSlice: (slice: ColourSlice) => void,
    stopped: () => boolean,
  ): Promise<void>
  /** Ends the highlighter (its worker) when its dialog goes away. */
  dispose?(): void
}

async function loadLanguage(core: HighlighterCore, language: string): Promise<boolean> {
  if (language === 'plaintext' || core.getLoadedLanguages().includes(language)) return true
  const importer = LANGUAGE_MODULES[language]
  if (!importer) return false
  const module = await importer()
  await core.loadLanguage(...module.default)
  return core.getLoadedLanguages().includes(language)
}

/** Creates one highlighter with both themes and the preloaded languages, in the calling thread. */
export async function createHighlighterHere(): Promise<PreviewHighlighter> {
  const [{ createHighlighterCore }, { createJavaScriptRegexEngine }, light, dark] = await Promise.all([
    import('shiki/core'),
    import('shiki/engine/javascript'),
    import('@shikijs/themes/github-light'),
    import('@shikijs/themes/github-dark'),
  ])
  const core = await createHighlighterCore({
    themes: [light.default, dark.default],
    langs: PRELOADED_LANGUAGES.map((language) => LANGUAGE_MODULES[language]()),
    engine: createJavaScriptRegexEngine({ target: 'ES2018', forgiving: true }),
  })

  return {
    async ensureLanguage(language) {
      return loadLanguage(core, language)
    },
    async colour(text, language, isDark, onSlice, stopped) {
      const lang = core.getLoadedLanguages().includes(language) ? language : 'plaintext'
      const theme = isDark ? DARK_THEME : LIGHT_THEME
      const lines = text.split('\n')
      const styles = new StyleTable()
      let state: GrammarState | undefined
      let sliceLines = 100
      for (let at = 0; at < lines.length;) {
        if (stopped()) return
        const started = performance.now()
        const slice = lines.slice(at, at + sliceLines)
        const result = core.codeToTokens(slice.join('\n'), {
          lang,
          theme,
          grammarState: state,
          tokenizeMaxLineLength: MAX_LINE_LENGTH,
          colorReplacements: COLOUR_REPLACEMENTS,
        })
        state = result.grammarState ?? state
        onSlice(encodeSlice(result.tokens, styles))
        at += slice.length
        const spent = performance.now() - started
        // Aim the next slice at the budget from this slice's pace.
        sliceLines = Math.max(10, Math.min(2000, Math.floor((sliceLines * SLICE_BUDGET_MS) / Math.max(spent, 1))))
        await nextTask()
      }
    },
  }
}

type WorkerReply =
  | { id: number; type: 'slice'; slice: ColourSlice }
  | { id: number; type: 'done' }
  | { id: number; type: 'error'; message: string }

/**
 * The dialog's highlighter: one worker, started on the first code preview and kept until `dispose`.
 * A colouring that is stopped (a newer load, a theme change) is cancelled in the worker.
 */
export function createPreviewHighlighter(): Promise<PreviewHighlighter> {
  const worker = new Worker(new URL('./highlightWorker.ts', import.meta.url), { type: 'module' })
  let nextId = 0
  const runs = new Map<number, (reply: WorkerReply) => void>()
  worker.onmessage = (event: MessageEvent<WorkerReply>) => runs.get(event.data.id)?.(event.data)
  worker.onerror = (event) => {
    for (const handle of runs.values())
      handle({ id: -1, type: 'error', message: event.message || 'highlighter failed' })
  }
  return Promise.resolve({
    async ensureLanguage() {
      return true
    },
    colour(text, language, dark, onSlice, stopped) {
      const id = ++nextId
      return new Promise<void>((resolve, reject) => {
        runs.set(id, (reply) => {
          if (stopped()) {
            runs.delete(id)
            worker.postMessage({ type: 'cancel', id })
            return resolve()
          }
          if (reply.type === 'slice') return onSlice(reply.slice)
          runs.delete(id)
          if (reply.type === 'done') resolve()
          else reject(new Error(reply.message))
        })
        worker.postMessage({ type: 'colour', id, text, language, dark })
      })
    },
    dispose() {
      worker.terminate()
      runs.clear()
    },
  })
}
