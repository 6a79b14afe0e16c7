import { describe, expect, it, vi } from 'vitest'
import { matchBinding, type KeyPress } from '@/files/shortcuts/keys'
import {
  captureHotkey,
  captureShortcut,
  hotkeyParts,
  hotkeyText,
  parseHotkeyText,
  shellRegisters,
  type Combination,
} from './keyCapture'
import { useKeyRecorder, type RecorderKeyEvent } from './useKeyRecorder'

type Mods = Partial<Pick<KeyPress, 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>>

function press(code: string, key: string, mods: Mods = {}): KeyPress {
  return { code, key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods }
}

describe('captureShortcut', () => {
  it.each([
    [
      'Ctrl+Shift+K off a Mac',
      press('KeyK', 'K', { ctrlKey: true, shiftKey: true }),
      false,
      { key: 'k', modifiers: ['ctrl', 'shift'] },
    ],
    [
      'Command+Shift+K on a Mac',
      press('KeyK', 'k', { metaKey: true, shiftKey: true }),
      true,
      { key: 'k', modifiers: ['ctrl', 'shift'] },
    ],
    ['Control on a Mac is meta', press('KeyK', 'k', { ctrlKey: true }), true, { key: 'k', modifiers: ['meta'] }],
    ['Meta off a Mac is meta', press('KeyK', 'k', { metaKey: true }), false, { key: 'k', modifiers: ['meta'] }],
    [
      'every modifier in order',
      press('KeyA', 'a', { metaKey: true, shiftKey: true, altKey: true, ctrlKey: true }),
      false,
      { key: 'a', modifiers: ['ctrl', 'alt', 'shift', 'meta'] },
    ],
    ['numeric-pad 5 is its key value', press('Numpad5', '5'), false, { key: '5', modifiers: [] }],
    ['Option+"/" keeps the slash', press('Slash', '÷', { altKey: true }), true, { key: '/', modifiers: ['alt'] }],
    ['Backspace is a key like any other', press('Backspace', 'Backspace'), false, { key: 'Backspace', modifiers: [] }],
    ['Space is a blank', press('Space', ' ', { ctrlKey: true }), false, { key: ' ', modifiers: ['ctrl'] }],
    [
      'an arrow by its key value',
      press('ArrowUp', 'ArrowUp', { altKey: true }),
      false,
      { key: 'ArrowUp', modifiers: ['alt'] },
    ],
  ])('%s', (_label, event, isMac, binding) => {
    expect(captureShortcut(event, isMac)).toEqual({ kind: 'capture', value: binding })
  })

  it('a recorded Mac binding fires on the keys it was recorded with', () => {
    const event = press('KeyK', 'k', { metaKey: true, shiftKey: true })
    const step = captureShortcut(event, true)
    expect(step.kind).toBe('capture')
    const binding = (step as { value: Combination }).value
    expect(matchBinding(event, binding, true)).toBe(true)
    expect(matchBinding(press('KeyK', 'k', { ctrlKey: true, shiftKey: true }), binding, true)).toBe(false)
  })

  it.each([
    ['Escape', press('Escape', 'Escape'), { kind: 'cancel' }],
    ['Escape with modifiers', press('Escape', 'Escape', { ctrlKey: true }), { kind: 'cancel' }],
    ['Control alone', press('ControlLeft', 'Control', { ctrlKey: true }), { kind: 'wait', modifiers: ['ctrl'] }],
    [
      'Shift while Alt is held',
      press('ShiftLeft', 'Shift', { altKey: true, shiftKey: true }),
      { kind: 'wait', modifiers: ['alt', 'shift'] },
    ],
    ['an input-method press', press('', 'Process'), { kind: 'refuse', reason: 'unknownKey', shown: 'Process' }],
    ['a dead key', press('', 'Dead'), { kind: 'refuse', reason: 'unknownKey', shown: 'Dead' }],
  ])('%s ends nothing', (_label, event, step) => {
    expect(captureShortcut(event, false)).toEqual(step)
  })
})

describe('captureHotkey', () => {
  it.each([
    ['Control+Alt+K', press('KeyK', 'k', { ctrlKey: true, altKey: true }), 'ctrl+alt+k'],
    ['Meta is "win" on every platform', press('KeyF', 'f', { shiftKey: true, metaKey: true }), 'shift+win+f'],
    ['the backquote', press('Backquote', '`', { altKey: true }), 'alt+`'],
    ['a letter by its physical key', press('KeyZ', 'y', { ctrlKey: true }), 'ctrl+z'],
  ])('%s gives %s', (_label, event, text) => {
    expect(captureHotkey(event)).toEqual({ kind: 'capture', value: text })
  })

  it.each([
    ['Control+Alt+Space', press('Space', ' ', { ctrlKey: true, altKey: true }), 'shellKey', 'ctrl+alt+space'],
    ['the numeric-pad 5', press('Numpad5', '5', { ctrlKey: true }), 'shellKey', 'ctrl+numpad5'],
    ['a digit', press('Digit1', '!', { ctrlKey: true, shiftKey: true }), 'shellKey', 'ctrl+shift+1'],
    ['Backspace', press('Backspace', 'Backspace', { ctrlKey: true }), 'shellKey', 'ctrl+backspace'],
    ['an arrow', press('ArrowUp', 'ArrowUp', { metaKey: true }), 'shellKey', 'win+up'],
    ['a function key', press('F5', 'F5', { altKey: true }), 'shellKey', 'alt+f5'],
    ['a letter alone', press('KeyK', 'k'), 'noModifier', 'k'],
    ['Shift and a letter', press('KeyK', 'K', { shiftKey: true }), 'noModifier', 'shift+k'],
    ['a key without a code or name', press('', 'Unidentified', { ctrlKey: true }), 'unknownKey', 'ctrl+unidentified'],
  ])('%s is refused (%s)', (_label, event, reason, shown) => {
    expect(captureHotkey(event)).toEqual({ kind: 'refuse', reason, shown })
  })

  it.each([
    ['Escape', press('Escape', 'Escape', { ctrlKey: true }), { kind: 'cancel' }],
    ['Alt alone', press('AltLeft', 'Alt', { altKey: true }), { kind: 'wait', modifiers: ['alt'] }],
    [
      'Meta alone stays meta on a Mac too',
      press('MetaLeft', 'Meta', { metaKey: true }),
      { kind: 'wait', modifiers: ['meta'] },
    ],
  ])('%s ends nothing', (_label, event, step) => {
    expect(captureHotkey(event)).toEqual(step)
  })
})

describe('hotkey texts', () => {
  it.each<[string, Combination]>([
    ['ctrl+alt+space', { key: ' ', modifiers: ['ctrl', 'alt'] }],
    ['shift+win+f', { key: 'f', modifiers: ['shift', 'meta'] }],
    ['alt+`', { key: '`', modifiers: ['alt'] }],
    ['ctrl+up', { key: 'ArrowUp', modifiers: ['ctrl'] }],
    ['numpad5', { key: 'numpad5', modifiers: [] }],
  ])('%s to and from a binding', (text, combination) => {
    expect(parseHotkeyText(text)).toEqual(combination)
    expect(hotkeyText(combination)).toBe(text)
  })

  it.each([
    ['Win+Ctrl+Space', { key: ' ', modifiers: ['ctrl', 'meta'] }],
    ['control+super+K', { key: 'k', modifiers: ['ctrl', 'meta'] }],
    ['ctrl+alt', null],
    ['ctrl+a+b', null],
    ['', null],
    ['ctrl++', null],
  ])('reading %j', (text, combination) => {
    expect(parseHotkeyText(text)).toEqual(combination)
  })

  it('an empty combination is the empty text', () => {
    expect(hotkeyText(null)).toBe('')
  })

  it.each([
    ['ctrl+alt+space', false, ['Ctrl', 'Alt', 'Space']],
    ['ctrl+alt+space', true, ['Cmd', 'Option', 'Space']],
    ['super+up', false, ['Win', '↑']],
    ['super+up', true, ['Cmd', '↑']],
    ['Shift+Win+`', false, ['Shift', 'Win', '`']],
    ['ctrl+pageup+f5', false, ['Ctrl', 'PAGEUP', 'F5']],
    ['', false, []],
  ])('%s shows as caps (Mac: %s)', (text, isMac, parts) => {
    expect(hotkeyParts(text, isMac)).toEqual(parts)
  })

  it.each([
    ['ctrl+shift+f', true],
    ['F+CTRL', true],
    ['alt+`', true],
    ['foo+a', true],
    ['ctrl+a+b', true],
    ['a+foo', false],
    ['ctrl+space', false],
    ['ctrl+1', false],
    ['ctrl + f', false],
    ['ctrl+alt', false],
    ['', false],
  ])('the shell registers %j: %s', (text, registers) => {
    expect(shellRegisters(text)).toBe(registers)
  })
})

describe('useKeyRecorder', () => {
  function keyEvent(
    code: string,
    key: string,
    mods: Mods = {},
  ): RecorderKeyEvent & { prevented: boolean; stopped: boolean } {
    const event = {
      ...press(code, key, mods),
      prevented: false,
      stopped: false,
      preventDefault() {
        event.prevented = true
      },
      stopPropagation() {
        event.stopped = true
      },
    }
    return event
  }

  function recorder() {
    const captured: string[] = []
    const refused: string[] = []
    const focus = vi.fn()
    const r = useKeyRecorder({
      capture: captureHotkey,
      onCapture: (text: string) => captured.push(text),
      onRefuse: (reason, shown) => refused.push(`${reason}:${shown}`),
      focus,
    })
    return { r, captured, refused, focus }
  }

  it('a click starts a recording that the first usable combination ends', () => {
    const { r, captured, refused, focus } = recorder()
    r.start()
    expect(r.recording.value).toBe(true)
    expect(focus).toHaveBeenCalled()
    const steps = [
      keyEvent('ControlLeft', 'Control', { ctrlKey: true }),
      keyEvent('Space', ' ', { ctrlKey: true }),
      keyEvent('KeyK', 'k', { ctrlKey: true, altKey: true }),
    ]
    r.onKeydown(steps[0])
    expect(r.pendingModifiers.value).toEqual(['ctrl'])
    r.onKeydown(steps[1])
    expect(r.recording.value).toBe(true)
    r.onKeydown(steps[2])
    expect(r.recording.value).toBe(false)
    expect(captured).toEqual(['ctrl+alt+k'])
    expect(refused).toEqual(['shellKey:ctrl+space'])
    expect(steps.every((e) => e.prevented && e.stopped)).toBe(true)
  })

  it.each([
    ['Enter', 'Enter'],
    ['Space', ' '],
  ])('%s while focused starts a recording; other keys pass untouched', (code, key) => {
    const { r } = recorder()
    const other = keyEvent('KeyA', 'a')
    r.onKeydown(other)
    expect(r.recording.value).toBe(false)
    expect(other.prevented || other.stopped).toBe(false)
    const starter = keyEvent(code, key)
    r.onKeydown(starter)
    expect(r.recording.value).toBe(true)
    expect(starter.prevented).toBe(true)
  })

  it('Escape ends the recording with nothing', () => {
    const { r, captured } = recorder()
    r.start()
    r.onKeydown(keyEvent('Escape', 'Escape'))
    expect(r.recording.value).toBe(false)
    expect(captured).toEqual([])
  })

  it('losing the focus ends the recording 100 ms later, unless the focus comes back', () => {
    vi.useFakeTimers()
    try {
      const { r, captured } = recorder()
      r.start()
      r.onFocus()
      r.onBlur()
      vi.advanceTimersByTime(50)
      r.onFocus()
      vi.advanceTimersByTime(100)
      expect(r.recording.value).toBe(true)
      r.onBlur()
      vi.advanceTimersByTime(99)
      expect(r.recording.value).toBe(true)
      vi.advanceTimersByTime(1)
      expect(r.recording.value).toBe(false)
      expect(captured).toEqual([])
    } finally {
      vi.useRealTimers()
    }
  })
})
