// The launcher board as plain data: reading and writing its wire form, naming paths, which groups and items a
// search shows, and every change as a function from one board to the next (the panel keeps the result).
import type { LauncherGroupsReply, LauncherIcon, WireLauncherGroup } from '@/service/types'

export interface LauncherItem {
  /** Local identity, made afresh on every read; never sent. */
  id: string
  name: string
  path: string
  isFolder: boolean
  /** Address of the item's icon image, or null. */
  icon: string | null
  /** The path is not absolute: Open, Show in Folder and Preview refuse it. */
  needsPath: boolean
}

export interface LauncherGroup {
  id: string
  name: string
  items: LauncherItem[]
}

export type Board = LauncherGroup[]

export type IconMap = Readonly<Record<string, LauncherIcon | undefined>>

/** The time in milliseconds in base 36, then random base-36 digits. */
export function makeId(now: number = Date.now(), random: () => number = Math.random): string {
  return now.toString(36) + random().toString(36).slice(2, 11)
}

/** A drive letter with ":" and a separator, a leading "/", or a network path "\\". */
export function isAbsolutePath(path: string): boolean {
  return /^[A-Za-z]:[\\/]/.test(path) || path.startsWith('/') || path.startsWith('\\\\')
}

export function endsWithSeparator(path: string): boolean {
  return path.endsWith('/') || path.endsWith('\\')
}

/** The name of a path read from the service: its last piece, or the one before when the path ends with a separator. */
export function storedPathName(path: string): string {
  const pieces = path.split(/[\\/]/)
  const last = pieces[pieces.length - 1] ?? ''
  if (last !== '') return last
  const before = pieces[pieces.length - 2] ?? ''
  return before !== '' ? before : path
}

/** A typed path with white space cut and one pair of enclosing double or single quotes removed. */
export function cleanTypedPath(text: string): string {
  const trimmed = text.trim()
  const quoted = trimmed.length >= 2 && (trimmed[0] === '"' || trimmed[0] === "'") && trimmed.endsWith(trimmed[0])
  return quoted ? trimmed.slice(1, -1).trim() : trimmed
}

/** The name of a typed (cleaned) path: its last piece, or the whole text when that piece is empty. */
export function typedPathName(path: string): string {
  const pieces = path.split(/[\\/]/)
  const last = pieces[pieces.length - 1] ?? ''
  return last !== '' ? last : path
}

export function iconAddress(icons: IconMap, path: string): string | null {
  const entry = icons[path]
  const data = entry && typeof entry === 'object' ? entry.icon_base64 : undefined
  return typeof data === 'string' && /^[A-Za-z0-9+/]+={0,2}$/.test(data) ? `data:image/png;base64,${data}` : null
}

export function itemFromStoredPath(path: string, icons: IconMap, id: () => string = makeId): LauncherItem {
  return {
    id: id(),
    name: storedPathName(path),
    path,
    isFolder: endsWithSeparator(path),
    icon: iconAddress(icons, path),
    needsPath: !isAbsolutePath(path),
  }
}

export function itemFromTypedPath(path: string, id: () => string = makeId): LauncherItem {
  return { id: id(), name: typedPathName(path), path, isFolder: endsWithSeparator(path), icon: null, needsPath: false }
}

export function boardFromReply(reply: LauncherGroupsReply, id: () => string = makeId): Board {
  const icons = reply.icons ?? {}
  return (reply.groups ?? []).map((group) => ({
    id: id(),
    name: group.name,
    items: group.items.map((path) => itemFromStoredPath(path, icons, id)),
  }))
}

export function boardToWire(board: Board): WireLauncherGroup[] {
  return board.map((group) => ({ name: group.name, items: group.items.map((item) => item.path) }))
}

/** Gives every item whose path has an icon in `icons` that icon; others keep theirs. */
export function withIcons(board: Board, icons: IconMap): Board {
  return board.map((group) => ({
    ...group,
    items: group.items.map((item) => {
      const icon = iconAddress(icons, item.path)
      return icon ? { ...item, icon } : item
    }),
  }))
}

export function matchesSearch(item: LauncherItem, search: string): boolean {
  return item.name.toLowerCase().includes(search.toLowerCase())
}

export interface ShownGroup {
  group: LauncherGroup
  items: LauncherItem[]
}

/** The groups on screen: those the filter allows that hold an item matching the search, with only those items. */
export function shownGroups(board: Board, search: string, filter: string): ShownGroup[] {
  return board
    .filter((group) => filter === '' || group.id === filter)
    .map((group) => ({ group, items: group.items.filter((item) => matchesSearch(item, search)) }))
    .filter((shown) => shown.items.length > 0)
}

/** The shown items in screen order, which keyboard selection walks through. */
export function shownItems(board: Board, search: string, filter: string): LauncherItem[] {
  return shownGroups(board, search, filter).flatMap((shown) => shown.items)
}

function replaceGroup(board: Board, groupId: string, change: (group: LauncherGroup) => LauncherGroup): Board {
  return board.map((group) => (group.id === groupId ? change(group) : group))
}

export function findItem(board: Board, itemId: string): { group: LauncherGroup; item: LauncherItem } | null {
  for (const group of board) {
    const item = group.items.find((i) => i.id === itemId)
    if (item) return { group, item }
  }
  return null
}

/**
 * Appends an item to a group (the first group when it no longer exists), unless that group already holds
 * the same path.
 */
export function addItem(board: Board, groupId: string, item: LauncherItem): { board: Board; added: boolean } {
  const target = board.find((g) => g.id === groupId) ?? board[0]
  if (!target) return { board, added: false }
  if (target.items.some((i) => i.path === item.path)) return { board, added: false }
  return { board: replaceGroup(board, target.id, (g) => ({ ...g, items: [...g.items, item] })), added: true }
}

/** Gives an item a new path and name; it moves to the end of `groupId` when that is another existing group. */
export function setItemPath(board: Board, itemId: string, path: string, groupId: string): Board {
  const found = findItem(board, itemId)
  if (!found) return board
  const changed: LauncherItem = { ...found.item, path, name: typedPathName(path), needsPath: false }
  const target = board.find((g) => g.id === groupId)
  if (!target || target.id === found.group.id) {
    return replaceGroup(board, found.group.id, (g) => ({
      ...g,
      items: g.items.map((i) => (i.id === itemId ? changed : i)),
    }))
  }
  return board.map((group) => {
    if (group.id === found.group.id) return { ...group, items: group.items.filter((i) => i.id !== itemId) }
    if (group.id === target.id) return { ...group, items: [...group.items, changed] }
    return group
  })
}

export function removeItem(board: Board, itemId: string): Board {
  return board.map((group) =>
    group.items.some((i) => i.id === itemId) ? { ...group, items: group.items.filter((i) => i.id !== itemId) } : group,
  )
}

export function clearItems(board: Board): Board {
  return board.map((group) => ({ ...group, items: [] }))
}

export function addGroup(board: Board, name: string, id: () => string = makeId): Board {
  return [...board, { id: id(), name, items: [] }]
}

export function renameGroup(board: Board, groupId: string, name: string): Board {
  return replaceGroup(board, groupId, (g) => ({ ...g, name }))
}

export function deleteGroup(board: Board, groupId: string): Board {
  return board.filter((g) => g.id !== groupId)
}

/**
 * Moves an item to `visibleIndex` among the items of `toGroupId` that `isVisible` keeps (the dragged item not
 * counted): right after the visible item before that place, or right before the first visible item, or at the
 * end when the group shows none. Hidden items keep their order. Without a filter this is the plain index.
 */
export function moveItem(
  board: Board,
  itemId: string,
  toGroupId: string,
  visibleIndex: number,
  isVisible: (item: LauncherItem) => boolean = () => true,
): Board {
  const found = findItem(board, itemId)
  if (!found || !board.some((g) => g.id === toGroupId)) return board
  const without = removeItem(board, itemId)
  return replaceGroup(without, toGroupId, (group) => {
    const items = [...group.items]
    const visible = items.filter(isVisible)
    let at: number
    if (visibleIndex > 0 && visible.length > 0)
      at = items.indexOf(visible[Math.min(visibleIndex, visible.length) - 1]!) + 1
    else if (visible.length > 0) at = items.indexOf(visible[0]!)
    else at = items.length
    items.splice(at, 0, found.item)
    return { ...group, items }
  })
}

/** The group filter one step back or on through All Groups ('') and every group, wrapping at both ends. */
export function stepGroupFilter(board: Board, filter: string, delta: -1 | 1): string {
  const stops = ['', ...board.map((g) => g.id)]
  const at = Math.max(0, stops.indexOf(filter))
  return stops[(at + delta + stops.length) % stops.length]!
}

/** The selection one step back or on through `count` items, wrapping; from none, back is the last and on the first. */
export function stepSelection(index: number, count: number, delta: -1 | 1): number {
  if (count <= 0) return -1
  if (index < 0 || index >= count) return delta > 0 ? 0 : count - 1
  return (index + delta + count) % count
}
