// The user's shortcut overrides: loading, saving, effective bindings, conflicts, export and import.
import { shallowRef, type ShallowRef } from 'vue'
import type { MessageKey } from '@/frame/i18n'
import { preferenceStore, type PreferenceStore } from '@/service/preferenceStore'
import {
  DEFAULT_SHORTCUTS,
  SHORTCUT_GROUPS,
  shortcutId,
  type DefaultShortcutBinding,
  type ShortcutGroup,
} from './table'
import { detectMac } from './keys'

export const SHORTCUTS_STORE_KEY = 'keyboard_shortcuts'

/** An override as stored: the key and modifiers only. */
export interface ShortcutOverride {
  key: string
  modifiers: string[]
}

/** Overrides by identity text (as in search.copy). */
export type ShortcutOverrides = Record<string, ShortcutOverride>

export interface ShortcutFile {
  version: 1
  shortcuts: ShortcutOverrides
}

export interface ShortcutListEntry {
  id: string
  viewName: string
  actionName: string
  key: string
  modifiers: string[]
  description: MessageKey
  isModified: boolean
}

export interface ShortcutGroupList {
  viewName: ShortcutGroup
  shortcuts: ShortcutListEntry[]
}

export interface ShortcutConflict {
  viewName: string
  actionName: string
  description: MessageKey
}

export type ImportResult = { success: true } | { success: false; error: string }

export interface ShortcutRegistryOptions {
  store?: Pick<PreferenceStore, 'get' | 'set'>
  isMac?: boolean
  log?: (...parts: unknown[]) => void
}

function sameModifiers(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false
  const x = [...a].sort()
  const y = [...b].sort()
  return x.every((m, i) => m === y[i])
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

export class ShortcutRegistry {
  readonly isMac: boolean
  private readonly store: Pick<PreferenceStore, 'get' | 'set'>
  private readonly log: (...parts: unknown[]) => void
  private readonly state: ShallowRef<ShortcutOverrides> = shallowRef({})
  private loaded = false

  constructor(options: ShortcutRegistryOptions = {}) {
    this.store = options.store ?? preferenceStore()
    this.isMac = options.isMac ?? detectMac()
    this.log = options.log ?? ((...parts) => console.error(...parts))
  }

  /** The overrides, read from the store on first use. Reactive: replaced as a whole on every change. */
  get overrides(): ShortcutOverrides {
    this.ensureLoaded()
    return this.state.value
  }

  private ensureLoaded(): void {
    if (this.loaded) return
    this.loaded = true
    const text = this.store.get(SHORTCUTS_STORE_KEY)
    if (text === null) return
    try {
      const parsed: unknown = JSON.parse(text)
      if (isPlainObject(parsed) && parsed.version === 1 && isPlainObject(parsed.shortcuts)) {
        this.state.value = parsed.shortcuts as ShortcutOverrides
      }
    } catch (error) {
      this.log('Failed to load keyboard shortcuts from storage:', error)
    }
  }

  private commit(next: ShortcutOverrides): void {
    this.loaded = true
    this.state.value = next
    try {
      this.store.set(SHORTCUTS_STORE_KEY, JSON.stringify(this.fileForm()))
    } catch (error) {
      this.log('Failed to save keyboard shortcuts to storage:', error)
    }
  }

  private fileForm(): ShortcutFile {
    return { version: 1, shortcuts: this.overrides }
  }

  /** The default with the override's fields laid over it; undefined for an action the table lacks. */
  getShortcut(group: string, action: string): DefaultShortcutBinding | undefined {
    const defaults = DEFAULT_SHORTCUTS[group as ShortcutGroup]
    const base = defaults && Object.prototype.hasOwnProperty.call(defaults, action) ? defaults[action] : undefined
    if (!base) return undefined
    const override = this.overrides[shortcutId(group, action)]
    const { key, modifiers, description } = base
    const binding: DefaultShortcutBinding = { key, modifiers: [...modifiers], description }
    if (isPlainObject(override)) {
      // Imported entries are kept as given; only well-typed fields take effect.
      if (typeof override.key === 'string' && override.key !== '') binding.key = override.key
      if (Array.isArray(override.modifiers) && override.modifiers.every((m) => typeof m === 'string')) {
        binding.modifiers = [...override.modifiers]
      }
    }
    return binding
  }

  /** Stores a binding; one that equals the default (key exactly, modifiers as a set) removes the override. */
  setShortcut(group: string, action: string, binding: { key: string; modifiers?: string[] }): void {
    const id = shortcutId(group, action)
    const modifiers = binding.modifiers ?? []
    const base = DEFAULT_SHORTCUTS[group as ShortcutGroup]?.[action]
    const next = { ...this.overrides }
    if (base && base.key === binding.key && sameModifiers(base.modifiers, modifiers)) {
      delete next[id]
    } else {
      next[id] = { key: binding.key, modifiers: [...modifiers] }
    }
    this.commit(next)
  }

  resetShortcut(group: string, action: string): void {
    const next = { ...this.overrides }
    delete next[shortcutId(group, action)]
    this.commit(next)
  }

  resetAllShortcuts(): void {
    this.commit({})
  }

  isModified(group: string, action: string): boolean {
    return Object.prototype.hasOwnProperty.call(this.overrides, shortcutId(group, action))
  }

  /** Every group in table order with its actions' effective bindings. */
  getAllShortcuts(): ShortcutGroupList[] {
    return SHORTCUT_GROUPS.map((group) => ({
      viewName: group,
      shortcuts: Object.keys(DEFAULT_SHORTCUTS[group]).map((action) => {
        const binding = this.getShortcut(group, action)!
        return {
          id: shortcutId(group, action),
          viewName: group,
          actionName: action,
          key: binding.key,
          modifiers: binding.modifiers,
          description: binding.description,
          isModified: this.isModified(group, action),
        }
      }),
    }))
  }

  /**
   * The actions whose effective binding equals `binding`: other actions of the same group and, for a
   * view group, the global actions. Other view groups are never in the way of each other.
   */
  findConflicts(group: string, action: string, binding: { key: string; modifiers?: string[] }): ShortcutConflict[] {
    const wantedKey = binding.key.toLowerCase()
    const wantedMods = binding.modifiers ?? []
    const conflicts: ShortcutConflict[] = []
    const examine = (view: ShortcutGroup, skipAction?: string) => {
      for (const name of Object.keys(DEFAULT_SHORTCUTS[view])) {
        if (name === skipAction) continue
        const other = this.getShortcut(view, name)!
        if (other.key.toLowerCase() === wantedKey && sameModifiers(other.modifiers, wantedMods)) {
          conflicts.push({ viewName: view, actionName: name, description: other.description })
        }
      }
    }
    if ((SHORTCUT_GROUPS as readonly string[]).includes(group)) examine(group as ShortcutGroup, action)
    if (group !== 'global') examine('global')
    return conflicts
  }

  /** The overrides as the shortcut file, JSON indented by two spaces. */
  exportShortcuts(): string {
    return JSON.stringify(this.fileForm(), null, 2)
  }

  /** Replaces every override with those of a shortcut file; a failed import changes nothing. */
  importShortcuts(text: string): ImportResult {
    let parsed: unknown
    try {
      parsed = JSON.parse(text)
    } catch (error) {
      return { success: false, error: error instanceof Error ? error.message : String(error) }
    }
    if (!isPlainObject(parsed) || parsed.version !== 1) return { success: false, error: 'Incompatible version' }
    if (!isPlainObject(parsed.shortcuts)) return { success: false, error: 'Invalid format' }
    for (const [id, value] of Object.entries(parsed.shortcuts)) {
      if (!id.includes('.')) return { success: false, error: `Invalid shortcut key: ${id}` }
      if (!isPlainObject(value) || typeof value.key !== 'string' || value.key === '') {
        return { success: false, error: `Invalid shortcut value for: ${id}` }
      }
    }
    this.commit(parsed.shortcuts as ShortcutOverrides)
    return { success: true }
  }
}

let shared: ShortcutRegistry | undefined

/** The one registry of the interface layer, over the page's preference store. */
export function shortcutRegistry(): ShortcutRegistry {
  shared ??= new ShortcutRegistry()
  return shared
}
