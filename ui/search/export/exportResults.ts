// The result export: every page of a view's search fetched again, one request after another, written as
// tab-separated UTF-8 text and offered as a download.
import { RequestFailure } from '@/service/apiClient'
import { formatModifiedForClipboard, formatSize } from '@/service/displayFormats'
import type { ResultPage } from '@/service/types'
import { offerDownload, type OfferDownload } from '@/files/offerDownload'
import { nextTask } from '@/service/nextTask'

export const EXPORT_MEDIA_TYPE = 'text/tab-separated-values;charset=utf-8'
export const EXPORT_PAGE_SIZE = 1000
export const DEFAULT_EXPORT_HEADERS: readonly string[] = [
  'Name',
  'Server',
  'Extension',
  'Full Path',
  'Size',
  'Modified',
]

const BYTE_ORDER_MARK = '\uFEFF'

/** One page of the search: the rows from `start` to `end`, both included. */
export type ExportFetchPage = (start: number, end: number, signal: AbortSignal) => Promise<Partial<ResultPage<unknown>>>

export interface ExportSearchResultsOptions {
  fetchPage: ExportFetchPage
  total: number
  pageSize?: number
  filename?: string
  /** Told the rows written so far and the total, after each page. */
  onProgress?: (written: number, total: number) => void
  signal?: AbortSignal
  headers?: readonly string[]
  offer?: OfferDownload
  logError?: (...args: unknown[]) => void
}

/** The failure an export ends with when its signal was aborted. */
export function exportCancelled(): DOMException {
  return new DOMException('Export cancelled', 'AbortError')
}

/** An export's file name: the view's prefix, "_", the start time in ms and ".tsv". */
export function exportFileName(prefix: string, startedAt: number): string {
  return `${prefix}_${startedAt}.tsv`
}

const FIELD_BREAKS = /[\t\r\n]/g

/** Fields 1 to 4: the text with tabs and line breaks as spaces; a value that is not text in its plain text form. */
function textField(value: unknown): string {
  if (value === undefined || value === null) return ''
  let text: string
  if (typeof value === 'string') text = value
  else if (typeof value === 'object') {
    // A record or list from the reply: its JSON, never a conversion the value itself defines.
    try {
      text = JSON.stringify(value) ?? ''
    } catch {
      text = ''
    }
  } else text = String(value)
  return text.replace(FIELD_BREAKS, ' ')
}

function sizeField(value: unknown): string {
  if (value === undefined || value === null) return formatSize(0)
  const bytes =
    typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN
  return formatSize(bytes)
}

function modifiedField(value: unknown): string {
  return typeof value === 'number' || typeof value === 'string' ? formatModifiedForClipboard(value) : ''
}

/** One line of the file for one row of a reply (no line break). */
export function exportLine(row: unknown): string {
  const r = row !== null && typeof row === 'object' ? (row as Record<string, unknown>) : {}
  const own = (key: string) => (Object.hasOwn(r, key) ? r[key] : undefined)
  return [
    textField(own('name')),
    textField(own('server_name')),
    textField(own('ext')),
    textField(own('full_path')),
    sizeField(own('size')),
    modifiedField(own('modified')),
  ].join('\t')
}

/** The inclusive ranges of the pages of `total` rows, `pageSize` a page. */
export function pageRanges(total: number, pageSize: number): Array<{ start: number; end: number }> {
  const ranges = []
  for (let start = 0; start < total; start += pageSize)
    ranges.push({ start, end: Math.min(start + pageSize - 1, total - 1) })
  return ranges
}

/** How many parts are joined into one Blob at a time. */
export const BLOB_FAN_IN = 32

/**
 * A file built from many parts without one long step at the end. Joining n Blobs costs the page's thread time in
 * proportion to n (about 0.3 ms a part in Chromium, synchronously), so parts are joined in groups as they come:
 * every `fanIn` parts of a level become one part of the level above, like the digits of a counter. Joining the
 * whole file then takes at most `fanIn` parts per level, and each step along the way at most `fanIn`.
 */
export class BlobParts {
  // levels[0] holds the newest parts; a higher level holds earlier, already joined parts.
  private readonly levels: BlobPart[][] = [[]]

  constructor(private readonly fanIn = BLOB_FAN_IN) {
    if (!(fanIn >= 2)) throw new RangeError(`fan-in ${fanIn}`)
  }

  push(part: BlobPart): void {
    this.levels[0].push(part)
    for (let level = 0; this.levels[level].length >= this.fanIn; level++) {
      const joined = new Blob(this.levels[level])
      this.levels[level] = []
      if (level + 1 === this.levels.length) this.levels.push([])
      this.levels[level + 1].push(joined)
    }
  }

  /** Every part pushed so far, in order, as one Blob. */
  toBlob(type: string): Blob {
    const inOrder: BlobPart[] = []
    for (let level = this.levels.length - 1; level >= 0; level--) inOrder.push(...this.levels[level])
    return new Blob(inOrder, { type })
  }
}

/**
 * Fetches every page of the search and offers the file. The file is kept as parts, one per page, each turned
 * into a Blob as soon as it is written and joined in groups (see `BlobParts`), so no text grows with the file.
 * Rejects with "No data to export" for a total of 0, with an AbortError when the signal aborts (then nothing is
 * offered), or with the failure of a page.
 */
export async function exportSearchResults(options: ExportSearchResultsOptions): Promise<void> {
  const {
    fetchPage,
    total,
    pageSize = EXPORT_PAGE_SIZE,
    filename = exportFileName('search_results', Date.now()),
    onProgress,
    signal = new AbortController().signal,
    headers = DEFAULT_EXPORT_HEADERS,
    offer = offerDownload,
    logError = (...args: unknown[]) => console.error(...args),
  } = options
  if (!(total > 0)) throw new Error('No data to export')
  if (!(pageSize >= 1)) throw new RangeError(`page size ${pageSize}`)

  const parts = new BlobParts()
  parts.push(BYTE_ORDER_MARK + headers.map(textField).join('\t'))
  let written = 0
  const ranges = pageRanges(total, Math.floor(pageSize))
  for (const [i, range] of ranges.entries()) {
    if (signal.aborted) throw exportCancelled()
    let page: Partial<ResultPage<unknown>>
    try {
      page = await fetchPage(range.start, range.end, signal)
    } catch (error) {
      if (signal.aborted || (error as { name?: unknown })?.name === 'AbortError') throw exportCancelled()
      if (error instanceof RequestFailure && error.kind === 'cancelled') throw exportCancelled()
      logError(`Failed to fetch page ${i}:`, error)
      throw error
    }
    // A reply that comes after a cancel is not written: the export ends as cancelled.
    if (signal.aborted) throw exportCancelled()
    const rows = Array.isArray(page?.data) ? page.data : []
    if (rows.length > 0) parts.push(new Blob(['\n' + rows.map(exportLine).join('\n')]))
    written += rows.length
    onProgress?.(written, total)
    // The next page, or the final join and the offer, in a task of its own.
    await nextTask()
  }
  if (signal.aborted) throw exportCancelled()
  offer(parts.toBlob(EXPORT_MEDIA_TYPE), filename)
}

/**
 * The export's page requests for one search: `request` is copied when this is called, so every page belongs
 * to the search as it was when the export started, whatever the view changes meanwhile. A reply without a
 * 2xx status fails the page with "Export fetch failed".
 */
export function exportPagesOf<Request extends { start: number; end: number }>(
  request: Request,
  send: (body: Request, signal: AbortSignal) => Promise<Partial<ResultPage<unknown>>>,
): ExportFetchPage {
  const snapshot = JSON.parse(JSON.stringify(request)) as Request
  return async (start, end, signal) => {
    try {
      return await send({ ...snapshot, start, end }, signal)
    } catch (error) {
      if (error instanceof RequestFailure && error.kind === 'status')
        throw new Error('Export fetch failed', { cause: error })
      throw error
    }
  }
}
