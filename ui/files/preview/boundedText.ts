// Text-kind previews read at most a fixed number of bytes with one Range request, whatever the file's
// size, so a huge log opens as fast as a small one.
import type { ApiClient } from '@/service/apiClient'
import { RequestFailure } from '@/service/apiClient'

/** The most bytes a text, code, Markdown or HTML preview reads. */
export const TEXT_LIMIT = 2 * 1024 * 1024

export interface TextHead {
  text: string
  /** The file's size when the reply told it, else null. */
  totalBytes: number | null
  /** The file holds more than the text shows. */
  truncated: boolean
}

/** The size in "bytes A-B/SIZE" of a Content-Range header; null when it names none. */
export function sizeFromContentRange(header: string | null): number | null {
  const match = header ? /\/\s*(\d+)\s*$/.exec(header) : null
  return match ? Number(match[1]) : null
}

/**
 * GETs the first `limit` bytes of a file's address with `Authorization` and, for a file of another
 * server than "local", `x-proxy`; decodes them as UTF-8 (a character cut at the limit is dropped).
 * A status other than 2xx fails with "HTTP " and the status; 416 is an empty file.
 */
export async function readTextHead(
  api: ApiClient,
  address: string,
  server: string,
  options: { signal?: AbortSignal; limit?: number } = {},
): Promise<TextHead> {
  const limit = options.limit ?? TEXT_LIMIT
  const reply = await api.sendToAddress(address, {
    server: server === 'local' ? null : server,
    signal: options.signal,
    range: { start: 0, end: limit - 1 },
  })
  if (reply.status === 416) {
    reply.release()
    return { text: '', totalBytes: 0, truncated: false }
  }
  if (!reply.ok) {
    reply.release()
    throw new RequestFailure('status', `HTTP ${reply.status}`, { status: reply.status, statusText: reply.statusText })
  }
  const ranged = reply.status === 206
  const totalBytes = ranged ? sizeFromContentRange(reply.header('Content-Range')) : lengthOf(reply.header('Content-Length'))
  const { bytes, more } = await reply.bytesUpTo(limit)
  const text = new TextDecoder('utf-8').decode(bytes, { stream: more || (totalBytes !== null && totalBytes > bytes.length) })
  return { text, totalBytes, truncated: more || (totalBytes !== null && totalBytes > bytes.length) }
}

function lengthOf(header: string | null): number | null {
  return header !== null && /^\d+$/.test(header.trim()) ? Number(header) : null
}
