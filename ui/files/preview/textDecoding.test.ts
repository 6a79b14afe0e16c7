import { describe, expect, it } from 'vitest'
import { NotTextError, TextStreamDecoder, type TextEncoding } from './textDecoding'

const utf8 = (text: string) => new TextEncoder().encode(text)
const utf16le = (text: string) => new Uint8Array(Buffer.from(text, 'utf16le'))
const utf16be = (text: string) => utf16le(text).map((_, i, bytes) => bytes[i ^ 1])
/** windows-1252 bytes of a text of Latin-1 letters. */
const latin1 = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0))
const bytesOf = (...parts: (Uint8Array | number[])[]) => Uint8Array.from(parts.flatMap((p) => [...p]))
const BOM8 = [0xef, 0xbb, 0xbf]
const BOM16LE = [0xff, 0xfe]
const BOM16BE = [0xfe, 0xff]

/** Decodes `bytes` fed in pieces of `piece` bytes with a head of `head` bytes; `atEnd` false cuts the read there. */
function decode(bytes: Uint8Array, piece: number, head = 16, atEnd = true) {
  const decoder = new TextStreamDecoder(head)
  let text = ''
  for (let at = 0; at < bytes.length; at += piece) text += decoder.push(bytes.subarray(at, at + piece))
  text += decoder.finish(atEnd)
  return { text, encoding: decoder.encoding ?? 'utf-8' }
}

const TEXT = 'Grüße, café — 日本 😀 end'
const ASCII_LINE = 'plain ASCII line\n'.repeat(4)

describe('text decoding', () => {
  // [name, bytes, text, encoding]
  const cases: [string, Uint8Array, string, TextEncoding][] = [
    ['UTF-8 without a mark', utf8(TEXT), TEXT, 'utf-8'],
    ['UTF-8 with a mark (the mark dropped)', bytesOf(BOM8, utf8(TEXT)), TEXT, 'utf-8'],
    ['UTF-16 LE with a mark', bytesOf(BOM16LE, utf16le(TEXT)), TEXT, 'utf-16le'],
    ['UTF-16 BE with a mark', bytesOf(BOM16BE, utf16be(TEXT)), TEXT, 'utf-16be'],
    ['windows-1252 (Latin-1 letters)', latin1('Grüße, café'), 'Grüße, café', 'windows-1252'],
    [
      'windows-1252 only letters of its own (0x80-0x9f)',
      bytesOf(latin1('a'), [0x80, 0x93, 0x94]),
      'a€“”',
      'windows-1252',
    ],
    ['windows-1252 after an ASCII head', bytesOf(latin1(ASCII_LINE + 'naïve')), ASCII_LINE + 'naïve', 'windows-1252'],
    ['windows-1252 ending in a letter that starts a UTF-8 sequence', latin1('café'), 'café', 'windows-1252'],
    ['UTF-8 after an ASCII head', utf8(ASCII_LINE + TEXT), ASCII_LINE + TEXT, 'utf-8'],
    ['ASCII only', utf8(ASCII_LINE), ASCII_LINE, 'utf-8'],
    ['empty', new Uint8Array(0), '', 'utf-8'],
  ]

  it.each(cases)('%s, whole and in pieces of every size up to 5 bytes', (_name, bytes, text, encoding) => {
    for (const piece of [bytes.length || 1, 1, 2, 3, 4, 5]) {
      expect(decode(bytes, piece), `pieces of ${piece}`).toEqual({ text, encoding })
    }
  })

  // A read cut short inside a character shows the text before it and no replacement character.
  it.each([
    ['UTF-8, inside a three-byte character', utf8('ab€'), 4, 'ab'],
    ['UTF-8, inside a four-byte character', utf8('ab😀'), 5, 'ab'],
    ['UTF-16 LE, between the bytes of a unit', bytesOf(BOM16LE, utf16le('ab')), 5, 'a'],
    ['UTF-16 LE, between the units of a pair', bytesOf(BOM16LE, utf16le('a😀')), 6, 'a'],
    ['UTF-16 BE, inside the second unit of a pair', bytesOf(BOM16BE, utf16be('a😀')), 7, 'a'],
    ['undecided, a byte that may start a UTF-8 sequence', bytesOf(latin1('abc'), [0xc3]), 4, 'abc'],
  ])('a cut %s', (_name, bytes, cutAt, shown) => {
    for (const piece of [cutAt, 1, 3]) expect(decode(bytes.subarray(0, cutAt), piece, 16, false).text).toBe(shown)
  })

  it.each([
    ['a NUL byte in the head', bytesOf(latin1('ELF'), [0, 1, 2], latin1('x'.repeat(40)))],
    ['a NUL character in marked UTF-16', bytesOf(BOM16LE, utf16le('ab\0c'))],
    ['a UTF-32 LE mark', bytesOf([0xff, 0xfe, 0, 0], latin1('a\0\0\0'))],
    ['a UTF-32 BE mark', bytesOf([0, 0, 0xfe, 0xff], [0, 0, 0], latin1('a'))],
  ])('not text: %s', (_name, bytes) => {
    for (const piece of [bytes.length, 1]) expect(() => decode(bytes, piece)).toThrow(NotTextError)
  })

  it('looks for NUL bytes in the head only, and gives no text before the head is in', () => {
    const decoder = new TextStreamDecoder(8)
    expect(decoder.push(utf8('1234567'))).toBe('')
    expect(decoder.push(utf8('8'))).toBe('12345678')
    expect(decoder.push(bytesOf([0x41, 0, 0x42]))).toBe('A\0B')
  })
})
