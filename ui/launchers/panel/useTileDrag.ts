// Dragging the launcher panel's tiles in edit mode. SortableJS moves a tile in the page; the move is undone there at
// once and made in the board instead, which the page then shows. The grids are set up again whenever edit mode,
// the group filter or the shown groups change, and released when the caller's scope ends.
import { getCurrentScope, onScopeDispose, toValue, watch, type MaybeRefOrGetter } from 'vue'
import Sortable from 'sortablejs'

export interface UseTileDragOptions {
  /** The board element holding one `.launcher-grid` per shown group. */
  board: MaybeRefOrGetter<HTMLElement | null | undefined>
  enabled: MaybeRefOrGetter<boolean>
  /** Whether a tile may go into another group (no group filter), or only move within its own. */
  acrossGroups: MaybeRefOrGetter<boolean>
  /** Changes when the shown groups change. */
  groupsKey: MaybeRefOrGetter<string>
  /** Makes a finished move in the board: the tile, its new group and its index there. */
  drop: (itemId: string, toGroupId: string, index: number) => void
}

export function useTileDrag(options: UseTileDragOptions): { release: () => void } {
  let sortables: Sortable[] = []

  function release() {
    for (const s of sortables) s.destroy()
    sortables = []
  }

  function onEnd(event: Sortable.SortableEvent) {
    const { item, from, to, oldIndex, newIndex } = event
    if (from === to && oldIndex === newIndex) return
    to.removeChild(item)
    from.insertBefore(item, from.children[oldIndex ?? 0] ?? null)
    const itemId = item.dataset.itemId
    const toGroupId = to.dataset.groupId
    if (itemId && toGroupId && newIndex !== undefined) options.drop(itemId, toGroupId, newIndex)
  }

  function setUp() {
    release()
    const board = toValue(options.board)
    if (!toValue(options.enabled) || !board) return
    const acrossGroups = toValue(options.acrossGroups)
    for (const grid of board.querySelectorAll<HTMLElement>('.launcher-grid')) {
      sortables.push(
        Sortable.create(grid, {
          group: acrossGroups ? 'launcher-tiles' : `launcher-${grid.dataset.groupId}`,
          animation: 200,
          // Pointer events rather than the platform's drag and drop: the same in every engine and under automation.
          forceFallback: true,
          draggable: '.launcher-tile',
          filter: '.launcher-tile__remove',
          preventOnFilter: false,
          onEnd,
        }),
      )
    }
  }

  watch(() => [toValue(options.enabled), toValue(options.acrossGroups), toValue(options.groupsKey)], setUp, {
    flush: 'post',
  })
  if (getCurrentScope()) onScopeDispose(release)
  return { release }
}
