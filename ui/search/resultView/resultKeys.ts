// Key handling of every list of files with a row menu and a preview (the result views, the launcher panel):
// a view's key order is a list of steps, each an action tried against its shortcut group or the keyboard row
// menu taking every key while it is open; the first action that acts wins. The actions on the selected entry
// are the same everywhere; a view adds its own as action/handler pairs.
import type { ActionTarget, KeyPress, RowBox, ShortcutAction, UseRowContextMenuReturn } from '@/files'
import { targetIsFolder } from '@/files/targets'
import type { ResultRow } from './rows'

export type ResultKeyEvent = KeyPress & Pick<KeyboardEvent, 'preventDefault' | 'stopPropagation' | 'target'>

/** A view's own action: gives whether it acted (a key that did not act goes on to the next action). */
export type ResultKeyHandler = () => boolean

/** The step of a key order at which a row menu opened by keyboard takes every key (its own keys, Escape too). */
export const KEYBOARD_MENU = 'keyboardMenu'
export type KeyStep = string

/** What the keys need of a list of entries with a row menu and a preview. */
export interface ListKeyDeps<T> {
  matchShortcut: (event: KeyPress, action: string) => boolean
  menu: Pick<
    UseRowContextMenuReturn,
    'contextMenuVisible' | 'keyboardMenuMode' | 'handleMenuKey' | 'showKeyboardContextMenu' | 'close'
  >
  previewOpen: () => boolean
  closePreview: () => void
  /** The selected entry, if it is on screen. */
  selected: () => T | null
  /** The on-screen box of the selected entry, for placing the keyboard menu. */
  selectedBox: () => RowBox | null
  /** Whether the list shows anything. */
  hasEntries: () => boolean
  open: (entry: T) => void
  preview: (entry: T) => void
  locate: (entry: T) => void
  copy: (entry: T) => void
  cut: (entry: T) => void
}

/** True when the keyboard focus is where the user types: a text field, a text area, a choice list or editable text. */
export function isTypingTarget(target: EventTarget | null): boolean {
  const el = target as (HTMLElement & { isContentEditable?: boolean }) | null
  if (!el || typeof el.tagName !== 'string') return false
  const tag = el.tagName.toUpperCase()
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable === true
}

type SelectionAction = 'openItem' | 'openMenu' | 'closeMenu' | 'preview' | 'locateFile' | 'copy' | 'cut'

/** The actions on the selected entry (previewing files only, and not while the user types), and the keyboard menu. */
export function selectionKeys<T extends ActionTarget>(
  event: ResultKeyEvent,
  d: ListKeyDeps<T>,
): Record<SelectionAction, ResultKeyHandler> {
  const entry = d.selected()
  const onEntry = (act: (entry: T) => void) => () => {
    if (entry === null) return false
    act(entry)
    return true
  }
  return {
    openItem: onEntry(d.open),
    openMenu: () => {
      if (d.previewOpen() || !d.hasEntries() || entry === null) return false
      d.menu.showKeyboardContextMenu(entry, d.selectedBox())
      return true
    },
    closeMenu: () => {
      if (d.previewOpen() || !d.menu.contextMenuVisible.value) return false
      d.menu.close()
      return true
    },
    preview: () =>
      !isTypingTarget(event.target) && entry !== null && !targetIsFolder(entry) && (d.preview(entry), true),
    locateFile: onEntry(d.locate),
    copy: onEntry(d.copy),
    cut: onEntry(d.cut),
  }
}

/** Escape: the event goes no further; it closes the preview, else the row menu, else does the view's own step. */
export function escapeKey(
  event: ResultKeyEvent,
  d: Pick<ListKeyDeps<unknown>, 'previewOpen' | 'closePreview' | 'menu'>,
  otherwise: () => void,
): ResultKeyHandler {
  return () => {
    event.stopPropagation()
    if (d.previewOpen()) d.closePreview()
    else if (d.menu.contextMenuVisible.value) d.menu.close()
    else otherwise()
    return true
  }
}

/** Handles one key press through the steps of `order`; gives whether one acted (its default is then prevented). */
export function handleKeyInOrder(
  event: ResultKeyEvent,
  d: Pick<ListKeyDeps<unknown>, 'matchShortcut' | 'menu'>,
  order: readonly KeyStep[],
  handlers: Readonly<Record<string, ResultKeyHandler>>,
): boolean {
  for (const step of order) {
    if (step === KEYBOARD_MENU) {
      if (!d.menu.contextMenuVisible.value || !d.menu.keyboardMenuMode.value) continue
      d.menu.handleMenuKey(event)
      return true
    }
    if (d.matchShortcut(event, step) && handlers[step]?.()) {
      event.preventDefault()
      return true
    }
  }
  return false
}

export interface ResultKeyDeps<Row extends ResultRow = ResultRow> extends ListKeyDeps<Row> {
  reset: () => void
  focusSearch: () => void
  /** `navigateUp` / `navigateDown`; gives whether it acted. */
  navigate: (direction: 'up' | 'down') => boolean
  /** One page back or on; gives whether it moved. */
  stepPage: (delta: -1 | 1) => boolean
  toggleAdvanced?: () => void
}

/** The actions every result view handles the same way, in the file-name view's order. */
export const GENERIC_ACTIONS = [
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

/** What each generic action does. */
function genericHandlers(event: ResultKeyEvent, d: ResultKeyDeps): Record<GenericAction, ResultKeyHandler> {
  return {
    ...selectionKeys(event, d),
    focusSearch: () => {
      d.menu.close()
      d.focusSearch()
      return true
    },
    prevPage: () => (d.menu.close(), d.stepPage(-1)),
    nextPage: () => (d.menu.close(), d.stepPage(1)),
    navigateUp: () => d.navigate('up'),
    navigateDown: () => d.navigate('down'),
    toggleAdvanced: () => {
      d.toggleAdvanced?.()
      return d.toggleAdvanced !== undefined
    },
    pageUp: () => d.stepPage(-1),
    pageDown: () => d.stepPage(1),
  }
}

/**
 * Handles one key press of a result view's window: escape (preview, then row menu, then reset), then the
 * keyboard menu's own keys, then the actions of `order`, generic ones here and the view's own from `own`. Gives
 * whether an action acted; its default is then prevented.
 */
export function handleResultKey<Row extends ResultRow>(
  event: ResultKeyEvent,
  deps: ResultKeyDeps<Row>,
  order: readonly string[],
  own: Readonly<Record<string, ResultKeyHandler>> = {},
): boolean {
  const d = deps as unknown as ResultKeyDeps
  const handlers = { ...own, ...genericHandlers(event, d), escape: escapeKey(event, d, d.reset) }
  return handleKeyInOrder(event, d, ['escape', KEYBOARD_MENU, ...order], handlers)
}
