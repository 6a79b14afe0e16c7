import { describe, expect, test } from 'vitest'
import { findKeyAction, stepHit, type FindKeyPlace, type FindKeyPress } from './findKeys'

const press = (key: string, mods: Partial<FindKeyPress> = {}): FindKeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
})
const IN_DOCUMENT: FindKeyPlace = { inField: false, inDocument: true, typing: false, fieldOpen: false }
const IN_FIELD: FindKeyPlace = { inField: true, inDocument: false, typing: false, fieldOpen: true }
const ON_A_BUTTON: FindKeyPlace = { inField: false, inDocument: false, typing: false, fieldOpen: true }
const TYPING_ELSEWHERE: FindKeyPlace = { inField: false, inDocument: false, typing: true, fieldOpen: false }

describe('what each key does', () => {
  test.each([
    ['Ctrl+F in the document opens the field', press('f', { ctrlKey: true }), IN_DOCUMENT, 'openField'],
    ['Ctrl+F in the field selects it again', press('F', { ctrlKey: true }), IN_FIELD, 'openField'],
    ['Ctrl+F while typing elsewhere still opens it', press('f', { ctrlKey: true }), TYPING_ELSEWHERE, 'openField'],
    ['Ctrl+Shift+F is not the find', press('F', { ctrlKey: true, shiftKey: true }), IN_DOCUMENT, null],
    ['"/" in the document opens the field', press('/'), IN_DOCUMENT, 'openField'],
    ['"/" in the field is a character', press('/'), IN_FIELD, null],
    ['"/" in another text field is a character', press('/'), TYPING_ELSEWHERE, null],
    ['Enter in the field steps on', press('Enter'), IN_FIELD, 'next'],
    ['Shift+Enter in the field steps back', press('Enter', { shiftKey: true }), IN_FIELD, 'previous'],
    ['Enter in the document steps on', press('Enter'), IN_DOCUMENT, 'next'],
    ["Enter on a button is the button's", press('Enter'), ON_A_BUTTON, null],
    ['Ctrl+Enter is not a step', press('Enter', { ctrlKey: true }), IN_FIELD, null],
    ['F3 steps on anywhere', press('F3'), ON_A_BUTTON, 'next'],
    ['Shift+F3 steps back anywhere', press('F3', { shiftKey: true }), TYPING_ELSEWHERE, 'previous'],
    ['Escape closes an open field', press('Escape'), IN_FIELD, 'closeField'],
    ["Escape with the field closed is the host's", press('Escape'), IN_DOCUMENT, null],
    ['Shift+Escape is not the find', press('Escape', { shiftKey: true }), IN_FIELD, null],
  ] as const)('%s', (_, key, place, expected) => {
    expect(findKeyAction(key, place)).toBe(expected)
  })
})

describe('where a step lands', () => {
  test.each([
    ['on from a hit', 3, 10, 1, 4],
    ['back from a hit', 3, 10, -1, 2],
    ['on from the last, round to the first', 9, 10, 1, 0],
    ['back from the first, round to the last', 0, 10, -1, 9],
    ['on from no hit, the first', -1, 10, 1, 0],
    ['back from no hit, the last', -1, 10, -1, 9],
    ['from a hit the list no longer has', 12, 10, 1, 0],
    ['without hits, none', 0, 0, 1, -1],
    ['one hit stays', 0, 1, 1, 0],
  ] as const)('%s', (_, current, count, direction, expected) => {
    expect(stepHit(current, count, direction)).toBe(expected)
  })
})
