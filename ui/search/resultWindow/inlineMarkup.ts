// Markup that comes from the service (content-search snippets) reduced to text and inline emphasis: no element
// or attribute survives that could run script, load anything, link anywhere or change the layout.
import DOMPurify from 'dompurify'

/** The only elements kept; each is shown as emphasis. Everything else keeps its text and loses its tags. */
export const INLINE_MARKUP_TAGS = ['b', 'strong', 'em', 'i', 'mark', 'u'] as const

const CONFIG = {
  ALLOWED_TAGS: [...INLINE_MARKUP_TAGS],
  ALLOWED_ATTR: [] as string[],
  KEEP_CONTENT: true,
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
}

/** The fragment as safe HTML: matches stay emphasised, script and style contents are dropped, other tags unwrapped. */
export function sanitizeInlineMarkup(html: string): string {
  return DOMPurify.sanitize(html, CONFIG) as string
}
