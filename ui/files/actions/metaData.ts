// The text that "Copy Meta Data" puts on the system clipboard.
import { formatModifiedForClipboard, formatSize } from '@/service/displayFormats'
import type { FileEntry } from '@/service/types'

export interface MetaDataOptions {
  /** Content search results add their score and, with snippets on, their snippet. */
  contentSearch?: boolean
  snippetEnabled?: boolean
}

/** Every "<" up to the next ">" removed; a "<" without a closing ">" stays. */
export function stripTags(html: string): string {
  return html.replace(/<[^>]*>/g, '')
}

/** Name, server, path, size and modified time, one per line, with no line feed at the end. */
export function metaDataText(entry: FileEntry, options: MetaDataOptions = {}): string {
  const size = Number(entry.size)
  const lines = [
    `Name: ${entry.name ?? ''}`,
    `Server: ${entry.server_name ?? ''}`,
    `Full Path: ${entry.full_path ?? ''}`,
    `Size: ${formatSize(Number.isFinite(size) ? size : 0)}`,
    `Modified: ${formatModifiedForClipboard(entry.modified)}`,
  ]
  if (options.contentSearch) {
    const score = Number(entry.score)
    if (entry.score !== undefined && entry.score !== null && Number.isFinite(score) && score !== 0) {
      lines.push(`Score: ${score.toFixed(2)}`)
    }
    if (options.snippetEnabled && typeof entry.snippet === 'string' && entry.snippet !== '') {
      lines.push(`Snippet: ${stripTags(entry.snippet)}`)
    }
  }
  return lines.join('\n')
}
