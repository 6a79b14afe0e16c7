import { describe, expect, it } from 'vitest'
import { bindingParts, detectMac, formatBinding, matchBinding, pressedKey, type KeyPress } from './keys'
import { DEFAULT_SHORTCUTS } from './table'

function press(
  code: string,
  key: string,
  mods: Partial<Pick<KeyPress, 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>> = {},
): KeyPress {
  return { code, key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods }
}

const search = DEFAULT_SHORTCUTS.search

describe('matching a key press against a binding', () => {
  const cases: Array<[string, KeyPress, string, boolean, boolean]> = [
    // description, event, action, isMac, expected
    ['Command+C copies on a Mac', press('KeyC', 'c', { metaKey: true }), 'copy', true, true],
    ['Control+C does not copy on a Mac', press('KeyC', 'c', { ctrlKey: true }), 'copy', true, false],
    ['Control+C copies elsewhere', press('KeyC', 'c', { ctrlKey: true }), 'copy', false, true],
    ['Win+C does not copy elsewhere', press('KeyC', 'c', { metaKey: true }), 'copy', false, false],
    [
      'Command+Control+C is not copy on a Mac',
      press('KeyC', 'c', { metaKey: true, ctrlKey: true }),
      'copy',
      true,
      false,
    ],
    ['Ctrl+Shift+C is not copy', press('KeyC', 'C', { ctrlKey: true, shiftKey: true }), 'copy', false, false],
    [
      'a C letter from another layout still reads as the physical key',
      press('KeyC', 'с', { ctrlKey: true }),
      'copy',
      false,
      true,
    ],
    [
      'Option+"/" focuses search on a Mac although it types another character',
      press('Slash', '÷', { altKey: true }),
      'focusSearch',
      true,
      true,
    ],
    ['Alt+"/" focuses search elsewhere', press('Slash', '/', { altKey: true }), 'focusSearch', false, true],
    ['"/" without Alt is not focusSearch', press('Slash', '/'), 'focusSearch', false, false],
    ['Command+Enter locates on a Mac', press('Enter', 'Enter', { metaKey: true }), 'locateFile', true, true],
    ['Enter opens', press('Enter', 'Enter'), 'openItem', false, true],
    ['numpad Enter opens through its logical key', press('NumpadEnter', 'Enter'), 'openItem', false, true],
    ['Enter with Ctrl does not open', press('Enter', 'Enter', { ctrlKey: true }), 'openItem', false, false],
    ['Space previews', press('Space', ' '), 'preview', false, true],
    [
      'a typed blank from another key does not preview when the code is not Space',
      press('KeyA', ' '),
      'preview',
      false,
      false,
    ],
    [
      'Ctrl+backquote toggles the advanced options',
      press('Backquote', '`', { ctrlKey: true }),
      'toggleAdvanced',
      false,
      true,
    ],
    ['Alt+1 toggles plugin 1 by the digit key', press('Digit1', '¡', { altKey: true }), 'togglePlugin1', true, true],
    [
      'a numpad 1 matches through its logical key',
      press('Numpad1', '1', { altKey: true }),
      'togglePlugin1',
      false,
      true,
    ],
    ['Alt+PageDown pages down', press('PageDown', 'PageDown', { altKey: true }), 'pageDown', false, true],
    ['ArrowRight opens the menu', press('ArrowRight', 'ArrowRight'), 'openMenu', true, true],
    [
      'Cmd+ArrowRight is the next page on a Mac',
      press('ArrowRight', 'ArrowRight', { metaKey: true }),
      'nextPage',
      true,
      true,
    ],
    [
      'Ctrl+ArrowRight is not the next page on a Mac',
      press('ArrowRight', 'ArrowRight', { ctrlKey: true }),
      'nextPage',
      true,
      false,
    ],
  ]
  it.each(cases)('%s', (_name, event, action, isMac, expected) => {
    expect(matchBinding(event, search[action], isMac)).toBe(expected)
  })

  it('matches no binding at all', () => {
    expect(matchBinding(press('KeyC', 'c'), undefined, false)).toBe(false)
  })

  it('compares keys regardless of letter case and treats the meta modifier as Control on a Mac', () => {
    const binding = { key: 'K', modifiers: ['meta'] }
    expect(matchBinding(press('KeyK', 'k', { ctrlKey: true }), binding, true)).toBe(true)
    expect(matchBinding(press('KeyK', 'k', { metaKey: true }), binding, false)).toBe(true)
    expect(matchBinding(press('KeyK', 'k', { metaKey: true }), binding, true)).toBe(false)
  })
})

describe('the pressed key', () => {
  it.each([
    ['KeyQ', 'Q', 'q'],
    ['Digit7', '&', '7'],
    ['Minus', '_', '-'],
    ['Equal', '+', '='],
    ['BracketLeft', '{', '['],
    ['BracketRight', '}', ']'],
    ['Backslash', '|', '\\'],
    ['Semicolon', ':', ';'],
    ['Quote', '"', "'"],
    ['Comma', '<', ','],
    ['Period', '>', '.'],
    ['Backquote', '~', '`'],
    ['Space', ' ', ' '],
    ['Escape', 'Escape', 'Escape'],
    ['', 'Unidentified', 'Unidentified'],
  ])('code %s with key %s reads as %s', (code, key, expected) => {
    expect(pressedKey({ code, key })).toBe(expected)
  })
})

describe('showing a binding', () => {
  it.each([
    [{ key: 'c', modifiers: ['ctrl'] }, true, 'Cmd + C'],
    [{ key: 'c', modifiers: ['ctrl'] }, false, 'Ctrl + C'],
    [{ key: 'PageUp', modifiers: ['alt'] }, true, 'Option + PgUp'],
    [{ key: 'PageDown', modifiers: ['alt'] }, false, 'Alt + PgDn'],
    [{ key: 'x', modifiers: ['meta', 'shift'] }, true, 'Ctrl + Shift + X'],
    [{ key: 'x', modifiers: ['meta'] }, false, 'Win + X'],
    [{ key: ' ', modifiers: [] }, false, 'Space'],
    [{ key: 'ArrowUp', modifiers: [] }, false, '↑'],
    [{ key: 'Escape', modifiers: [] }, false, 'Esc'],
    [{ key: 'Delete', modifiers: ['hyper'] }, false, 'hyper + Del'],
    [{ key: 'F5', modifiers: [] }, false, 'F5'],
  ])('%j on a Mac %s shows %s', (binding, isMac, text) => {
    expect(formatBinding(binding, isMac)).toBe(text)
  })

  it('gives no parts and an empty text without a binding', () => {
    expect(bindingParts(undefined, false)).toEqual([])
    expect(formatBinding(undefined, true)).toBe('')
  })
})

describe('detecting a Mac', () => {
  it.each([
    ['MacIntel', true],
    ['macOS', true],
    ['Linux x86_64', false],
    ['Win32', false],
    ['', false],
  ])('%s gives %s', (platform, expected) => {
    expect(detectMac(platform)).toBe(expected)
  })
})
