/**
 * File actions, the row menu, keyboard shortcuts and file icons, shared by every list of files.
 *
 * Keyboard shortcuts
 * - `useShortcuts(group)` → `{ shortcuts, matchShortcut(event, action), formatShortcut(action),
 *   getShortcutParts(action) }`: the effective bindings of the global group and `group` ("search",
 *   "contentSearch", "quickLauncher", "launcherPanel"); `shortcuts` follows every override at once.
 *   Matching reads the physical key (`event.code`); on a Mac "ctrl" is Command and "meta" Control.
 * - `shortcutRegistry()` (one per page, stored under "keyboard_shortcuts"): `getShortcut`,
 *   `setShortcut`, `resetShortcut`, `resetAllShortcuts`, `getAllShortcuts`, `findConflicts`,
 *   `exportShortcuts`, `importShortcuts` (→ `{ success }` or `{ success: false, error }`), `isMac`.
 * - `bindingParts(binding, isMac)` / `formatBinding(binding, isMac)`: display of any binding (recorders).
 *
 * File actions
 * - `useFileActions({ api, list, closeMenu, onEnterFolder, onPreview, snippetEnabled, ... })` →
 *   `handleRun(target, admin)`, `handleLocate`, `handleEnterFolder`, `handlePreview`, `handleDownload`,
 *   `handleCopyMetaData`, `handleCopyPath`, `handleCopy`, `handleCut`, `sendClipboardRequest(path,
 *   'copy' | 'cut')` and `runMenuEntry(entryId, target)`. A target is a `FileEntry` (routed to its
 *   `server_name` through `x-proxy` for open, locate and download) or a `LauncherItemTarget` (never
 *   routed). Each action closes the menu first and reports its outcome as one transient message; the
 *   texts come from the list's own catalogue group, else `fileActions` (`actionMessageKey`).
 *   "Preview" only calls `onPreview(target)`; "Search in current folder"/"Enter Parent Folder" call
 *   `onEnterFolder(folderText)` (with the trailing separator in the file-name view, without it in the
 *   quick launcher).
 *
 * One list's wiring
 * - `useFileListActions({ api, list, group, menuContext, ... })` → `{ menu, actions, preview, keyDeps }`: the row
 *   menu running the file actions, the preview they open and the shortcut group, as every list of files wires
 *   them; `keyDeps` is what `handleResultKey` and the panel's keys take of it.
 *
 * Row menu
 * - `useRowContextMenu({ list, onSelect, context })` → the menu state (`contextMenuVisible`,
 *   `contextMenuPosition`, `contextMenuRow`, `keyboardMenuMode`, `selectedMenuIndex`), `openWithMouse(
 *   event, target)`, `showKeyboardContextMenu(target, rowBox | null)`, `close()`, `select(entryId)` and
 *   `handleMenuKey(event)`, which a view calls first in its key handler (after its escape action):
 *   true means the key belongs to the open keyboard menu and no shortcut is tested.
 * - `<RowContextMenu :menu="menu" />` draws it with the list's labels (its own catalogue group, else `menu`:
 *   `menuLabelKey`) and closes it on any click outside; pass `onSelect: actions.runMenuEntry` to the menu.
 * - `menuEntries(list, target, context)` / `keyboardMenuEntries(...)`: the entry table of the four lists.
 *
 * Icons
 * - `useFileIcons({ api, enabled })` → `loadPageIcons(rows)` before showing a page, `loadRowIcons(rows,
 *   on)` when the Load Icons switch changes, `releaseIcons()` (also run when the view's scope ends). A
 *   view holds only the icon addresses of the page it shows; earlier pages' addresses are released.
 * - `fetchServerIcons`, `fetchIconMap`, `loadRowIcons`, `releaseIcons` and `iconRegistry`: the plain
 *   functions underneath (one request per server and page, merged by full path).
 *
 * Paths
 * - `containingFolder` (also the work folder of an open request), `parentPath`, `folderFilterFor`, `pathSeparator`, `isAppBundle`, `percentEncode`.
 */
export { DEFAULT_SHORTCUTS, SHORTCUT_GROUPS, shortcutId } from './shortcuts/table'
export type { ShortcutAction, ShortcutBinding, ShortcutGroup } from './shortcuts/table'
export { bindingParts, detectMac, formatBinding, matchBinding, pressedKey } from './shortcuts/keys'
export type { KeyPress } from './shortcuts/keys'
export { SHORTCUTS_STORE_KEY, ShortcutRegistry, shortcutRegistry } from './shortcuts/registry'
export type {
  ImportResult,
  ShortcutConflict,
  ShortcutFile,
  ShortcutGroupList,
  ShortcutListEntry,
  ShortcutOverride,
  ShortcutOverrides,
} from './shortcuts/registry'
export { useShortcuts } from './shortcuts/useShortcuts'
export type { UseShortcutsReturn } from './shortcuts/useShortcuts'

export { containingFolder, folderFilterFor, isAppBundle, parentPath, pathSeparator, percentEncode } from './paths'
export { isLauncherItem, offersAdmin, targetIsFolder, targetPath, targetServer } from './targets'
export type { ActionTarget, LauncherItemTarget } from './targets'

export { useFileActions } from './actions/useFileActions'
export { useFileListActions } from './useFileListActions'
export type { FileListKeyDeps, UseFileListActionsOptions, UseFileListActionsReturn } from './useFileListActions'
export type {
  ClipboardVerb,
  PreviewTarget,
  UseFileActionsOptions,
  UseFileActionsReturn,
} from './actions/useFileActions'
export { metaDataText, stripTags } from './actions/metaData'
export { ACTION_MESSAGE_KEYS, MENU_LABEL_KEYS, actionMessageKey, menuLabelKey } from './listTexts'
export type { ActionMessageKey } from './listTexts'

export { keyboardMenuEntries, menuEntries } from './menu/entries'
export type { FileList, MenuContext, MenuEntry, MenuEntryId } from './menu/entries'
export { useRowContextMenu } from './menu/useRowContextMenu'
export type { MenuPosition, RowBox, UseRowContextMenuOptions, UseRowContextMenuReturn } from './menu/useRowContextMenu'
export { default as RowContextMenu } from './menu/RowContextMenu.vue'

export { ICON_SIZE, fetchIconMap, fetchServerIcons, loadRowIcons, releaseIcons } from './icons/fetchIcons'
export type { IconMap, IconRow } from './icons/fetchIcons'
export { IconRegistry, iconRegistry } from './icons/iconRegistry'
export type { ObjectUrlFactory } from './icons/iconRegistry'
export { useFileIcons } from './icons/useFileIcons'
export type { UseFileIconsOptions, UseFileIconsReturn } from './icons/useFileIcons'
