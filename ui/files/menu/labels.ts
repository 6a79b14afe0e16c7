// Labels of the row menu's entries.
import type { FileList, MenuEntry } from './entries'

/** English labels, for lists whose views carry their own text tables and pass no label function. */
export const ENGLISH_MENU_LABELS: Record<string, string> = {
  open: 'Open',
  openAsAdmin: 'Open as Admin',
  showInFolder: 'Show in Folder',
  enterFolder: 'Search in current folder',
  enterParentFolder: 'Enter Parent Folder',
  preview: 'Preview',
  download: 'Download',
  copyMetaData: 'Copy Meta Data',
  copyPath: 'Copy Path',
  setPath: 'Set Path',
  remove: 'Remove',
  copy: 'Copy',
  cut: 'Cut',
}

/** The catalogue group of a list's labels, or none for the launchers, which carry their own tables. */
export function catalogueGroupOf(list: FileList): 'search' | 'contentSearch' | null {
  return list === 'search' || list === 'contentSearch' ? list : null
}

export function defaultMenuLabel(list: FileList, entry: MenuEntry, t: (key: string) => string): string {
  const group = catalogueGroupOf(list)
  return group ? t(`${group}.${entry.label}`) : (ENGLISH_MENU_LABELS[entry.label] ?? entry.label)
}
