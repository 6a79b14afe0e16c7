// Labels of the row menu's entries: the file-name and content views show those of their own catalogue
// groups; the launchers, and the labels those groups do not hold, take them from the group `menu`.
import { isMessageKey, type MessageKey, type Translate } from '@/frame/i18n'
import type { FileList, MenuEntry } from './entries'

/** The catalogue key of an entry's label in a list. */
export function menuLabelKey(list: FileList, entry: MenuEntry): MessageKey {
  const own = `${list}.${entry.label}`
  return (list === 'search' || list === 'contentSearch') && isMessageKey(own) ? own : `menu.${entry.label}`
}

export function defaultMenuLabel(list: FileList, entry: MenuEntry, t: Translate): string {
  return t(menuLabelKey(list, entry))
}
