// The Keyboard Shortcuts card: the shortcut table grouped by view with the user's overrides, a filter, open and
// closed sections, recording with the conflict warning, reset, export and import.
import { computed, shallowRef, type ComputedRef, type ShallowRef } from 'vue'
import type { Notify } from '@/frame/notify'
import type { ShortcutGroupList, ShortcutListEntry, ShortcutRegistry } from '@/files/shortcuts/registry'
import type { ShortcutGroup } from '@/files/shortcuts/table'
import type { Combination } from '../keyRecorder/keyCapture'
import type { Translate } from '@/frame/i18n'

export const SHORTCUTS_FILE_NAME = 'keyboard-shortcuts.json'

export interface UseShortcutsCardOptions {
  registry: ShortcutRegistry
  t: Translate
  notify: Notify
  /** The warning confirmation titled "Confirm" with Confirm and Cancel; true for Confirm. */
  confirmResetAll: () => Promise<boolean>
  /** Offers a text as a file download. */
  saveFile: (name: string, text: string, mediaType: string) => void
}

export interface ShownGroup {
  viewName: ShortcutGroup
  rows: ShortcutListEntry[]
}

export interface UseShortcutsCardReturn {
  filter: ShallowRef<string>
  /** Names of the open sections. */
  openSections: ShallowRef<string[]>
  shownGroups: ComputedRef<ShownGroup[]>
  build: () => void
  collapseAll: () => void
  expandAll: () => void
  record: (entry: ShortcutListEntry, binding: Combination) => void
  reset: (entry: ShortcutListEntry) => void
  resetAll: () => Promise<void>
  exportShortcuts: () => void
  /** Imports the text `read` gives; a read that fails is reported as a file of the wrong format. */
  importFrom: (read: () => Promise<string>) => Promise<void>
}

export function useShortcutsCard(options: UseShortcutsCardOptions): UseShortcutsCardReturn {
  const { registry, t, notify } = options
  const groups = shallowRef<ShortcutGroupList[]>([])
  const filter = shallowRef('')
  const openSections = shallowRef<string[]>([])

  function build(): void {
    groups.value = registry.getAllShortcuts()
  }

  const shownGroups = computed<ShownGroup[]>(() => {
    const needle = filter.value.toLowerCase()
    return groups.value
      .map((group) => ({
        viewName: group.viewName,
        rows:
          needle === ''
            ? group.shortcuts
            : group.shortcuts.filter((row) => t(row.description).toLowerCase().includes(needle)),
      }))
      .filter((group) => group.rows.length > 0)
  })

  function record(entry: ShortcutListEntry, binding: Combination): void {
    const conflicts = registry.findConflicts(entry.viewName, entry.actionName, binding)
    if (conflicts.length > 0) {
      notify('warning', t('settings.shortcutConflict', { action: conflicts.map((c) => t(c.description)).join(', ') }))
    }
    registry.setShortcut(entry.viewName, entry.actionName, { key: binding.key, modifiers: [...binding.modifiers] })
    build()
    notify('success', t('settings.shortcutSaved'))
  }

  function reset(entry: ShortcutListEntry): void {
    registry.resetShortcut(entry.viewName, entry.actionName)
    build()
    notify('success', t('settings.shortcutSaved'))
  }

  async function resetAll(): Promise<void> {
    if (!(await options.confirmResetAll())) return
    registry.resetAllShortcuts()
    build()
    notify('success', t('settings.shortcutsReset'))
  }

  function exportShortcuts(): void {
    options.saveFile(SHORTCUTS_FILE_NAME, registry.exportShortcuts(), 'application/json')
    notify('success', t('settings.shortcutsExported'))
  }

  async function importFrom(read: () => Promise<string>): Promise<void> {
    let text: string
    try {
      text = await read()
    } catch {
      notify('error', t('settings.invalidFileFormat'))
      return
    }
    const result = registry.importShortcuts(text)
    if (!result.success) {
      notify('error', `${t('settings.shortcutsImportFailed')}: ${result.error}`)
      return
    }
    build()
    notify('success', t('settings.shortcutsImported'))
  }

  return {
    filter,
    openSections,
    shownGroups,
    build,
    collapseAll: () => (openSections.value = []),
    expandAll: () => (openSections.value = groups.value.map((g) => g.viewName)),
    record,
    reset,
    resetAll,
    exportShortcuts,
    importFrom,
  }
}
