// Markdown to HTML (markdown-it, loaded on first use), then the preview's sanitiser.
import { sanitizePreviewHtml } from './sanitize'

type MarkdownIt = { render(text: string): string }
let converter: Promise<MarkdownIt> | null = null

function markdownIt(): Promise<MarkdownIt> {
  converter ??= import('markdown-it').then(
    ({ default: MarkdownItCtor }) =>
      // Raw HTML inside Markdown is passed on to the sanitiser; links are never turned into anchors by guess.
      new MarkdownItCtor({ html: true, linkify: false, typographer: false }),
  )
  return converter
}

export async function renderMarkdown(text: string): Promise<string> {
  const md = await markdownIt()
  return sanitizePreviewHtml(md.render(text))
}
