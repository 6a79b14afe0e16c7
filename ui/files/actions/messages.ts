// Texts of the file actions. The file-name and content views show those of their own catalogue groups; the
// launchers, and the messages those groups do not hold, take them from the group `fileActions`.
import { isMessageKey, translate, type MessageKey, type MessageSchema, type Translate } from '@/frame/i18n'
import type { FileList } from '../menu/entries'

export type ActionMessageKey = keyof MessageSchema['fileActions']

/** The catalogue key of an action message in a list. */
export function actionMessageKey(list: FileList, key: ActionMessageKey): MessageKey {
  const own = `${list}.${key}`
  return (list === 'search' || list === 'contentSearch') && isMessageKey(own) ? own : `fileActions.${key}`
}

/** The catalogue lookup of a list's action messages. */
export function defaultActionMessages(list: FileList, t: Translate = translate): (key: ActionMessageKey) => string {
  return (key) => t(actionMessageKey(list, key))
}
