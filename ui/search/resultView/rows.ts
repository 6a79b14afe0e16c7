// Result rows as the views keep them: the service's rows made safe to show, plus the icon a view attaches.
import type { FileEntry, FileTime, ResultPage } from '@/service/types'

export interface ResultRow extends FileEntry {
  /** Address of the row's icon image, attached by the view; never sent back. */
  icon?: string | null
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : ''
}

function fileTime(value: unknown): FileTime {
  if (typeof value === 'number' && Number.isFinite(value)) return value
  if (typeof value === 'string') return value.trim()
  return ''
}

function size(value: unknown): number {
  const n =
    typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN
  return Number.isFinite(n) ? n : Number.NaN
}

/** A row with every field the tables read present and of its type; a missing size is NaN (shown empty). */
export function normalizeRow(raw: unknown): ResultRow {
  const r = raw !== null && typeof raw === 'object' ? (raw as Record<string, unknown>) : {}
  const row: ResultRow = {
    name: text(r.name),
    server_name: text(r.server_name),
    full_path: text(r.full_path),
    ext: text(r.ext),
    size: size(r.size),
    modified: fileTime(r.modified),
    folder: r.folder === true,
  }
  const score =
    typeof r.score === 'number'
      ? r.score
      : typeof r.score === 'string' && r.score.trim() !== ''
        ? Number(r.score)
        : Number.NaN
  if (Number.isFinite(score)) row.score = score
  if (typeof r.snippet === 'string') row.snippet = r.snippet
  return row
}

/** Rows and total of a reply; a missing total counts the rows that came (after the window's start). */
export function normalizePage(
  page: Partial<ResultPage<unknown>> | null | undefined,
  start: number,
): { rows: ResultRow[]; total: number } {
  const data = Array.isArray(page?.data) ? page.data : []
  const rows = data.map(normalizeRow)
  const reported = Number(page?.total)
  const total =
    Number.isFinite(reported) && reported >= 0 ? Math.floor(reported) : rows.length > 0 ? start + rows.length : 0
  return { rows, total }
}
