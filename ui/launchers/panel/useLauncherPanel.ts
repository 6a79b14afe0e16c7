// The launcher panel's state and behaviour: the board read from and written to the service, the search and
// group filter, selection, edit mode with its dialogs, and reordering. LauncherPanelView.vue draws it.
import { computed, reactive, shallowRef, type ComputedRef, type ShallowRef } from 'vue'
import type { MessageKey } from '@/frame/i18n'
import type { Notify } from '@/frame/notify'
import type { ApiClient } from '@/service/apiClient'
import { revealBidiControls } from '@/service/bidiControls'
import {
  addGroup,
  addItem,
  boardFromReply,
  boardToWire,
  cleanTypedPath,
  clearItems,
  deleteGroup,
  findItem,
  itemFromTypedPath,
  makeId,
  matchesSearch,
  moveItem,
  removeItem,
  renameGroup,
  setItemPath,
  shownGroups,
  stepGroupFilter,
  stepSelection,
  withIcons,
  type Board,
  type LauncherItem,
  type ShownGroup,
} from './board'
import { createBoardWriter } from './boardWriter'

export interface UseLauncherPanelOptions {
  api: ApiClient
  t: (key: MessageKey, values?: Record<string, string | number>) => string
  notify: Notify
  /** A warning dialog titled "Confirm"; true when the user confirmed. */
  confirm: (text: string) => Promise<boolean>
  logError?: (...args: unknown[]) => void
}

export interface PathDialogState {
  open: boolean
  mode: 'add' | 'setPath'
  itemId: string
  path: string
  groupId: string
}

export interface GroupDialogState {
  open: boolean
  mode: 'add' | 'rename'
  groupId: string
  name: string
}

export interface UseLauncherPanelReturn {
  board: ShallowRef<Board>
  search: ShallowRef<string>
  /** A group's identity, or '' for All Groups. */
  filter: ShallowRef<string>
  editMode: ShallowRef<boolean>
  /** Position in `items`, or -1. */
  selected: ShallowRef<number>
  groups: ComputedRef<ShownGroup[]>
  items: ComputedRef<LauncherItem[]>
  pathDialog: PathDialogState
  groupDialog: GroupDialogState
  selectedItem: () => LauncherItem | null
  load: () => Promise<boolean>
  setSearch: (text: string) => void
  setFilter: (groupId: string) => void
  stepGroup: (delta: -1 | 1) => void
  navigate: (delta: -1 | 1) => void
  select: (itemId: string) => void
  toggleEditMode: () => void
  openAddItem: () => void
  openSetPath: (itemId: string) => void
  confirmPathDialog: () => Promise<void>
  removeAsked: (itemId: string) => Promise<void>
  removeNow: (itemId: string) => void
  openAddGroup: () => void
  openRenameGroup: (groupId: string) => void
  confirmGroupDialog: () => void
  deleteFilteredGroup: () => Promise<void>
  clearAll: () => Promise<void>
  /**
   * A drag ended: `visibleIndex` is the drop position among the target group's shown items. Writes the
   * board, then reads it again; gives whether both succeeded (false too when nothing moved).
   */
  dropItem: (itemId: string, toGroupId: string, visibleIndex: number) => Promise<boolean>
  /** Resolves once every queued write has ended. */
  settled: () => Promise<void>
}

export function useLauncherPanel(deps: UseLauncherPanelOptions): UseLauncherPanelReturn {
  const { api, t, notify } = deps
  const board = shallowRef<Board>([])
  const search = shallowRef('')
  const filter = shallowRef('')
  const editMode = shallowRef(false)
  const selected = shallowRef(-1)
  const pathDialog = reactive<PathDialogState>({ open: false, mode: 'add', itemId: '', path: '', groupId: '' })
  const groupDialog = reactive<GroupDialogState>({ open: false, mode: 'add', groupId: '', name: '' })

  const groups = computed(() => shownGroups(board.value, search.value, filter.value))
  const items = computed(() => groups.value.flatMap((g) => g.items))

  let lastWrite: Promise<boolean> = Promise.resolve(true)
  const writer = createBoardWriter({
    send: (wire) => api.saveLauncherGroups(wire),
    onFailure: (error) => {
      deps.logError?.('launcher board write failed:', error)
      notify('error', t('launcher.panel.syncFailed'))
    },
  })

  function commit(next: Board): Promise<boolean> {
    board.value = next
    lastWrite = writer.write(boardToWire(next))
    return lastWrite
  }

  async function load(): Promise<boolean> {
    try {
      const reply = await api.launcherGroups()
      board.value = boardFromReply(reply)
      return true
    } catch (error) {
      deps.logError?.('launcher board read failed:', error)
      notify('error', t('launcher.panel.loadFailed'))
      return false
    }
  }

  async function refreshIcons(): Promise<void> {
    try {
      const reply = await api.launcherGroups()
      board.value = withIcons(board.value, reply.icons ?? {})
    } catch (error) {
      deps.logError?.('launcher icons refresh failed:', error)
    }
  }

  function selectedItem(): LauncherItem | null {
    return items.value[selected.value] ?? null
  }

  function setSearch(text: string): void {
    search.value = text
    selected.value = -1
  }

  function setFilter(groupId: string): void {
    filter.value = groupId
    selected.value = -1
  }

  function stepGroup(delta: -1 | 1): void {
    setFilter(stepGroupFilter(board.value, filter.value, delta))
  }

  function navigate(delta: -1 | 1): void {
    selected.value = stepSelection(selected.value, items.value.length, delta)
  }

  function select(itemId: string): void {
    selected.value = items.value.findIndex((i) => i.id === itemId)
  }

  function toggleEditMode(): void {
    editMode.value = !editMode.value
    selected.value = -1
  }

  function openAddItem(): void {
    let target = board.value.find((g) => g.id === filter.value) ?? board.value[0]
    if (!target) {
      // No group yet: one is made on the spot and written with the next change.
      board.value = addGroup(board.value, 'Default Group')
      target = board.value[0]!
    }
    Object.assign(pathDialog, { open: true, mode: 'add', itemId: '', path: '', groupId: target.id })
  }

  function openSetPath(itemId: string): void {
    const found = findItem(board.value, itemId)
    if (!found) return
    const path = found.item.needsPath ? '' : found.item.path
    Object.assign(pathDialog, { open: true, mode: 'setPath', itemId, path, groupId: found.group.id })
  }

  async function confirmPathDialog(): Promise<void> {
    const path = cleanTypedPath(pathDialog.path)
    if (path === '') {
      notify('warning', t('launcher.panel.pleaseEnterPath'))
      return
    }
    let written: Promise<boolean>
    if (pathDialog.mode === 'add') {
      const { board: next } = addItem(board.value, pathDialog.groupId, itemFromTypedPath(path))
      notify('success', t('launcher.panel.itemAdded'))
      pathDialog.open = false
      written = commit(next)
    } else {
      const next = setItemPath(board.value, pathDialog.itemId, path, pathDialog.groupId)
      notify('success', t('launcher.panel.pathUpdated'))
      pathDialog.open = false
      written = commit(next)
    }
    await written
    await refreshIcons()
  }

  function removeNow(itemId: string): void {
    if (!findItem(board.value, itemId)) return
    selected.value = -1
    notify('success', t('launcher.panel.itemRemoved'))
    void commit(removeItem(board.value, itemId))
  }

  async function removeAsked(itemId: string): Promise<void> {
    const found = findItem(board.value, itemId)
    if (!found) return
    if (await deps.confirm(t('launcher.panel.confirmRemoveItem', { name: revealBidiControls(found.item.name) })))
      removeNow(itemId)
  }

  function openAddGroup(): void {
    Object.assign(groupDialog, { open: true, mode: 'add', groupId: '', name: '' })
  }

  function openRenameGroup(groupId: string): void {
    const group = board.value.find((g) => g.id === groupId)
    if (group) Object.assign(groupDialog, { open: true, mode: 'rename', groupId, name: group.name })
  }

  function confirmGroupDialog(): void {
    const name = groupDialog.name.trim()
    if (name === '') return
    if (groupDialog.mode === 'add') {
      notify('success', t('launcher.panel.groupAdded'))
      groupDialog.open = false
      void commit(addGroup(board.value, name, makeId))
    } else {
      notify('success', t('launcher.panel.groupUpdated'))
      groupDialog.open = false
      void commit(renameGroup(board.value, groupDialog.groupId, name))
    }
  }

  async function deleteFilteredGroup(): Promise<void> {
    const group = board.value.find((g) => g.id === filter.value)
    if (!group) return
    if (!(await deps.confirm(`${t('launcher.panel.confirmDeleteGroup')} "${revealBidiControls(group.name)}"`))) return
    setFilter('')
    notify('success', t('launcher.panel.groupDeleted'))
    void commit(deleteGroup(board.value, group.id))
  }

  async function clearAll(): Promise<void> {
    if (!(await deps.confirm(t('launcher.panel.confirmClearAll')))) return
    selected.value = -1
    notify('success', t('launcher.panel.clearAll'))
    void commit(clearItems(board.value))
  }

  async function dropItem(itemId: string, toGroupId: string, visibleIndex: number): Promise<boolean> {
    const text = search.value
    const next = moveItem(board.value, itemId, toGroupId, visibleIndex, (item) => matchesSearch(item, text))
    if (next === board.value) return false
    // The filter names a group by an identity that the read renews: keep showing the group at its place.
    const filterAt = board.value.findIndex((g) => g.id === filter.value)
    selected.value = -1
    const ok = (await commit(next)) && (await load())
    if (filterAt >= 0) filter.value = board.value[filterAt]?.id ?? ''
    if (ok) notify('success', t('launcher.panel.positionUpdated'))
    else notify('error', t('launcher.panel.positionUpdateFailed'))
    return ok
  }

  async function settled(): Promise<void> {
    await lastWrite
  }

  return {
    board,
    search,
    filter,
    editMode,
    selected,
    groups,
    items,
    pathDialog,
    groupDialog,
    selectedItem,
    load,
    setSearch,
    setFilter,
    stepGroup,
    navigate,
    select,
    toggleEditMode,
    openAddItem,
    openSetPath,
    confirmPathDialog,
    removeAsked,
    removeNow,
    openAddGroup,
    openRenameGroup,
    confirmGroupDialog,
    deleteFilteredGroup,
    clearAll,
    dropItem,
    settled,
  }
}
