// The HTML sanitiser of the Markdown and HTML previews. What a previewed file holds is shown, never
// run: scripts, frames, forms, `base`, `meta`, `link` and `style` elements go; pictures stay only as
// inline data; style attributes that load anything go; links keep their text but lose their address,
// so nothing in the preview can load from elsewhere or navigate the window.
import DOMPurify from 'dompurify'

const FORBIDDEN_TAGS = [
  'script',
  'iframe',
  'frame',
  'frameset',
  'object',
  'embed',
  'applet',
  'portal',
  'form',
  'input',
  'button',
  'textarea',
  'select',
  'option',
  'fieldset',
  'base',
  'meta',
  'link',
  'style',
  'template',
  'noscript',
  'video',
  'audio',
  'source',
  'track',
  'picture',
]

const ADDRESS_ATTRIBUTES = [
  'href',
  'xlink:href',
  'src',
  'srcset',
  'action',
  'formaction',
  'poster',
  'background',
  'ping',
  'cite',
  'longdesc',
  'usemap',
]

/** A picture address that loads nothing: inline image data (never SVG, which may carry its own links). */
const INLINE_IMAGE = /^data:image\/(png|jpe?g|gif|webp|bmp|avif);base64,[a-z0-9+/=\s]*$/i

/** Style text that may fetch or run something: url(), image-set(), @import, expression(), behaviours. */
const ACTIVE_STYLE = /url\s*\(|image-set|@import|expression\s*\(|behavior|-moz-binding|src\s*:/i

let purifier: ReturnType<typeof DOMPurify> | null = null

function instance(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier
  // A private instance: its hooks never reach another user of the library.
  const p = DOMPurify(window)
  p.addHook('afterSanitizeAttributes', (node) => {
    const el = node as Element
    if (typeof el.getAttribute !== 'function') return
    for (const name of ADDRESS_ATTRIBUTES) {
      if (!el.hasAttribute(name)) continue
      const keep = name === 'src' && el.tagName === 'IMG' && INLINE_IMAGE.test(el.getAttribute(name) ?? '')
      if (!keep) el.removeAttribute(name)
    }
    const style = el.getAttribute('style')
    if (style !== null && ACTIVE_STYLE.test(style)) el.removeAttribute('style')
    if (el.tagName === 'A') {
      el.removeAttribute('target')
      el.setAttribute('rel', 'noopener noreferrer')
    }
  })
  purifier = p
  return p
}

/** Sanitises an HTML text for the preview; the result can be inserted as HTML. */
export function sanitizePreviewHtml(html: string): string {
  return instance().sanitize(html, {
    USE_PROFILES: { html: true },
    FORBID_TAGS: FORBIDDEN_TAGS,
    FORBID_ATTR: ['srcset', 'ping', 'formaction', 'action', 'autofocus'],
    ALLOW_DATA_ATTR: false,
    WHOLE_DOCUMENT: false,
  }) as string
}
