// Key handling of the launcher panel on the result views' machinery: its own order against the shortcut group
// "launcherPanel", the shared actions on the selected item, and its own navigation, group steps and Escape.
import {
  escapeKey,
  handleKeyInOrder,
  KEYBOARD_MENU,
  selectionKeys,
  type ListKeyDeps,
  type ResultKeyEvent,
} from '@/search/resultView/resultKeys'
import type { LauncherItem } from './board'

export interface PanelKeyDeps extends ListKeyDeps<LauncherItem> {
  /** Moves the selection one item back or on, wrapping. */
  navigate: (delta: -1 | 1) => void
  stepGroup: (delta: -1 | 1) => void
  /** Whether the search field has the focus and holds text. */
  searchFocusedWithText: () => boolean
  clearSearchText: () => void
  /** Search text cleared, filter back to All Groups, no selection. */
  resetFilters: () => void
}

/** The panel's order: the keyboard menu takes every key first, Escape included; Escape itself comes last. */
export const LAUNCHER_PANEL_KEY_ORDER = [
  KEYBOARD_MENU,
  'navigateUp',
  'navigateDown',
  'openMenu',
  'closeMenu',
  'openItem',
  'preview',
  'copy',
  'cut',
  'locateFile',
  'prevGroup',
  'nextGroup',
  'escape',
] as const

/** Handles one key press of the window; gives whether an action acted (its default is then prevented). */
export function handlePanelKey(event: ResultKeyEvent, d: PanelKeyDeps): boolean {
  const navigate = (delta: -1 | 1) => () => d.hasEntries() && (d.navigate(delta), true)
  const stepGroup = (delta: -1 | 1) => () => (d.stepGroup(delta), true)
  return handleKeyInOrder(event, d, LAUNCHER_PANEL_KEY_ORDER, {
    ...selectionKeys(event, d),
    navigateUp: navigate(-1),
    navigateDown: navigate(1),
    prevGroup: stepGroup(-1),
    nextGroup: stepGroup(1),
    escape: escapeKey(event, d, () => (d.searchFocusedWithText() ? d.clearSearchText() : d.resetFilters())),
  })
}
