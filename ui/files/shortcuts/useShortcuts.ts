// A view's access to the shortcut table: the effective bindings of its group and the global group.
import { computed, type ComputedRef } from 'vue'
import { DEFAULT_SHORTCUTS, type ShortcutAction, type ShortcutBinding, type ShortcutGroup } from './table'
import { bindingParts, formatBinding, matchBinding, type KeyPress } from './keys'
import { shortcutRegistry, type ShortcutRegistry } from './registry'

export interface UseShortcutsReturn {
  /** Action name to effective binding: the global actions and the group's (the group's win). */
  shortcuts: ComputedRef<Record<string, ShortcutBinding>>
  matchShortcut(event: KeyPress, action: ShortcutAction | string): boolean
  formatShortcut(action: ShortcutAction | string): string
  getShortcutParts(action: ShortcutAction | string): string[]
}

export function useShortcuts(
  group: ShortcutGroup = 'global',
  registry: ShortcutRegistry = shortcutRegistry(),
): UseShortcutsReturn {
  const shortcuts = computed(() => {
    // Reading the overrides makes the map follow every change of them.
    void registry.overrides
    const map: Record<string, ShortcutBinding> = {}
    const groups: ShortcutGroup[] = group === 'global' ? ['global'] : ['global', group]
    for (const g of groups) {
      for (const action of Object.keys(DEFAULT_SHORTCUTS[g])) map[action] = registry.getShortcut(g, action)!
    }
    return map
  })
  const binding = (action: string) =>
    Object.prototype.hasOwnProperty.call(shortcuts.value, action) ? shortcuts.value[action] : undefined
  return {
    shortcuts,
    matchShortcut: (event, action) => matchBinding(event, binding(action), registry.isMac),
    formatShortcut: (action) => formatBinding(binding(action), registry.isMac),
    getShortcutParts: (action) => bindingParts(binding(action), registry.isMac),
  }
}
