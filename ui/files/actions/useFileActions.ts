// The actions every list of files offers on one entry: requests, routing and the messages they show.
import { toValue, type MaybeRefOrGetter } from 'vue'
import { translate, type Translate } from '@/frame/i18n'
import { showNotice, type Notify } from '@/frame/notify'
import { failureText, isCancellation, RequestFailure, type ApiClient } from '@/service/apiClient'
import { revealBidiControls } from '@/service/bidiControls'
import type { FileEntry } from '@/service/types'
import type { FileList, MenuEntryId } from '../menu/entries'
import { containingFolder, folderFilterFor } from '../paths'
import {
  isLauncherItem,
  targetIsFolder,
  targetPath,
  targetServer,
  type ActionTarget,
  type LauncherItemTarget,
} from '../targets'
import { metaDataText } from './metaData'
import { actionMessageKey, type ActionMessageKey } from '../listTexts'

/** What a preview request hands over: a result row, or a launcher item turned into one. */
export type PreviewTarget = Pick<FileEntry, 'name' | 'full_path' | 'server_name' | 'folder'> & Partial<FileEntry>

export interface UseFileActionsOptions {
  /** The client of the view (it keeps the base address the view started with). */
  api: MaybeRefOrGetter<ApiClient>
  list: FileList
  /** Catalogue lookup of the messages (the list's own texts, `actionMessageKey`, and the copy and cut messages). */
  t?: Translate
  notify?: Notify
  /** The system clipboard; defaults to the web view's. */
  writeClipboard?: (text: string) => Promise<void>
  /** Opens an address as a new browsing target; defaults to `window.open`. */
  openWindow?: (url: string, target: string) => unknown
  /** Content view: whether its snippet option is on (adds the Snippet line of the metadata). */
  snippetEnabled?: MaybeRefOrGetter<boolean>
  /** Closes the view's row menu; every action starts with it. */
  closeMenu?: () => void
  /** Narrows the view's search to a folder (file-name view: its path option; quick launcher: its text). */
  onEnterFolder?: (folder: string) => void
  /** Opens the preview on an entry (answered by the preview dialog). */
  onPreview?: (target: PreviewTarget) => void
  /** Launcher panel, edit mode. */
  onSetPath?: (target: ActionTarget) => void
  onRemove?: (target: ActionTarget) => void
}

export type ClipboardVerb = 'copy' | 'cut'

export interface UseFileActionsReturn {
  handleRun(target: ActionTarget, admin?: boolean): Promise<void>
  handleLocate(target: ActionTarget): Promise<void>
  handleEnterFolder(target: ActionTarget): void
  handlePreview(target: ActionTarget): void
  handleDownload(target: ActionTarget): void
  handleCopyMetaData(target: ActionTarget): Promise<void>
  handleCopyPath(target: ActionTarget): Promise<void>
  handleCopy(target: ActionTarget): Promise<void>
  handleCut(target: ActionTarget): Promise<void>
  sendClipboardRequest(path: string, operation: ClipboardVerb): Promise<void>
  /** Runs a row-menu entry on its target. */
  runMenuEntry(entry: MenuEntryId, target: ActionTarget): void
}

async function defaultWriteClipboard(text: string): Promise<void> {
  if (!globalThis.navigator?.clipboard) throw new Error('clipboard not available')
  await globalThis.navigator.clipboard.writeText(text)
}

function defaultOpenWindow(url: string, target: string): unknown {
  return globalThis.window.open(url, target)
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message
  return typeof error === 'string' ? error : ''
}

function asPreviewTarget(target: ActionTarget): PreviewTarget {
  if (!isLauncherItem(target)) return target
  return { name: target.name, full_path: target.path, server_name: 'local', folder: target.isFolder }
}

export function useFileActions(options: UseFileActionsOptions): UseFileActionsReturn {
  const t = options.t ?? translate
  const message = (key: ActionMessageKey) => t(actionMessageKey(options.list, key))
  const notify = options.notify ?? showNotice
  const writeClipboard = options.writeClipboard ?? defaultWriteClipboard
  const openWindow = options.openWindow ?? defaultOpenWindow
  const closeMenu = () => options.closeMenu?.()
  const api = () => toValue(options.api)

  /** A launcher item without a full path only warns. */
  function lacksPath(target: ActionTarget): boolean {
    if (isLauncherItem(target) && target.needsPath) {
      notify('warning', message('pleaseSetFullPath'))
      return true
    }
    return false
  }

  function reportFailure(error: unknown, fallback: string) {
    const text = failureText(error, fallback)
    if (text !== null) notify('error', text)
  }

  async function handleLocate(target: ActionTarget): Promise<void> {
    closeMenu()
    if (lacksPath(target)) return
    try {
      await api().locate(targetPath(target), { server: targetServer(target) })
      notify('success', message('locateRequestSent'))
    } catch (error) {
      reportFailure(error, message('locateFailed'))
    }
  }

  async function handleRun(target: ActionTarget, admin = false): Promise<void> {
    closeMenu()
    if (lacksPath(target)) return
    if (isLauncherItem(target) && target.isFolder) return handleLocate(target)
    const path = targetPath(target)
    try {
      await api().openFile(path, admin, { server: targetServer(target) })
    } catch (error) {
      reportFailure(error, message(admin ? 'runAsAdminFailed' : 'runFailed'))
      return
    }
    notify('success', message(admin ? 'runningAsAdmin' : 'running'))
    if (admin && path.startsWith('/')) notify('warning', message('adminOpenUnixWarning'))
  }

  function handleEnterFolder(target: ActionTarget): void {
    closeMenu()
    const path = targetPath(target)
    const folder = targetIsFolder(target)
    const text =
      options.list === 'quickLauncher' ? (folder ? path : containingFolder(path)) : folderFilterFor(path, folder)
    options.onEnterFolder?.(text)
  }

  function handlePreview(target: ActionTarget): void {
    closeMenu()
    if (lacksPath(target)) return
    options.onPreview?.(asPreviewTarget(target))
  }

  function handleDownload(target: ActionTarget): void {
    closeMenu()
    try {
      const url = isLauncherItem(target)
        ? api().downloadUrl(target.path, null, true)
        : api().downloadUrl(target.full_path, target.server_name, false)
      openWindow(url, '_blank')
    } catch (error) {
      notify('error', errorText(error) || message('downloadFailed'))
    }
  }

  async function handleCopyMetaData(target: ActionTarget): Promise<void> {
    closeMenu()
    const entry = isLauncherItem(target)
      ? ({ ...asPreviewTarget(target), ext: '', size: 0, modified: '' } as FileEntry)
      : target
    const text = metaDataText(entry, {
      contentSearch: options.list === 'contentSearch',
      snippetEnabled: toValue(options.snippetEnabled) ?? false,
    })
    try {
      await writeClipboard(text)
    } catch {
      notify('error', message('metaDataCopyFailed'))
      return
    }
    notify('success', message('metaDataCopied'))
  }

  async function handleCopyPath(target: ActionTarget): Promise<void> {
    closeMenu()
    try {
      await writeClipboard(targetPath(target))
    } catch {
      return // a refused write shows nothing
    }
    notify('success', message('pathCopied'))
  }

  async function sendClipboardRequest(path: string, operation: ClipboardVerb): Promise<void> {
    if (!path) {
      notify('error', t('fileActions.pathMissing'))
      return
    }
    try {
      // Never routed: the clipboard is that of the logged-in service's machine.
      await api().clipboard(path, operation === 'copy' ? 1 : 2)
    } catch (error) {
      if (isCancellation(error)) return
      const reason = error instanceof RequestFailure ? (error.serviceMessage ?? error.message) : errorText(error)
      notify('error', `Failed to ${operation}: ${reason}`)
      return
    }
    notify(
      'success',
      `${t(operation === 'copy' ? 'search.clipboardCopied' : 'search.clipboardCut')}: ${revealBidiControls(path)}`,
    )
  }

  async function handleCopy(target: ActionTarget): Promise<void> {
    closeMenu()
    await sendClipboardRequest(targetPath(target), 'copy')
  }

  async function handleCut(target: ActionTarget): Promise<void> {
    closeMenu()
    await sendClipboardRequest(targetPath(target), 'cut')
  }

  function runMenuEntry(entry: MenuEntryId, target: ActionTarget): void {
    switch (entry) {
      case 'open':
        void handleRun(target, false)
        break
      case 'openAsAdmin':
        void handleRun(target, true)
        break
      case 'showInFolder':
        void handleLocate(target)
        break
      case 'enterFolder':
        handleEnterFolder(target)
        break
      case 'preview':
        handlePreview(target)
        break
      case 'download':
        handleDownload(target)
        break
      case 'copyMetaData':
        void handleCopyMetaData(target)
        break
      case 'copyPath':
        void handleCopyPath(target)
        break
      case 'setPath':
        closeMenu()
        options.onSetPath?.(target)
        break
      case 'remove':
        closeMenu()
        options.onRemove?.(target)
        break
      case 'copy':
        void handleCopy(target)
        break
      case 'cut':
        void handleCut(target)
        break
    }
  }

  return {
    handleRun,
    handleLocate,
    handleEnterFolder,
    handlePreview,
    handleDownload,
    handleCopyMetaData,
    handleCopyPath,
    handleCopy,
    handleCut,
    sendClipboardRequest,
    runMenuEntry,
  }
}

export type { LauncherItemTarget }
