// Key handling of the result views. Escape and the keyboard row menu's own keys come first in every view; the
// other actions are tested in the view's own order, against its shortcut group. Generic actions are handled
// here; a view adds its own (plugins, kinds) as action/handler pairs.
import type { KeyPress, RowBox, ShortcutAction, UseRowContextMenuReturn } from '@/files'
import type { ResultRow } from './rows'

export type ResultKeyEvent = KeyPress & Pick<KeyboardEvent, 'preventDefault' | 'stopPropagation' | 'target'>

export interface ResultKeyDeps<Row extends ResultRow = ResultRow> {
  matchShortcut: (event: KeyPress, action: string) => boolean
  menu: Pick<UseRowContextMenuReturn, 'contextMenuVisible' | 'keyboardMenuMode' | 'handleMenuKey' | 'showKeyboardContextMenu' | 'close'>
  previewOpen: () => boolean
  closePreview: () => void
  reset: () => void
  selectedRow: () => Row | null
  /** The on-screen box of the selected row, for placing the keyboard menu. */
  selectedRowBox: () => RowBox | null
  total: () => number
  open: (row: Row) => void
  preview: (row: Row) => void
  locate: (row: Row) => void
  copy: (row: Row) => void
  cut: (row: Row) => void
  focusSearch: () => void
  /** `navigateUp` / `navigateDown`; gives whether it acted. */
  navigate: (direction: 'up' | 'down') => boolean
  /** One page back or on; gives whether it moved. */
  stepPage: (delta: -1 | 1) => boolean
  toggleAdvanced?: () => void
}

/** A view's own action: gives whether it acted. */
export type ResultKeyHandler = () => boolean

/** True when the keyboard focus is where the user types: a text field, a text area, a choice list or editable text. */
export function isTypingTarget(target: EventTarget | null): boolean {
  const el = target as (HTMLElement & { isContentEditable?: boolean }) | null
  if (!el || typeof el.tagName !== 'string') return false
  const tag = el.tagName.toUpperCase()
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable === true
}

/** The actions every result view handles the same way, in the file-name view's order. */
const GENERIC_ACTIONS = [
  'openItem',
  'focusSearch',
  'prevPage',
  'nextPage',
  'navigateUp',
  'navigateDown',
  'openMenu',
  'closeMenu',
  'toggleAdvanced',
  'preview',
  'locateFile',
  'copy',
  'cut',
  'pageUp',
  'pageDown',
] as const satisfies readonly ShortcutAction[]
type GenericAction = (typeof GENERIC_ACTIONS)[number]
const isGeneric = (action: string): action is GenericAction => (GENERIC_ACTIONS as readonly string[]).includes(action)

/** What each generic action does; it gives whether it acted (a key that did not act goes on to the next action). */
function genericHandler(action: GenericAction, event: ResultKeyEvent, d: ResultKeyDeps): boolean {
  const row = d.selectedRow()
  switch (action) {
    case 'openItem':
      if (row) d.open(row)
      return row !== null
    case 'focusSearch':
      d.menu.close()
      d.focusSearch()
      return true
    case 'prevPage':
    case 'nextPage':
      d.menu.close()
      return d.stepPage(action === 'prevPage' ? -1 : 1)
    case 'navigateUp':
    case 'navigateDown':
      return d.navigate(action === 'navigateUp' ? 'up' : 'down')
    case 'openMenu':
      if (d.previewOpen() || d.total() <= 0 || !row) return false
      d.menu.showKeyboardContextMenu(row, d.selectedRowBox())
      return true
    case 'closeMenu':
      if (d.previewOpen() || !d.menu.contextMenuVisible.value) return false
      d.menu.close()
      return true
    case 'toggleAdvanced':
      d.toggleAdvanced?.()
      return d.toggleAdvanced !== undefined
    case 'preview':
      if (isTypingTarget(event.target) || !row || row.folder) return false
      d.preview(row)
      return true
    case 'locateFile':
    case 'copy':
    case 'cut':
      if (!row) return false
      ;({ locateFile: d.locate, copy: d.copy, cut: d.cut })[action](row)
      return true
    case 'pageUp':
    case 'pageDown':
      return d.stepPage(action === 'pageUp' ? -1 : 1)
  }
}

/** The file-name view's order: the generic actions, then its plugin and kind keys. */
export const FILE_SEARCH_KEY_ORDER: readonly ShortcutAction[] = [
  ...GENERIC_ACTIONS,
  'togglePlugin1',
  'togglePlugin2',
  'togglePlugin3',
  'cycleKind',
]

/** The content view's order; it has no plugin or kind keys. */
export const CONTENT_SEARCH_KEY_ORDER: readonly ShortcutAction[] = [
  'focusSearch',
  'prevPage',
  'nextPage',
  'openItem',
  'navigateUp',
  'navigateDown',
  'openMenu',
  'closeMenu',
  'copy',
  'cut',
  'toggleAdvanced',
  'preview',
  'locateFile',
  'pageUp',
  'pageDown',
]

/** The quick launcher's order: the file-name view's without the advanced section, paging before copying. */
export const QUICK_LAUNCHER_KEY_ORDER: readonly ShortcutAction[] = [
  'openItem',
  'focusSearch',
  'prevPage',
  'nextPage',
  'navigateUp',
  'navigateDown',
  'openMenu',
  'closeMenu',
  'preview',
  'locateFile',
  'pageUp',
  'pageDown',
  'copy',
  'cut',
  'togglePlugin1',
  'togglePlugin2',
  'togglePlugin3',
  'cycleKind',
]

/**
 * Handles one key press of the window: escape (preview, then row menu, then reset), then the keyboard menu's
 * own keys, then the actions of `order`, generic ones here and the view's own from `own`. Gives whether an
 * action acted; its default is then prevented.
 */
export function handleResultKey<Row extends ResultRow>(
  event: ResultKeyEvent,
  deps: ResultKeyDeps<Row>,
  order: readonly string[],
  own: Readonly<Record<string, ResultKeyHandler>> = {},
): boolean {
  const d = deps as unknown as ResultKeyDeps
  if (d.matchShortcut(event, 'escape')) {
    event.stopPropagation()
    if (d.previewOpen()) d.closePreview()
    else if (d.menu.contextMenuVisible.value) d.menu.close()
    else d.reset()
    event.preventDefault()
    return true
  }
  if (d.menu.contextMenuVisible.value && d.menu.keyboardMenuMode.value) {
    d.menu.handleMenuKey(event)
    return true
  }
  for (const action of order) {
    if (!d.matchShortcut(event, action)) continue
    const acted = isGeneric(action) ? genericHandler(action, event, d) : (own[action]?.() ?? false)
    if (acted) {
      event.preventDefault()
      return true
    }
  }
  return false
}
