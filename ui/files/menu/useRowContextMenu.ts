// The row menu's state and its keyboard mode. The view owns one per list; RowContextMenu.vue draws it.
import { computed, shallowRef, type ComputedRef, type Ref, type ShallowRef } from 'vue'
import type { ActionTarget } from '../targets'
import {
  keyboardMenuEntries,
  menuEntries,
  type FileList,
  type MenuContext,
  type MenuEntry,
  type MenuEntryId,
} from './entries'

export interface MenuPosition {
  x: number
  y: number
}

/** The box of the row (or tile) a keyboard-opened menu is placed at; none when it is not on screen. */
export interface RowBox {
  top: number
  right: number
  height: number
}

export interface UseRowContextMenuOptions {
  list: FileList
  /** Extra state the entry table reads (the launcher panel's edit mode). */
  context?: () => MenuContext
  /** Runs a chosen entry on the menu's target (usually `useFileActions().runMenuEntry`). */
  onSelect: (entry: MenuEntryId, target: ActionTarget) => void
}

export interface UseRowContextMenuReturn {
  readonly list: FileList
  contextMenuVisible: Ref<boolean>
  contextMenuPosition: Ref<MenuPosition>
  contextMenuRow: ShallowRef<ActionTarget | null>
  keyboardMenuMode: Ref<boolean>
  selectedMenuIndex: Ref<number>
  /** Entries shown for the current target. */
  entries: ComputedRef<MenuEntry[]>
  /** Entries the keyboard walks; `selectedMenuIndex` points into this list. */
  keyboardEntries: ComputedRef<MenuEntry[]>
  /** The id of the highlighted entry, or none. */
  highlighted: ComputedRef<MenuEntryId | null>
  /** Right click on a row: suppresses the platform menu and opens at the pointer. */
  openWithMouse(event: Pick<MouseEvent, 'clientX' | 'clientY' | 'preventDefault'>, target: ActionTarget): void
  /** The `openMenu` shortcut: opens at the row with the first entry highlighted. */
  showKeyboardContextMenu(target: ActionTarget, box: RowBox | null): void
  close(): void
  /** A click on an entry. */
  select(entry: MenuEntryId): void
  /**
   * Key handling while the menu is open in keyboard mode; true means the view must test no shortcut
   * for this key. ArrowUp/ArrowDown move the highlight (wrapping), Enter runs it unless greyed and
   * closes, ArrowLeft (and Escape in the launcher panel) closes; other keys are ignored.
   */
  handleMenuKey(event: Pick<KeyboardEvent, 'key' | 'preventDefault'>): boolean
}

export function useRowContextMenu(options: UseRowContextMenuOptions): UseRowContextMenuReturn {
  const contextMenuVisible = shallowRef(false)
  const contextMenuPosition = shallowRef<MenuPosition>({ x: 0, y: 0 })
  const contextMenuRow = shallowRef<ActionTarget | null>(null)
  const keyboardMenuMode = shallowRef(false)
  const selectedMenuIndex = shallowRef(-1)
  const context = () => options.context?.() ?? {}

  const entries = computed(() =>
    contextMenuRow.value ? menuEntries(options.list, contextMenuRow.value, context()) : [],
  )
  const keyboardEntries = computed(() =>
    contextMenuRow.value ? keyboardMenuEntries(options.list, contextMenuRow.value, context()) : [],
  )
  const highlighted = computed(() =>
    keyboardMenuMode.value ? (keyboardEntries.value[selectedMenuIndex.value]?.id ?? null) : null,
  )

  function close() {
    contextMenuVisible.value = false
    keyboardMenuMode.value = false
    selectedMenuIndex.value = -1
  }

  function openWithMouse(event: Pick<MouseEvent, 'clientX' | 'clientY' | 'preventDefault'>, target: ActionTarget) {
    event.preventDefault()
    contextMenuRow.value = target
    contextMenuPosition.value = { x: event.clientX, y: event.clientY }
    keyboardMenuMode.value = false
    selectedMenuIndex.value = -1
    contextMenuVisible.value = true
  }

  function showKeyboardContextMenu(target: ActionTarget, box: RowBox | null) {
    contextMenuRow.value = target
    contextMenuPosition.value = box ? { x: box.right - 200, y: box.top + box.height / 2 } : { x: 200, y: 200 }
    keyboardMenuMode.value = true
    selectedMenuIndex.value = 0
    contextMenuVisible.value = true
  }

  function select(entry: MenuEntryId) {
    const target = contextMenuRow.value
    close()
    if (target) options.onSelect(entry, target)
  }

  function handleMenuKey(event: Pick<KeyboardEvent, 'key' | 'preventDefault'>): boolean {
    if (!contextMenuVisible.value || !keyboardMenuMode.value) return false
    const list = keyboardEntries.value
    switch (event.key) {
      case 'ArrowUp':
      case 'ArrowDown': {
        event.preventDefault()
        if (list.length === 0) return true
        const step = event.key === 'ArrowDown' ? 1 : -1
        const from = selectedMenuIndex.value < 0 ? (step > 0 ? -1 : 0) : selectedMenuIndex.value
        selectedMenuIndex.value = (from + step + list.length) % list.length
        return true
      }
      case 'Enter': {
        event.preventDefault()
        const entry = list[selectedMenuIndex.value]
        const target = contextMenuRow.value
        close()
        if (entry && !entry.disabled && target) options.onSelect(entry.id, target)
        return true
      }
      case 'ArrowLeft':
        event.preventDefault()
        close()
        return true
      case 'Escape':
        if (options.list === 'launcherPanel') {
          event.preventDefault()
          close()
        }
        return true
      default:
        return true
    }
  }

  return {
    list: options.list,
    contextMenuVisible,
    contextMenuPosition,
    contextMenuRow,
    keyboardMenuMode,
    selectedMenuIndex,
    entries,
    keyboardEntries,
    highlighted,
    openWithMouse,
    showKeyboardContextMenu,
    close,
    select,
    handleMenuKey,
  }
}
