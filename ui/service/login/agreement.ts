// The service's user agreement: an HTML fragment from outside, shown only after its active content is gone.
// The login view loads this file (and the sanitiser with it) only once an agreement has arrived.
import DOMPurify from 'dompurify'

let purifier: ReturnType<typeof DOMPurify> | undefined

/**
 * Formatted text without scripts, event-handler attributes, script URLs, frames, forms or style sheets. Links
 * open as new browsing targets, so following one never replaces the interface.
 *
 * Inline styles and class names go too: with them a fixed, full-window element (its own style, or one of the
 * interface's overlay classes) lies over "Agree and Continue", and the dialog has no other way out.
 */
export function sanitizeAgreement(html: string, window: Window = globalThis.window): string {
  if (!purifier || window !== globalThis.window) {
    purifier = DOMPurify(window as never)
    purifier.addHook('afterSanitizeAttributes', (node) => {
      if (node.tagName === 'A' && node.hasAttribute('href')) {
        node.setAttribute('target', '_blank')
        node.setAttribute('rel', 'noopener noreferrer')
      }
    })
  }
  // Without a DOM the sanitiser can work on, the agreement is shown as plain text.
  if (!purifier.isSupported) return escapeHtml(html)
  return purifier.sanitize(html, {
    USE_PROFILES: { html: true },
    // Forms submit and style sheets restyle the whole interface; neither belongs in shown text.
    FORBID_TAGS: [
      'style',
      'form',
      'input',
      'button',
      'textarea',
      'select',
      'iframe',
      'frame',
      'object',
      'embed',
      'base',
      'meta',
      'link',
    ],
    FORBID_ATTR: ['style', 'class'],
  })
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`)
}
