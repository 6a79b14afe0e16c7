// Build step: the start page names the files of the login view beside the entry's, so the web view fetches
// them while the entry downloads. Without it the view's files are asked for only once the entry has run and the
// router has chosen its first view, one more round of requests before a new profile sees its form.
import type { HtmlTagDescriptor, Plugin } from 'vite'

/** What the step needs of a bundle: Rollup's output chunks and assets, by file name. */
export interface BundleEntry {
  type: 'chunk' | 'asset'
  facadeModuleId?: string | null
  isEntry?: boolean
  imports?: string[]
  viteMetadata?: { importedCss: Set<string> }
}

/**
 * The files the chunk built from the module ending in `moduleSuffix` loads, itself first, followed by the
 * static imports it reaches and their style sheets; files the entry chunks already load are left out.
 */
export function preloadsFor(
  bundle: Record<string, BundleEntry>,
  moduleSuffix: string,
): { scripts: string[]; styles: string[] } {
  const chunks = Object.entries(bundle).filter(([, entry]) => entry.type === 'chunk')
  const start = chunks.find(([, entry]) => entry.facadeModuleId?.endsWith(moduleSuffix))
  if (!start) throw new Error(`no chunk is built from ${moduleSuffix}`)

  const reach = (roots: string[]) => {
    const seen = new Set<string>()
    const visit = (file: string) => {
      if (seen.has(file) || bundle[file]?.type !== 'chunk') return
      seen.add(file)
      for (const imported of bundle[file].imports ?? []) visit(imported)
    }
    roots.forEach(visit)
    return seen
  }
  const stylesOf = (files: Set<string>) =>
    [...files].flatMap((file) => [...(bundle[file].viteMetadata?.importedCss ?? [])])

  const loadedByEntry = reach(chunks.filter(([, entry]) => entry.isEntry).map(([file]) => file))
  const entryStyles = new Set(stylesOf(loadedByEntry))
  const needed = reach([start[0]])
  const scripts = [...needed].filter((file) => !loadedByEntry.has(file))
  const styles = [...new Set(stylesOf(needed))].filter((file) => !entryStyles.has(file))
  return { scripts, styles }
}

/**
 * The tags for the start page: module preloads for the scripts and style-sheet preloads for the styles (the view's
 * loader adds the style sheets themselves when it runs). `crossorigin` matches the loader's own requests, so the
 * preloaded replies are the ones it uses.
 */
export function preloadTags(preloads: { scripts: string[]; styles: string[] }, base = '/'): HtmlTagDescriptor[] {
  const link = (attrs: Record<string, string | boolean>): HtmlTagDescriptor => ({
    tag: 'link',
    attrs,
    injectTo: 'head',
  })
  return [
    ...preloads.scripts.map((file) => link({ rel: 'modulepreload', crossorigin: true, href: base + file })),
    ...preloads.styles.map((file) => link({ rel: 'preload', as: 'style', crossorigin: true, href: base + file })),
  ]
}

/** The Vite plugin: adds the preloads of the view built from `moduleSuffix` to the built start page. */
export function startPagePreloads(moduleSuffix: string): Plugin {
  let base = '/'
  return {
    name: 'quillmere-start-page-preloads',
    apply: 'build',
    configResolved(config) {
      base = config.base
    },
    transformIndexHtml: {
      order: 'post',
      handler(_html, context) {
        if (!context.bundle) return []
        return preloadTags(preloadsFor(context.bundle as unknown as Record<string, BundleEntry>, moduleSuffix), base)
      },
    },
  }
}
