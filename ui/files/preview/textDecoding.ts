// Text in the encodings files are written in: a byte-order mark names the encoding (UTF-8, UTF-16 LE or BE);
// without one, the bytes are UTF-8 while they read as UTF-8 and windows-1252 once they do not. A file with
// NUL bytes in its first bytes, or with a UTF-32 mark, is not text.
//
// The bytes arrive in pieces, and a read may end in the middle of a character: the decoder is fed piece by
// piece, and what is held back at a cut is never shown as a replacement character.

export type TextEncoding = 'utf-8' | 'utf-16le' | 'utf-16be' | 'windows-1252'

/** The encodings' names as a note shows them. */
export const ENCODING_NAMES: Readonly<Record<TextEncoding, string>> = {
  'utf-8': 'UTF-8',
  'utf-16le': 'UTF-16 LE',
  'utf-16be': 'UTF-16 BE',
  'windows-1252': 'Windows-1252',
}

/** The file's first bytes show it is not text (NUL bytes, a UTF-32 mark). */
export class NotTextError extends Error {
  constructor() {
    super('not a text file')
    this.name = 'NotTextError'
  }
}

/** The bytes looked at before anything is decoded: where NUL bytes mean binary and the encoding is chosen. */
export const HEAD_BYTES = 64 * 1024

/** The longest UTF-8 sequence: fewer undecided bytes at the end of a piece wait for the next piece. */
const LONGEST_UTF8 = 4

function startsWith(bytes: Uint8Array, mark: number[]): boolean {
  return bytes.length >= mark.length && mark.every((byte, i) => bytes[i] === byte)
}

/** The encoding a byte-order mark names; 'utf-32' for either UTF-32 mark; null without a mark. */
export function encodingOfMark(head: Uint8Array): TextEncoding | 'utf-32' | null {
  // UTF-32 LE first: its mark begins with UTF-16 LE's.
  if (startsWith(head, [0xff, 0xfe, 0x00, 0x00]) || startsWith(head, [0x00, 0x00, 0xfe, 0xff])) return 'utf-32'
  if (startsWith(head, [0xef, 0xbb, 0xbf])) return 'utf-8'
  if (startsWith(head, [0xff, 0xfe])) return 'utf-16le'
  if (startsWith(head, [0xfe, 0xff])) return 'utf-16be'
  return null
}

/** Index of the first byte of 0x80 or above from `from` on; the length when there is none. */
function firstNonAscii(bytes: Uint8Array, from = 0): number {
  for (let i = from; i < bytes.length; i++) if (bytes[i] >= 0x80) return i
  return bytes.length
}

function join(a: Uint8Array, b: Uint8Array): Uint8Array {
  if (!a.length) return b
  const joined = new Uint8Array(a.length + b.length)
  joined.set(a)
  joined.set(b, a.length)
  return joined
}

/**
 * Whether `bytes`, which start with a non-ASCII byte, read as UTF-8. A sequence cut at their end does not count
 * against them; at the end of the file, they need one whole non-ASCII character besides (a file ending in a
 * lone windows-1252 letter is not UTF-8).
 */
function readsAsUtf8(bytes: Uint8Array, atEnd: boolean): boolean {
  try {
    const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes, { stream: true })
    return !atEnd || /[^\0-\x7f]/.test(text)
  } catch {
    return false
  }
}

/**
 * Decodes a file's bytes piece by piece. The first `headBytes` (or the whole file, when shorter) are gathered
 * before any text comes out; they decide whether the file is text and, with a byte-order mark, its encoding.
 * Without a mark the bytes stay undecided while they are ASCII (the same in both candidates); the first
 * non-ASCII bytes choose UTF-8 when they read as UTF-8, windows-1252 otherwise.
 */
export class TextStreamDecoder {
  private head: Uint8Array = new Uint8Array(0)
  private gathering = true
  /** Non-ASCII bytes at the end of a piece, too few to decide on, waiting for the next piece. */
  private undecided: Uint8Array = new Uint8Array(0)
  private decoder: TextDecoder | null = null
  private chosen: TextEncoding | null = null

  constructor(private readonly headBytes = HEAD_BYTES) {}

  /** The encoding chosen so far; null while the bytes seen are all ASCII. */
  get encoding(): TextEncoding | null {
    return this.chosen
  }

  /** The text of `bytes` that can be told so far; throws `NotTextError` once the head shows binary. */
  push(bytes: Uint8Array): string {
    if (!this.gathering) return this.decode(bytes, false)
    this.head = join(this.head, bytes)
    if (this.head.length < this.headBytes) return ''
    return this.decideHead(false)
  }

  /**
   * The text still held back. At the end of the file (`atEnd`) every byte is decoded; a read cut short drops
   * the character it cut.
   */
  finish(atEnd: boolean): string {
    const text = this.gathering ? this.decideHead(atEnd) : atEnd ? this.decode(new Uint8Array(0), true) : ''
    return atEnd && this.decoder ? text + this.decoder.decode() : text
  }

  private decideHead(atEnd: boolean): string {
    const head = this.head
    this.gathering = false
    this.head = new Uint8Array(0)
    const marked = encodingOfMark(head)
    if (marked === 'utf-32') throw new NotTextError()
    if (marked) {
      this.use(marked)
      const text = this.decoder!.decode(head, { stream: true })
      if (text.includes('\0')) throw new NotTextError()
      return text
    }
    if (head.subarray(0, this.headBytes).includes(0)) throw new NotTextError()
    return this.decode(head, atEnd)
  }

  private use(encoding: TextEncoding) {
    this.chosen = encoding
    this.decoder = new TextDecoder(encoding)
  }

  private decode(bytes: Uint8Array, atEnd: boolean): string {
    if (this.decoder) return this.decoder.decode(bytes, { stream: true })
    const pending = join(this.undecided, bytes)
    this.undecided = new Uint8Array(0)
    const cut = firstNonAscii(pending)
    // ASCII reads the same in both candidates.
    const asciiText = new TextDecoder('utf-8').decode(pending.subarray(0, cut))
    if (cut === pending.length) return asciiText
    const rest = pending.subarray(cut)
    if (!atEnd && rest.length < LONGEST_UTF8 && firstNonAscii(rest, 1) === rest.length) {
      this.undecided = rest.slice()
      return asciiText
    }
    this.use(readsAsUtf8(rest, atEnd) ? 'utf-8' : 'windows-1252')
    return asciiText + this.decoder!.decode(rest, { stream: true })
  }
}
