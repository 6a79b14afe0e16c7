// The default key bindings of every view group. Views look actions up by name; the user's overrides
// (see registry.ts) are laid over these.
import type { MessageKey } from '@/frame/i18n'

export const SHORTCUT_GROUPS = ['global', 'search', 'contentSearch', 'quickLauncher', 'launcherPanel'] as const
export type ShortcutGroup = (typeof SHORTCUT_GROUPS)[number]

export type ShortcutAction =
  | 'escape'
  | 'focusSearch'
  | 'openItem'
  | 'prevPage'
  | 'nextPage'
  | 'navigateUp'
  | 'navigateDown'
  | 'openMenu'
  | 'closeMenu'
  | 'toggleAdvanced'
  | 'preview'
  | 'locateFile'
  | 'copy'
  | 'cut'
  | 'pageUp'
  | 'pageDown'
  | 'togglePlugin1'
  | 'togglePlugin2'
  | 'togglePlugin3'
  | 'cycleKind'
  | 'prevGroup'
  | 'nextGroup'

/**
 * One key binding. `key` is a lower-case letter, a digit, one of ` - = [ ] \ ; ' , . /, a blank for
 * Space, or a key name such as "Enter". `modifiers` are drawn from "ctrl", "alt", "shift", "meta"
 * (on a Mac "ctrl" is the Command key and "meta" the Control key). `description` is a catalogue key
 * and exists on defaults only.
 */
export interface ShortcutBinding {
  key: string
  modifiers: string[]
  description?: MessageKey
}

/** A binding of the default table, which always names its description. */
export interface DefaultShortcutBinding extends ShortcutBinding {
  description: MessageKey
}

interface DefaultRow {
  action: ShortcutAction
  key: string
  modifiers: string[]
  groups: readonly ShortcutGroup[]
}

const VIEWS3 = ['search', 'contentSearch', 'quickLauncher'] as const
const VIEWS4 = ['search', 'contentSearch', 'quickLauncher', 'launcherPanel'] as const
const NAME_VIEWS = ['search', 'quickLauncher'] as const

const ROWS: DefaultRow[] = [
  { action: 'escape', key: 'Escape', modifiers: [], groups: ['global'] },
  { action: 'focusSearch', key: '/', modifiers: ['alt'], groups: VIEWS3 },
  { action: 'openItem', key: 'Enter', modifiers: [], groups: VIEWS4 },
  { action: 'prevPage', key: 'ArrowLeft', modifiers: ['ctrl'], groups: VIEWS3 },
  { action: 'nextPage', key: 'ArrowRight', modifiers: ['ctrl'], groups: VIEWS3 },
  { action: 'navigateUp', key: 'ArrowUp', modifiers: [], groups: VIEWS4 },
  { action: 'navigateDown', key: 'ArrowDown', modifiers: [], groups: VIEWS4 },
  { action: 'openMenu', key: 'ArrowRight', modifiers: [], groups: VIEWS4 },
  { action: 'closeMenu', key: 'ArrowLeft', modifiers: [], groups: VIEWS4 },
  { action: 'toggleAdvanced', key: '`', modifiers: ['ctrl'], groups: ['search', 'contentSearch'] },
  { action: 'preview', key: ' ', modifiers: [], groups: VIEWS4 },
  { action: 'locateFile', key: 'Enter', modifiers: ['ctrl'], groups: VIEWS4 },
  { action: 'copy', key: 'c', modifiers: ['ctrl'], groups: VIEWS4 },
  { action: 'cut', key: 'x', modifiers: ['ctrl'], groups: VIEWS4 },
  { action: 'pageUp', key: 'PageUp', modifiers: ['alt'], groups: VIEWS3 },
  { action: 'pageDown', key: 'PageDown', modifiers: ['alt'], groups: VIEWS3 },
  { action: 'togglePlugin1', key: '1', modifiers: ['alt'], groups: NAME_VIEWS },
  { action: 'togglePlugin2', key: '2', modifiers: ['alt'], groups: NAME_VIEWS },
  { action: 'togglePlugin3', key: '3', modifiers: ['alt'], groups: NAME_VIEWS },
  { action: 'cycleKind', key: '4', modifiers: ['alt'], groups: NAME_VIEWS },
  { action: 'prevGroup', key: '1', modifiers: ['alt'], groups: ['launcherPanel'] },
  { action: 'nextGroup', key: '2', modifiers: ['alt'], groups: ['launcherPanel'] },
]

/** One group's default bindings by action. */
type DefaultBindings = Readonly<Record<string, Readonly<DefaultShortcutBinding>>>

/** The default bindings by group, each group's actions in table order. */
export const DEFAULT_SHORTCUTS: Readonly<Record<ShortcutGroup, DefaultBindings>> = Object.fromEntries(
  SHORTCUT_GROUPS.map((group) => [
    group,
    Object.fromEntries(
      ROWS.filter((row) => row.groups.includes(group)).map((row) => [
        row.action,
        Object.freeze({ key: row.key, modifiers: [...row.modifiers], description: `shortcut.${row.action}` }),
      ]),
    ),
  ]),
) as Record<ShortcutGroup, Record<string, DefaultShortcutBinding>>

/** The identity text of an action, as in search.copy. */
export function shortcutId(group: string, action: string): string {
  return `${group}.${action}`
}
