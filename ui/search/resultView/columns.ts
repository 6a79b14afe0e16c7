// The columns every result view shows, in their order: Name (with the row's icon), Server, Extensions, Full
// Path, Size and Modified. A view adds its own after them.
import { formatDate, formatSize, getRowExtension } from '@/service/displayFormats'
import type { PageText } from '../resultPages'
import type { CellIcon, ResultColumn } from '../resultWindow/ResultTable.vue'
import type { ResultRow } from './rows'

export interface StandardColumnsOptions {
  /** The page's texts (the headers: name, server, extensions, fullPath, size, modified). */
  text: (name: PageText) => string
  /** The view's Load Icons switch: the Name cell shows the fetched icon, else a folder or file glyph. */
  loadIcons: boolean
  /** Whether the headers sort (Server never does). */
  sortable: boolean
  /** Whether the Extensions column is shown. */
  extensions: boolean
  modifiedMinWidth?: number
}

export function standardColumns(o: StandardColumnsOptions): ResultColumn<ResultRow>[] {
  const { text, sortable } = o
  const icon = (row: ResultRow): CellIcon =>
    o.loadIcons && row.icon ? { src: row.icon } : { glyph: row.folder ? 'folder' : 'file' }
  const extensions: ResultColumn<ResultRow>[] = [
    { key: 'ext', label: text('extensions'), minWidth: 100, sortable, text: getRowExtension },
  ]
  return [
    { key: 'name', label: text('name'), minWidth: 300, sortable, text: (row) => row.name, icon },
    { key: 'server_name', label: text('server'), minWidth: 120, text: (row) => row.server_name },
    ...(o.extensions ? extensions : []),
    { key: 'full_path', label: text('fullPath'), minWidth: 600, sortable, text: (row) => row.full_path },
    { key: 'size', label: text('size'), minWidth: 100, sortable, text: (row) => formatSize(row.size) },
    {
      key: 'modified',
      label: text('modified'),
      minWidth: o.modifiedMinWidth ?? 120,
      sortable,
      text: (row) => formatDate(row.modified),
    },
  ]
}
