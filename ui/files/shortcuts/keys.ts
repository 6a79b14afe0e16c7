// Matching key events against bindings (by physical key code) and showing bindings as text.
import type { ShortcutBinding } from './table'

/** The members of a keyboard event that matching reads; a DOM KeyboardEvent fits. */
export interface KeyPress {
  code: string
  key: string
  ctrlKey: boolean
  altKey: boolean
  shiftKey: boolean
  metaKey: boolean
}

/** True when the interface runs on a Mac (the platform name contains "MAC"). */
export function detectMac(platform?: string): boolean {
  const name = platform ?? (typeof navigator !== 'undefined' ? navigator.platform : '')
  return (name ?? '').toUpperCase().includes('MAC')
}

const PUNCTUATION_CODES: Record<string, string> = {
  Backquote: '`',
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
  Space: ' ',
}

/**
 * The key a press stands for. Letters, digits and the punctuation keys come from the physical key
 * code, so held modifiers and the keyboard layout do not change them (Option+"/" on a Mac types "÷"
 * but still reads as "/"). Every other key gives the event's logical key name.
 */
export function pressedKey(event: Pick<KeyPress, 'code' | 'key'>): string {
  const code = event.code ?? ''
  const letter = /^Key([A-Za-z])$/.exec(code)
  if (letter) return letter[1].toLowerCase()
  const digit = /^Digit([0-9])$/.exec(code)
  if (digit) return digit[1]
  if (Object.prototype.hasOwnProperty.call(PUNCTUATION_CODES, code)) return PUNCTUATION_CODES[code]
  return event.key
}

/** True when the event presses exactly the binding's modifiers and its key. */
export function matchBinding(event: KeyPress, binding: ShortcutBinding | undefined, isMac: boolean): boolean {
  if (!binding) return false
  const mods = Array.isArray(binding.modifiers) ? binding.modifiers : []
  const wantCtrl = mods.includes('ctrl')
  const wantAlt = mods.includes('alt')
  const wantShift = mods.includes('shift')
  const wantMeta = mods.includes('meta')
  if (isMac) {
    if (event.metaKey !== wantCtrl || event.ctrlKey !== wantMeta) return false
  } else if (event.ctrlKey !== wantCtrl || event.metaKey !== wantMeta) {
    return false
  }
  if (event.altKey !== wantAlt || event.shiftKey !== wantShift) return false
  const pressed = pressedKey(event)
  if (binding.key === ' ' && pressed === ' ') return true
  return typeof binding.key === 'string' && binding.key.toLowerCase() === pressed.toLowerCase()
}

const KEY_LABELS: Record<string, string> = {
  ' ': 'Space',
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  Escape: 'Esc',
  Enter: 'Enter',
  Backspace: 'Backspace',
  Delete: 'Del',
  Tab: 'Tab',
  PageUp: 'PgUp',
  PageDown: 'PgDn',
  Home: 'Home',
  End: 'End',
}

function modifierLabel(modifier: string, isMac: boolean): string {
  switch (modifier) {
    case 'ctrl':
      return isMac ? 'Cmd' : 'Ctrl'
    case 'alt':
      return isMac ? 'Option' : 'Alt'
    case 'shift':
      return 'Shift'
    case 'meta':
      return isMac ? 'Ctrl' : 'Win'
    default:
      return modifier
  }
}

/** The display parts of a binding: its modifiers in order, then its key. None for no binding. */
export function bindingParts(binding: ShortcutBinding | undefined, isMac: boolean): string[] {
  if (!binding) return []
  const mods = Array.isArray(binding.modifiers) ? binding.modifiers : []
  const key = Object.prototype.hasOwnProperty.call(KEY_LABELS, binding.key)
    ? KEY_LABELS[binding.key]
    : String(binding.key).toUpperCase()
  return [...mods.map((m) => modifierLabel(m, isMac)), key]
}

/** A binding as text, as in "Ctrl + C"; empty for no binding. */
export function formatBinding(binding: ShortcutBinding | undefined, isMac: boolean): string {
  return bindingParts(binding, isMac).join(' + ')
}
