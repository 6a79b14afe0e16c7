// How the two recorders read a key press: the shortcut recorder makes a binding (key and modifiers, in the
// matcher's terms), the hotkey recorder a hotkey text such as "ctrl+alt+k" for the desktop shell. Both end on
// Escape, wait while only modifiers are held, and refuse presses that cannot be used.
import { pressedKey, type KeyPress } from '@/files/shortcuts/keys'

export type Modifier = 'ctrl' | 'alt' | 'shift' | 'meta'

export interface Combination {
  key: string
  modifiers: Modifier[]
}

/** Why a press ends no recording, or the combination it ends one with. */
export type CaptureStep<T> =
  | { kind: 'cancel' } // Escape: the recording ends, the value stays
  | { kind: 'wait'; modifiers: Modifier[] } // modifiers alone: the recording goes on
  | { kind: 'refuse'; reason: RefusalReason; shown: string } // the recording goes on, the user is told
  | { kind: 'capture'; value: T }

export type RefusalReason = 'unknownKey' | 'shellKey' | 'noModifier'

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta', 'OS', 'AltGraph'])

/** Keys that name no key: dead keys, input-method presses and keys the browser could not identify. */
const UNUSABLE_KEYS = new Set(['', 'Unidentified', 'Dead', 'Process'])

function isModifierPress(event: Pick<KeyPress, 'key'>): boolean {
  return MODIFIER_KEYS.has(event.key)
}

/**
 * The modifiers held, in the order ctrl, alt, shift, meta. `macSwap` reads them as the shortcut matcher does on
 * a Mac: Command is "ctrl" and Control is "meta".
 */
export function heldModifiers(event: KeyPress, macSwap: boolean): Modifier[] {
  const ctrl = macSwap ? event.metaKey : event.ctrlKey
  const meta = macSwap ? event.ctrlKey : event.metaKey
  const held: Modifier[] = []
  if (ctrl) held.push('ctrl')
  if (event.altKey) held.push('alt')
  if (event.shiftKey) held.push('shift')
  if (meta) held.push('meta')
  return held
}

/** A press while the shortcut recorder records: the binding of Part "keyboard shortcuts" or why not. */
export function captureShortcut(event: KeyPress, isMac: boolean): CaptureStep<Combination> {
  if (event.key === 'Escape') return { kind: 'cancel' }
  const modifiers = heldModifiers(event, isMac)
  if (isModifierPress(event)) return { kind: 'wait', modifiers }
  const key = pressedKey(event)
  if (UNUSABLE_KEYS.has(key)) return { kind: 'refuse', reason: 'unknownKey', shown: key }
  return { kind: 'capture', value: { key, modifiers } }
}

/** The key of a press for a hotkey: the physical key, as the shell names keys. */
export function hotkeyKey(event: Pick<KeyPress, 'code' | 'key'>): string {
  const code = event.code ?? ''
  const letter = /^Key([A-Za-z])$/.exec(code)
  if (letter) return letter[1].toLowerCase()
  const digit = /^Digit([0-9])$/.exec(code)
  if (digit) return digit[1]
  // The punctuation keys read as their characters; the rest by their code, or their key value without one.
  const punctuation = pressedKey({ code, key: '' })
  if (punctuation !== '') return punctuation
  return code !== '' ? code : event.key
}

const KEY_WORDS: Readonly<Record<string, string>> = {
  Backquote: '`',
  Space: 'space',
  ' ': 'space',
  ArrowUp: 'up',
  ArrowDown: 'down',
  ArrowLeft: 'left',
  ArrowRight: 'right',
}

/** The hotkey text of a combination: modifier words (meta as "win") then the key word, joined by "+". */
export function hotkeyText(combination: Combination | null): string {
  if (!combination) return ''
  const words: string[] = combination.modifiers.map((m) => (m === 'meta' ? 'win' : m))
  const key = combination.key
  words.push(Object.prototype.hasOwnProperty.call(KEY_WORDS, key) ? KEY_WORDS[key] : key.toLowerCase())
  return words.join('+')
}

const MODIFIER_WORDS: Readonly<Record<string, Modifier>> = {
  ctrl: 'ctrl',
  control: 'ctrl',
  alt: 'alt',
  shift: 'shift',
  win: 'meta',
  super: 'meta',
  cmd: 'meta',
  meta: 'meta',
}

const WORD_KEYS: Readonly<Record<string, string>> = {
  space: ' ',
  up: 'ArrowUp',
  down: 'ArrowDown',
  left: 'ArrowLeft',
  right: 'ArrowRight',
}

/**
 * A hotkey text read back into a combination (modifiers in the usual order; "space" and the arrow words as the
 * keys they name, other key words as written); null for a text without exactly one key word.
 */
export function parseHotkeyText(text: string): Combination | null {
  const held = new Set<Modifier>()
  let key: string | null = null
  for (const word of text.toLowerCase().split('+')) {
    const modifier = Object.prototype.hasOwnProperty.call(MODIFIER_WORDS, word) ? MODIFIER_WORDS[word] : undefined
    if (modifier) held.add(modifier)
    else if (key === null && word !== '')
      key = Object.prototype.hasOwnProperty.call(WORD_KEYS, word) ? WORD_KEYS[word] : word
    else return null
  }
  if (key === null) return null
  const order: Modifier[] = ['ctrl', 'alt', 'shift', 'meta']
  return { key, modifiers: order.filter((m) => held.has(m)) }
}

/**
 * True when the desktop shell accepts this hotkey text: read left to right, modifier words add modifiers and any
 * other word sets the key, which must end up one letter or the backquote. Parts are not trimmed.
 */
export function shellRegisters(text: string): boolean {
  let valid = false
  for (const word of text.toLowerCase().split('+')) {
    if (Object.prototype.hasOwnProperty.call(MODIFIER_WORDS, word)) continue
    valid = shellRegistersKey(word)
  }
  return valid
}

/** True when the desktop shell registers this key word: one letter or the backquote. */
export function shellRegistersKey(word: string): boolean {
  return /^[a-z]$/.test(word) || word === '`'
}

/** A press while the hotkey recorder records: the hotkey text or why not. */
export function captureHotkey(event: KeyPress): CaptureStep<string> {
  if (event.key === 'Escape') return { kind: 'cancel' }
  const modifiers = heldModifiers(event, false)
  if (isModifierPress(event)) return { kind: 'wait', modifiers }
  const key = hotkeyKey(event)
  const text = hotkeyText({ key, modifiers })
  if (UNUSABLE_KEYS.has(key)) return { kind: 'refuse', reason: 'unknownKey', shown: text }
  const word = text.slice(text.lastIndexOf('+') + 1)
  // The shell takes only a letter or the backquote; anything else would be written and then refused at start.
  if (!shellRegistersKey(word)) return { kind: 'refuse', reason: 'shellKey', shown: text }
  // A bare key (or Shift and a key) would be taken from every application's typing.
  if (modifiers.every((m) => m === 'shift')) return { kind: 'refuse', reason: 'noModifier', shown: text }
  return { kind: 'capture', value: text }
}

/** The key caps of a hotkey text, one per word. */
export function hotkeyParts(text: string, isMac: boolean): string[] {
  if (text === '') return []
  return text
    .toLowerCase()
    .split('+')
    .map((word) => {
      switch (word) {
        case 'ctrl':
        case 'control':
          return isMac ? 'Cmd' : 'Ctrl'
        case 'alt':
          return isMac ? 'Option' : 'Alt'
        case 'shift':
          return 'Shift'
        case 'win':
        case 'super':
        case 'cmd':
        case 'meta':
          return isMac ? 'Cmd' : 'Win'
        case '`':
          return '`'
        case 'space':
          return 'Space'
        case 'up':
          return '↑'
        case 'down':
          return '↓'
        case 'left':
          return '←'
        case 'right':
          return '→'
        default:
          return word.toUpperCase()
      }
    })
}
