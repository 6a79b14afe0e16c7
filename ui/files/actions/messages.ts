// Texts of the file actions. The file-name and content views take them from the catalogue; the quick
// launcher and the launcher panel carry their own tables and pass a lookup.
import { translate } from '@/frame/i18n'
import type { FileList } from '../menu/entries'

export type ActionMessageKey =
  | 'running'
  | 'runningAsAdmin'
  | 'adminOpenUnixWarning'
  | 'runFailed'
  | 'runAsAdminFailed'
  | 'locateRequestSent'
  | 'locateFailed'
  | 'downloadFailed'
  | 'metaDataCopied'
  | 'metaDataCopyFailed'
  | 'pathCopied'
  | 'pleaseSetFullPath'

export const ENGLISH_ACTION_MESSAGES: Record<ActionMessageKey, string> = {
  running: 'Running',
  runningAsAdmin: 'Running as admin',
  adminOpenUnixWarning: 'Note: On macOS/Linux, non-executable files may open as normal user due to OS limitations.',
  runFailed: 'Run failed',
  runAsAdminFailed: 'Run as Admin failed',
  locateRequestSent: 'Locate request sent',
  locateFailed: 'Locate failed',
  downloadFailed: 'Download failed',
  metaDataCopied: 'Meta Data copied to clipboard',
  metaDataCopyFailed: 'Failed to copy Meta Data',
  pathCopied: 'Path copied to clipboard',
  pleaseSetFullPath: 'Please set full file path first',
}

export type Translate = (key: string) => string

/** The catalogue lookup for the file-name and content views; the English table for the launchers. */
export function defaultActionMessages(list: FileList, t: Translate = translate): (key: ActionMessageKey) => string {
  if (list === 'search' || list === 'contentSearch') return (key) => t(`${list}.${key}`)
  return (key) => ENGLISH_ACTION_MESSAGES[key]
}
