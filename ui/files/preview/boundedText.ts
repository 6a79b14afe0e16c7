// Text-kind previews read at most a fixed number of bytes with Range requests, whatever the file's
// size, so a huge log opens as fast as a small one. A text shown while it arrives is read in two steps:
// its first screenfuls, and once those are shown, the rest up to the limit; the first step costs the
// same for any file, on the network and in the page.
import type { ApiClient, ApiReply } from '@/service/apiClient'
import { RequestFailure } from '@/service/apiClient'
import { HEAD_BYTES, TextStreamDecoder, type TextEncoding } from './textDecoding'

/** The most bytes a text, code, Markdown or HTML preview reads. */
export const TEXT_LIMIT = 2 * 1024 * 1024
/** The most bytes decoded and handed on as one part, however large the pieces the reply arrives in. */
export const PART_BYTES = 64 * 1024
/** The bytes of the first step of a text shown while it arrives: several screenfuls, and the bytes that decide its encoding. */
export const FIRST_STEP_BYTES = HEAD_BYTES

export interface TextHead {
  text: string
  /** The file's size when the reply told it, else null. */
  totalBytes: number | null
  /** The file holds more than the text shows. */
  truncated: boolean
  /** How the bytes were decoded (textDecoding.ts); 'utf-8' for a text of ASCII only. */
  encoding: TextEncoding
}

/** The size in "bytes A-B/SIZE" of a Content-Range header; null when it names none. */
export function sizeFromContentRange(header: string | null): number | null {
  const match = header ? /\/\s*(\d+)\s*$/.exec(header) : null
  return match ? Number(match[1]) : null
}

export interface TextReadOptions {
  signal?: AbortSignal
  limit?: number
  /**
   * Sees the text part by part as it arrives, with what the reply told of the file's size so far, so
   * the start of a long text can be shown before the rest is read. The parts make up the final text.
   * When it returns a promise, reading goes on once that has settled. With it, a text longer than
   * `firstStep` bytes is read in two requests: those bytes, then the rest up to the limit.
   */
  onPart?: (part: string, size: { totalBytes: number | null; truncated: boolean }) => void | Promise<void>
  firstStep?: number
}

/**
 * GETs the first `limit` bytes of a file's address with `Authorization` and, for a file of another
 * server than "local", `x-proxy`; decodes them by their byte-order mark, as UTF-8 or as windows-1252
 * (`TextStreamDecoder`; a character cut at the limit is dropped). Fails with `NotTextError` for a file
 * that is not text. A status other than 2xx fails with "HTTP " and the status; 416 is an empty file.
 */
export async function readTextHead(
  api: ApiClient,
  address: string,
  server: string,
  options: TextReadOptions = {},
): Promise<TextHead> {
  const limit = options.limit ?? TEXT_LIMIT
  const first = options.onPart ? Math.min(options.firstStep ?? FIRST_STEP_BYTES, limit) : limit
  const get = (start: number) =>
    api.sendToAddress(address, {
      server: server === 'local' ? null : server,
      signal: options.signal,
      range: { start, end: (start ? limit : first) - 1 },
    })
  const failed = (reply: ApiReply) => {
    reply.release()
    return new RequestFailure('status', `HTTP ${reply.status}`, { status: reply.status, statusText: reply.statusText })
  }

  const reply = await get(0)
  if (reply.status === 416) {
    reply.release()
    return { text: '', totalBytes: 0, truncated: false, encoding: 'utf-8' }
  }
  if (!reply.ok) throw failed(reply)
  const ranged = reply.status === 206
  const totalBytes = ranged
    ? sizeFromContentRange(reply.header('Content-Range'))
    : lengthOf(reply.header('Content-Length'))
  const size = { totalBytes, truncated: totalBytes !== null && totalBytes > limit }
  const decoder = new TextStreamDecoder(Math.min(HEAD_BYTES, first))
  const parts: string[] = []
  const handOn = async (part: string, partSize = size) => {
    if (!part) return
    parts.push(part)
    await options.onPart?.(part, partSize)
  }
  /** Decodes bytes and hands them on, `PART_BYTES` at a time. */
  const take = async (chunk: Uint8Array) => {
    for (let at = 0; at < chunk.length; at += PART_BYTES)
      await handOn(decoder.push(chunk.subarray(at, at + PART_BYTES)))
  }

  let { bytes, more } = await reply.bytesUpTo(ranged ? first : limit, take)
  let length = bytes.length
  if (ranged && first < limit && length === first && (totalBytes === null || totalBytes > first)) {
    // The second step: the rest up to the limit, once the first is shown.
    const rest = await get(first)
    if (rest.status === 416) {
      rest.release()
      more = false
    } else if (!rest.ok) {
      throw failed(rest)
    } else if (rest.status === 206) {
      ;({ bytes, more } = await rest.bytesUpTo(limit - first, take))
      length += bytes.length
    } else {
      // A reply of the whole file: what the first step read is skipped.
      let skip = first
      ;({ bytes, more } = await rest.bytesUpTo(limit, (chunk) => {
        const part = chunk.subarray(Math.min(skip, chunk.length))
        skip -= chunk.length - part.length
        return take(part)
      }))
      length = bytes.length
    }
  }
  const truncated = more || (totalBytes !== null && totalBytes > length)
  // A text read to its end ends its last character; one cut at the limit drops the cut character.
  await handOn(decoder.finish(!truncated), { totalBytes, truncated })
  return { text: parts.join(''), totalBytes, truncated, encoding: decoder.encoding ?? 'utf-8' }
}

function lengthOf(header: string | null): number | null {
  return header !== null && /^\d+$/.test(header.trim()) ? Number(header) : null
}
