// The texts a list of files shows for its row menu and its actions. The file-name and content views show those of
// their own catalogue groups; the launchers, and the texts those groups do not hold, take them from the shared
// group: `menu` for the row menu's labels, `fileActions` for the actions' messages.
import { isMessageKey, type MessageKey, type MessageSchema } from '@/frame/i18n'
import type { FileList, MenuLabel } from './menu/entries'

export type ActionMessageKey = keyof MessageSchema['fileActions']

/** A shared group's keys by their ending, so that each key stands written once and the types check it. */
type GroupKeys<G extends 'menu' | 'fileActions'> = { readonly [K in keyof MessageSchema[G] & string]: `${G}.${K}` }

export const MENU_LABEL_KEYS: GroupKeys<'menu'> = {
  open: 'menu.open',
  openAsAdmin: 'menu.openAsAdmin',
  showInFolder: 'menu.showInFolder',
  enterFolder: 'menu.enterFolder',
  enterParentFolder: 'menu.enterParentFolder',
  preview: 'menu.preview',
  download: 'menu.download',
  copyMetaData: 'menu.copyMetaData',
  copyPath: 'menu.copyPath',
  setPath: 'menu.setPath',
  remove: 'menu.remove',
  copy: 'menu.copy',
  cut: 'menu.cut',
}

export const ACTION_MESSAGE_KEYS: GroupKeys<'fileActions'> = {
  running: 'fileActions.running',
  runningAsAdmin: 'fileActions.runningAsAdmin',
  adminOpenUnixWarning: 'fileActions.adminOpenUnixWarning',
  runFailed: 'fileActions.runFailed',
  runAsAdminFailed: 'fileActions.runAsAdminFailed',
  locateRequestSent: 'fileActions.locateRequestSent',
  locateFailed: 'fileActions.locateFailed',
  downloadFailed: 'fileActions.downloadFailed',
  metaDataCopied: 'fileActions.metaDataCopied',
  metaDataCopyFailed: 'fileActions.metaDataCopyFailed',
  pathCopied: 'fileActions.pathCopied',
  pleaseSetFullPath: 'fileActions.pleaseSetFullPath',
  pathMissing: 'fileActions.pathMissing',
}

/** The catalogue key of a text of `list`: its own group's, else the shared group's (`shared`). */
function listTextKey<N extends string>(list: FileList, name: N, shared: Readonly<Record<N, MessageKey>>): MessageKey {
  const own = `${list}.${name}`
  return (list === 'search' || list === 'contentSearch') && isMessageKey(own) ? own : shared[name]
}

/** The catalogue key of a row-menu label in a list. */
export function menuLabelKey(list: FileList, label: MenuLabel): MessageKey {
  return listTextKey(list, label, MENU_LABEL_KEYS)
}

/** The catalogue key of an action message in a list. */
export function actionMessageKey(list: FileList, key: ActionMessageKey): MessageKey {
  return listTextKey(list, key, ACTION_MESSAGE_KEYS)
}
