// The wiring every list of files with a row menu and a preview shares (the result views, the launcher panel): the
// row menu runs the file actions, the Preview action opens the shared preview, and the list's shortcut group
// matches its keys. What the key handlers need of it comes ready as `keyDeps`.
import type { MaybeRefOrGetter } from 'vue'
import type { ApiClient } from '@/service/apiClient'
import { usePreview, type UsePreviewReturn } from './preview/usePreview'
import type { ActionTarget } from './targets'
import { useFileActions, type UseFileActionsOptions, type UseFileActionsReturn } from './actions/useFileActions'
import type { FileList, MenuContext } from './menu/entries'
import { useRowContextMenu, type UseRowContextMenuReturn } from './menu/useRowContextMenu'
import type { ShortcutGroup } from './shortcuts/table'
import { useShortcuts } from './shortcuts/useShortcuts'

export interface UseFileListActionsOptions extends Pick<
  UseFileActionsOptions,
  't' | 'snippetEnabled' | 'onEnterFolder' | 'onSetPath' | 'onRemove'
> {
  api: MaybeRefOrGetter<ApiClient>
  list: FileList
  group: ShortcutGroup
  /** Extra state the row menu's entries depend on (the launcher panel's edit mode). */
  menuContext?: () => MenuContext
}

/** What the list's key handlers take of it: the menu, the preview's state and the actions on one entry. */
export interface FileListKeyDeps {
  matchShortcut: ReturnType<typeof useShortcuts>['matchShortcut']
  menu: UseRowContextMenuReturn
  previewOpen: () => boolean
  closePreview: () => void
  open: (entry: ActionTarget) => void
  preview: (entry: ActionTarget) => void
  locate: (entry: ActionTarget) => void
  copy: (entry: ActionTarget) => void
  cut: (entry: ActionTarget) => void
}

export interface UseFileListActionsReturn {
  menu: UseRowContextMenuReturn
  actions: UseFileActionsReturn
  /** The preview a request opens, or re-targets when it is open; Escape closes it first. */
  preview: UsePreviewReturn
  keyDeps: FileListKeyDeps
}

export function useFileListActions(options: UseFileListActionsOptions): UseFileListActionsReturn {
  const preview = usePreview()
  const menu = useRowContextMenu({
    list: options.list,
    context: options.menuContext,
    onSelect: (entry, target) => actions.runMenuEntry(entry, target),
  })
  const actions = useFileActions({
    api: options.api,
    list: options.list,
    t: options.t,
    snippetEnabled: options.snippetEnabled,
    closeMenu: () => menu.close(),
    onEnterFolder: options.onEnterFolder,
    onPreview: (target) => preview.open(target),
    onSetPath: options.onSetPath,
    onRemove: options.onRemove,
  })
  const { matchShortcut } = useShortcuts(options.group)
  const keyDeps: FileListKeyDeps = {
    matchShortcut,
    menu,
    previewOpen: () => preview.isOpen.value,
    closePreview: () => preview.close(),
    open: (entry) => void actions.handleRun(entry, false),
    preview: (entry) => actions.handlePreview(entry),
    locate: (entry) => void actions.handleLocate(entry),
    copy: (entry) => void actions.handleCopy(entry),
    cut: (entry) => void actions.handleCut(entry),
  }
  return { menu, actions, preview, keyDeps }
}
