// Text files in the encodings people have, and files that are not text under a text name: one table for the
// browser suite and the real-window preview test. Each file's `shows` is a text its preview draws, `note` the
// encoding note above it (null for none), and `notText` marks a file that must show the not-a-text panel.
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'

const utf8 = (text) => Buffer.from(text, 'utf8')
const utf16le = (text) => Buffer.from(text, 'utf16le')
const utf16be = (text) => Buffer.from(utf16le(text)).swap16()
/** windows-1252 bytes of a text of Latin-1 letters, with € at 0x80. */
const cp1252 = (text) => Buffer.from(Array.from(text, (c) => (c === '€' ? 0x80 : c.charCodeAt(0))))
const bytes = (...parts) => Buffer.concat(parts.map((p) => (Buffer.isBuffer(p) ? p : Buffer.from(p))))

const BOM8 = [0xef, 0xbb, 0xbf]
const BOM16LE = [0xff, 0xfe]
const BOM16BE = [0xfe, 0xff]

export const ENCODING_FILES = [
  { name: 'enc-utf8.txt', bytes: utf8('Grüße aus Köln, 日本語\n'), shows: 'Grüße aus Köln, 日本語', note: null },
  {
    name: 'enc-utf8-bom.txt',
    bytes: bytes(BOM8, utf8('Größe 12 € mit BOM\n')),
    shows: 'Größe 12 € mit BOM',
    note: null,
  },
  {
    name: 'enc-utf16le.log',
    bytes: bytes(BOM16LE, utf16le('Windows Registry Editor 😀 Größe\r\n')),
    shows: 'Windows Registry Editor 😀 Größe',
    note: 'UTF-16 LE',
  },
  {
    name: 'enc-utf16be.txt',
    bytes: bytes(BOM16BE, utf16be('Big end first: naïve 日本\n')),
    shows: 'Big end first: naïve 日本',
    note: 'UTF-16 BE',
  },
  {
    name: 'enc-utf16le.py',
    bytes: bytes(BOM16LE, utf16le('print("héllo from UTF-16")\n')),
    shows: 'print("héllo from UTF-16")',
    note: 'UTF-16 LE',
  },
  {
    name: 'enc-latin1.txt',
    bytes: cp1252('Café crème à 5 €, déjà vu\n'),
    shows: 'Café crème à 5 €, déjà vu',
    note: 'Windows-1252',
  },
  {
    name: 'enc-latin1.md',
    bytes: cp1252('# Crème brûlée\n\nRecette française.\n'),
    shows: 'Crème brûlée',
    note: 'Windows-1252',
  },
  { name: 'enc-binary.txt', bytes: bytes(utf8('\x7fELF'), [2, 1, 1, 0, 0, 0], utf8('more')), notText: true },
  { name: 'enc-utf32.txt', bytes: bytes([0xff, 0xfe, 0, 0], [0x41, 0, 0, 0]), notText: true },
]

/**
 * A UTF-16 LE file larger than the preview's 2 MiB read whose limit falls between the two units of a pair: its
 * last shown line is "a" (the cut character dropped, no replacement character).
 */
export const CUT_UTF16_FILE = {
  name: 'enc-cut-utf16.txt',
  // 2 bytes of mark and 2 of "x" put the limit 4 bytes into an 8-byte line: after "a" and a lead surrogate.
  bytes: bytes(BOM16LE, utf16le('x'), utf16le('a😀\n'.repeat(300000))),
  lastLine: 'a',
}

/** Writes every file of the table, and the cut file, into `folder`. */
export function writeEncodingFiles(folder) {
  mkdirSync(folder, { recursive: true })
  for (const file of [...ENCODING_FILES, CUT_UTF16_FILE]) writeFileSync(path.join(folder, file.name), file.bytes)
}
