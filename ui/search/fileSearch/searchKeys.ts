// The file-name view's key handling: the shortcut group "search", tested in a fixed order.
import type { KeyPress, RowBox, UseRowContextMenuReturn } from '@/files'
import type { ContentPlugin } from '../options/searchOptions'
import type { ResultRow } from './rows'

export type SearchKeyEvent = KeyPress & Pick<KeyboardEvent, 'preventDefault' | 'stopPropagation' | 'target'>

export interface SearchKeyHandlerDeps {
  matchShortcut: (event: KeyPress, action: string) => boolean
  menu: Pick<UseRowContextMenuReturn, 'contextMenuVisible' | 'keyboardMenuMode' | 'handleMenuKey' | 'showKeyboardContextMenu' | 'close'>
  previewOpen: () => boolean
  closePreview: () => void
  reset: () => void
  selectedRow: () => ResultRow | null
  /** The on-screen box of the selected row, for placing the keyboard menu. */
  selectedRowBox: () => RowBox | null
  total: () => number
  open: (row: ResultRow) => void
  preview: (row: ResultRow) => void
  locate: (row: ResultRow) => void
  copy: (row: ResultRow) => void
  cut: (row: ResultRow) => void
  focusSearch: () => void
  /** `navigateUp` / `navigateDown`; gives whether it acted. */
  navigate: (direction: 'up' | 'down') => boolean
  /** One page back or on; gives whether it moved. */
  stepPage: (delta: -1 | 1) => boolean
  toggleAdvanced: () => void
  togglePlugin: (plugin: ContentPlugin) => void
  cycleKind: () => void
}

/** True when the keyboard focus is where the user types: a text field, a text area, a choice list or editable text. */
export function isTypingTarget(target: EventTarget | null): boolean {
  const el = target as (HTMLElement & { isContentEditable?: boolean }) | null
  if (!el || typeof el.tagName !== 'string') return false
  const tag = el.tagName.toUpperCase()
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable === true
}

const PLUGIN_ACTIONS: [string, ContentPlugin][] = [
  ['togglePlugin1', ''],
  ['togglePlugin2', 'pinyin'],
  ['togglePlugin3', 'pinyin_first_letter'],
]

/** Handles one key press of the window; gives whether an action acted (its default is then prevented). */
export function handleSearchKey(event: SearchKeyEvent, d: SearchKeyHandlerDeps): boolean {
  const match = (action: string) => d.matchShortcut(event, action)
  const acted = () => {
    event.preventDefault()
    return true
  }

  if (match('escape')) {
    event.stopPropagation()
    if (d.previewOpen()) d.closePreview()
    else if (d.menu.contextMenuVisible.value) d.menu.close()
    else d.reset()
    return acted()
  }
  if (d.menu.contextMenuVisible.value && d.menu.keyboardMenuMode.value) {
    d.menu.handleMenuKey(event)
    return true
  }
  const row = d.selectedRow()
  if (match('openItem') && row) {
    d.open(row)
    return acted()
  }
  if (match('focusSearch')) {
    d.menu.close()
    d.focusSearch()
    return acted()
  }
  if (match('prevPage') || match('nextPage')) {
    d.menu.close()
    if (d.stepPage(match('prevPage') ? -1 : 1)) return acted()
  }
  for (const [action, direction] of [['navigateUp', 'up'], ['navigateDown', 'down']] as const) {
    if (match(action) && d.navigate(direction)) return acted()
  }
  if (match('openMenu') && !d.previewOpen() && d.total() > 0 && row) {
    d.menu.showKeyboardContextMenu(row, d.selectedRowBox())
    return acted()
  }
  if (match('closeMenu') && !d.previewOpen() && d.menu.contextMenuVisible.value) {
    d.menu.close()
    return acted()
  }
  if (match('toggleAdvanced')) {
    d.toggleAdvanced()
    return acted()
  }
  if (match('preview') && !isTypingTarget(event.target) && row && !row.folder) {
    d.preview(row)
    return acted()
  }
  if (row) {
    if (match('locateFile')) {
      d.locate(row)
      return acted()
    }
    if (match('copy')) {
      d.copy(row)
      return acted()
    }
    if (match('cut')) {
      d.cut(row)
      return acted()
    }
  }
  if ((match('pageUp') || match('pageDown')) && d.stepPage(match('pageUp') ? -1 : 1)) return acted()
  for (const [action, plugin] of PLUGIN_ACTIONS) {
    if (match(action)) {
      d.togglePlugin(plugin)
      return acted()
    }
  }
  if (match('cycleKind')) {
    d.cycleKind()
    return acted()
  }
  return false
}
