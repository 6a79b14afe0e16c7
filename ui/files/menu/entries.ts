// Which entries the row menu shows for a target in each list of files, and the keyboard entry list.
import { isLauncherItem, offersAdmin, targetIsFolder, type ActionTarget } from '../targets'

/** The four lists that offer the row menu. */
export type FileList = 'search' | 'contentSearch' | 'quickLauncher' | 'launcherPanel'

export type MenuEntryId =
  | 'open'
  | 'openAsAdmin'
  | 'showInFolder'
  | 'enterFolder'
  | 'preview'
  | 'download'
  | 'copyMetaData'
  | 'copyPath'
  | 'setPath'
  | 'remove'
  | 'copy'
  | 'cut'
  | 'forget'

/** The label's key ending: the entry id, except "enterParentFolder" for the folder entry of a file. */
export type MenuLabel = MenuEntryId | 'enterParentFolder'

export interface MenuEntry {
  id: MenuEntryId
  label: MenuLabel
  /** Shown greyed; a mouse click still runs it (the action then warns), Enter in keyboard mode does not. */
  disabled: boolean
}

export interface MenuContext {
  /** The launcher panel's edit mode, which adds "Set Path" and "Remove". */
  editMode?: boolean
  /** Whether the launcher remembers the target as opened, which adds "Forget". */
  remembered?: (target: ActionTarget) => boolean
}

type Rule = (target: ActionTarget, context: MenuContext) => boolean

const always: Rule = () => true
const never: Rule = () => false
const files: Rule = (t) => !targetIsFolder(t)
const adminTargets: Rule = (t) => offersAdmin(t)

// Entries in the order shown, and when each list shows them.
const TABLE: Array<[MenuEntryId, Record<FileList, Rule>]> = [
  ['open', { search: always, contentSearch: files, quickLauncher: always, launcherPanel: files }],
  [
    'openAsAdmin',
    { search: adminTargets, contentSearch: adminTargets, quickLauncher: adminTargets, launcherPanel: adminTargets },
  ],
  ['showInFolder', { search: always, contentSearch: always, quickLauncher: always, launcherPanel: always }],
  ['enterFolder', { search: always, contentSearch: never, quickLauncher: always, launcherPanel: never }],
  ['preview', { search: files, contentSearch: files, quickLauncher: files, launcherPanel: files }],
  ['download', { search: files, contentSearch: always, quickLauncher: files, launcherPanel: never }],
  ['copyMetaData', { search: always, contentSearch: always, quickLauncher: always, launcherPanel: never }],
  ['copyPath', { search: never, contentSearch: never, quickLauncher: never, launcherPanel: always }],
  [
    'setPath',
    {
      search: never,
      contentSearch: never,
      quickLauncher: never,
      launcherPanel: (t, c) => Boolean(c.editMode) && isLauncherItem(t) && t.needsPath,
    },
  ],
  [
    'remove',
    { search: never, contentSearch: never, quickLauncher: never, launcherPanel: (_t, c) => Boolean(c.editMode) },
  ],
  ['copy', { search: always, contentSearch: always, quickLauncher: always, launcherPanel: always }],
  ['cut', { search: always, contentSearch: always, quickLauncher: always, launcherPanel: always }],
  [
    'forget',
    {
      search: never,
      contentSearch: never,
      quickLauncher: (t, c) => c.remembered?.(t) ?? false,
      launcherPanel: never,
    },
  ],
]

const GREYED_WITHOUT_PATH: ReadonlySet<MenuEntryId> = new Set(['open', 'openAsAdmin', 'showInFolder'])

/** The entries shown for a target, in order. */
export function menuEntries(list: FileList, target: ActionTarget, context: MenuContext = {}): MenuEntry[] {
  const entries: MenuEntry[] = []
  for (const [id, rules] of TABLE) {
    if (!rules[list](target, context)) continue
    const label = id === 'enterFolder' && !targetIsFolder(target) ? 'enterParentFolder' : id
    const disabled = GREYED_WITHOUT_PATH.has(id) && isLauncherItem(target) && target.needsPath
    entries.push({ id, label, disabled })
  }
  return entries
}

/** The entries the keyboard walks: those shown, without "Open as Admin" on any folder (app bundles too). */
export function keyboardMenuEntries(list: FileList, target: ActionTarget, context: MenuContext = {}): MenuEntry[] {
  const folder = targetIsFolder(target)
  return menuEntries(list, target, context).filter((entry) => !(folder && entry.id === 'openAsAdmin'))
}
