// Key handling of the launcher panel, tested in its own order against the shortcut group "launcherPanel".
import type { KeyPress, RowBox, UseRowContextMenuReturn } from '@/files'
import { isTypingTarget, type ResultKeyEvent } from '@/search/resultView/resultKeys'
import type { LauncherItem } from './board'

export interface PanelKeyDeps {
  matchShortcut: (event: KeyPress, action: string) => boolean
  menu: Pick<UseRowContextMenuReturn, 'contextMenuVisible' | 'keyboardMenuMode' | 'handleMenuKey' | 'showKeyboardContextMenu' | 'close'>
  previewOpen: () => boolean
  closePreview: () => void
  /** The number of items shown. */
  shownCount: () => number
  selectedItem: () => LauncherItem | null
  selectedTileBox: () => RowBox | null
  /** Moves the selection one item back or on, wrapping. */
  navigate: (delta: -1 | 1) => void
  open: (item: LauncherItem) => void
  preview: (item: LauncherItem) => void
  copy: (item: LauncherItem) => void
  cut: (item: LauncherItem) => void
  locate: (item: LauncherItem) => void
  stepGroup: (delta: -1 | 1) => void
  /** Whether the search field has the focus and holds text. */
  searchFocusedWithText: () => boolean
  clearSearchText: () => void
  /** Search text cleared, filter back to All Groups, no selection. */
  resetFilters: () => void
}

/** Handles one key press of the window; gives whether an action acted (its default is then prevented). */
export function handlePanelKey(event: ResultKeyEvent, d: PanelKeyDeps): boolean {
  if (d.menu.contextMenuVisible.value && d.menu.keyboardMenuMode.value) {
    d.menu.handleMenuKey(event)
    return true
  }
  const item = d.selectedItem()
  const actions: Array<[string, () => boolean]> = [
    ['navigateUp', () => d.shownCount() > 0 && (d.navigate(-1), true)],
    ['navigateDown', () => d.shownCount() > 0 && (d.navigate(1), true)],
    [
      'openMenu',
      () => {
        if (d.previewOpen() || d.shownCount() === 0 || !item) return false
        d.menu.showKeyboardContextMenu(item, d.selectedTileBox())
        return true
      },
    ],
    ['closeMenu', () => !d.previewOpen() && d.menu.contextMenuVisible.value && (d.menu.close(), true)],
    ['openItem', () => item !== null && (d.open(item), true)],
    ['preview', () => !isTypingTarget(event.target) && item !== null && !item.isFolder && (d.preview(item), true)],
    ['copy', () => item !== null && (d.copy(item), true)],
    ['cut', () => item !== null && (d.cut(item), true)],
    ['locateFile', () => item !== null && (d.locate(item), true)],
    ['prevGroup', () => (d.stepGroup(-1), true)],
    ['nextGroup', () => (d.stepGroup(1), true)],
    [
      'escape',
      () => {
        event.stopPropagation()
        if (d.previewOpen()) d.closePreview()
        else if (d.menu.contextMenuVisible.value) d.menu.close()
        else if (d.searchFocusedWithText()) d.clearSearchText()
        else d.resetFilters()
        return true
      },
    ],
  ]
  for (const [action, act] of actions) {
    if (d.matchShortcut(event, action) && act()) {
      event.preventDefault()
      return true
    }
  }
  return false
}
