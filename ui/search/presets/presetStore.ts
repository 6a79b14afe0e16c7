// The search presets: named option sets of the result views in one list of at most 100 records, newest
// first, kept in the preference store under "search_presets". Each view works on the presets of its page type.
import { computed, shallowRef, type ComputedRef, type ShallowRef } from 'vue'
import type { PreferenceStore } from '@/service/preferenceStore'
import { copyJson, generateId, isPlainRecord, isWholeNumber, type JsonRecord } from '../history/records'
import { PAGE_TYPES, perPage, type PageType } from '../resultPages'

export { PAGE_TYPES, type PageType }

export interface PresetRecord {
  id: string
  name: string
  pageType: PageType
  createdAt: number
  updatedAt: number
  params: JsonRecord
  /** Fields an imported file carried beyond these are kept. */
  [extra: string]: unknown
}

export const PRESETS_KEY = 'search_presets'
export const MAX_PRESETS = 100
/** Larger preset files are refused whole. */
export const MAX_IMPORT_CHARS = 10 * 1024 * 1024

/** The download names of "Export All", by page type. */
export const EXPORT_FILE_NAMES: Record<PageType, string> = perPage((page) => page.presetsFile)

export type ConflictChoice = 'skip' | 'overwrite' | 'rename'
/** Asked once per name conflict of an import; the import waits for the answer. */
export type ConflictHandler = (preset: PresetRecord) => ConflictChoice | Promise<ConflictChoice>

export interface ImportResult {
  success: boolean
  imported: number
  skipped: number
  errors: string[]
}

export interface PresetStoreOptions {
  store: PreferenceStore
  now?: () => number
  random?: () => number
  logError?: (...args: unknown[]) => void
}

/** The presets of one page type, and the operations on them. */
export interface PagePresets {
  presets: ComputedRef<PresetRecord[]>
  savePreset: (name: string, params: JsonRecord, id?: string) => PresetRecord
  deletePreset: (id: string) => void
  renamePreset: (id: string, name: string) => void
  isNameExists: (name: string, excludeId?: string) => boolean
  generateUniqueName: (name: string) => string
  exportPresets: (ids?: string[]) => string
  importPresets: (text: string, onConflict?: ConflictHandler) => Promise<ImportResult>
  loadPresets: () => void
}

export interface PresetStore {
  records: ShallowRef<PresetRecord[]>
  loadPresets: () => void
  forPage: (pageType: PageType) => PagePresets
}

const isPageType = (value: unknown): value is PageType => (PAGE_TYPES as readonly unknown[]).includes(value)

/**
 * A record from outside (the store, a file) as a fresh object, or a text saying why it is refused: the id,
 * name, page type and times must be of their kinds, the name not empty once cut, the parameters an object.
 * Further fields are carried along; no key can reach a prototype.
 */
export function readPresetRecord(value: unknown): PresetRecord | string {
  const copy = copyJson(value)
  if (!isPlainRecord(copy)) return 'not an object of JSON data'
  if (!isPageType(copy.pageType)) return 'unknown page type'
  if (typeof copy.name !== 'string' || copy.name.trim() === '') return 'name is not a text'
  if (!isPlainRecord(copy.params)) return 'params is not an object'
  if (copy.id !== undefined && typeof copy.id !== 'string') return 'id is not a text'
  for (const time of ['createdAt', 'updatedAt'] as const) {
    if (copy[time] !== undefined && !isWholeNumber(copy[time])) return `${time} is not a whole number`
  }
  return { ...copy, name: copy.name.trim() } as PresetRecord
}

export function createPresetStore(options: PresetStoreOptions): PresetStore {
  const { store } = options
  const now = options.now ?? Date.now
  const logError = options.logError ?? console.error
  const records = shallowRef<PresetRecord[]>([])
  let loaded = false

  function loadPresets(): void {
    if (loaded) return
    loaded = true
    let parsed: unknown
    try {
      parsed = store.getJson<unknown>(PRESETS_KEY)
    } catch (error) {
      logError('Failed to load search presets:', error)
      return
    }
    if (parsed === undefined) return
    if (!Array.isArray(parsed)) {
      logError('Failed to load search presets:', new TypeError('the stored presets are not a list'))
      return
    }
    const kept: PresetRecord[] = []
    for (const item of parsed) {
      const record = readPresetRecord(item)
      if (
        typeof record !== 'string' &&
        typeof record.id === 'string' &&
        record.createdAt !== undefined &&
        record.updatedAt !== undefined
      ) {
        kept.push(record)
      }
    }
    if (kept.length !== parsed.length) {
      logError(
        'Failed to load search presets:',
        new TypeError(`${parsed.length - kept.length} stored records left out`),
      )
    }
    records.value = kept.slice(0, MAX_PRESETS)
  }

  /** Keeps the list in memory and writes it; a failed write is logged and the list in memory stays. */
  function save(list: PresetRecord[]): void {
    records.value = list.slice(0, MAX_PRESETS)
    try {
      store.setJson(PRESETS_KEY, records.value)
    } catch (error) {
      logError('Failed to save search presets:', error)
    }
  }

  const newId = (time: number) => generateId(time, options.random)

  function forPage(pageType: PageType): PagePresets {
    const presets = computed(() => records.value.filter((p) => p.pageType === pageType))

    const nameTaken = (list: readonly PresetRecord[], name: string, excludeId?: string) =>
      list.some((p) => p.pageType === pageType && p.name === name && p.id !== excludeId)

    const uniqueName = (list: readonly PresetRecord[], name: string) => {
      if (!nameTaken(list, name)) return name
      for (let n = 1; ; n++) if (!nameTaken(list, `${name} (${n})`)) return `${name} (${n})`
    }

    function savePreset(name: string, params: JsonRecord, id?: string): PresetRecord {
      loadPresets()
      const cut = name.trim()
      const time = now()
      const paramsCopy = (copyJson(params) as JsonRecord | undefined) ?? {}
      const index = id === undefined ? -1 : records.value.findIndex((p) => p.id === id && p.pageType === pageType)
      if (index >= 0) {
        const updated = { ...records.value[index]!, name: cut, params: paramsCopy, updatedAt: time }
        save(records.value.map((p, i) => (i === index ? updated : p)))
        return updated
      }
      const created: PresetRecord = {
        id: newId(time),
        name: cut,
        pageType,
        createdAt: time,
        updatedAt: time,
        params: paramsCopy,
      }
      save([created, ...records.value])
      return created
    }

    function renamePreset(id: string, name: string): void {
      loadPresets()
      const time = now()
      save(records.value.map((p) => (p.id === id ? { ...p, name: name.trim(), updatedAt: time } : p)))
    }

    function deletePreset(id: string): void {
      loadPresets()
      save(records.value.filter((p) => p.id !== id))
    }

    function exportPresets(ids?: string[]): string {
      loadPresets()
      const chosen = ids ? records.value.filter((p) => ids.includes(p.id)) : presets.value
      return JSON.stringify({ version: 1, exportedAt: new Date(now()).toISOString(), presets: chosen }, null, 2)
    }

    async function importPresets(text: string, onConflict?: ConflictHandler): Promise<ImportResult> {
      loadPresets()
      const result: ImportResult = { success: false, imported: 0, skipped: 0, errors: [] }
      if (text.length > MAX_IMPORT_CHARS) {
        result.errors.push(`File too large: more than ${MAX_IMPORT_CHARS} characters`)
        return result
      }
      let file: unknown
      try {
        file = JSON.parse(text)
      } catch (error) {
        result.errors.push(`Parse error: ${error instanceof Error ? error.message : String(error)}`)
        return result
      }
      if (!isPlainRecord(file) || !Array.isArray(file.presets)) {
        result.errors.push('Invalid format: missing presets array')
        return result
      }
      // The import works on its own list; the store changes only once, at the end.
      let list = [...records.value]
      for (const [index, item] of file.presets.entries()) {
        if (!isPlainRecord(item) || item.pageType !== pageType) continue
        const record = readPresetRecord(item)
        if (typeof record === 'string') {
          result.errors.push(`Preset ${index}: ${record}`)
          continue
        }
        const time = now()
        const existing = list.findIndex((p) => p.pageType === pageType && p.name === record.name)
        if (existing < 0) {
          list = [{ ...record, id: newId(time), createdAt: time, updatedAt: time }, ...list]
          result.imported++
          continue
        }
        const choice = onConflict ? await onConflict(record) : 'skip'
        if (choice === 'overwrite') {
          const replaced = { ...record, id: list[existing]!.id, updatedAt: time, createdAt: record.createdAt ?? time }
          list = list.map((p, i) => (i === existing ? replaced : p))
          result.imported++
        } else if (choice === 'rename') {
          list = [
            { ...record, id: newId(time), name: uniqueName(list, record.name), createdAt: time, updatedAt: time },
            ...list,
          ]
          result.imported++
        } else {
          result.skipped++
        }
      }
      if (result.imported > 0) save(list)
      result.success = true
      return result
    }

    return {
      presets,
      savePreset,
      deletePreset,
      renamePreset,
      isNameExists: (name, excludeId) => (loadPresets(), nameTaken(records.value, name.trim(), excludeId)),
      generateUniqueName: (name) => (loadPresets(), uniqueName(records.value, name)),
      exportPresets,
      importPresets,
      loadPresets,
    }
  }

  return { records, loadPresets, forPage }
}

const shared = new WeakMap<PreferenceStore, PresetStore>()

/** The one preset store of a preference store, shared by every preset button and manage dialog. */
export function sharedPresetStore(store: PreferenceStore): PresetStore {
  let presets = shared.get(store)
  if (!presets) {
    presets = createPresetStore({ store })
    shared.set(store, presets)
  }
  return presets
}
