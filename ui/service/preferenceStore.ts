// The interface layer's persistent key-value store of texts (the web view's local storage).

/** The part of the Web Storage API the store needs; tests pass a plain object. */
export interface StringStorage {
  getItem(key: string): string | null
  setItem(key: string, value: string): void
  removeItem(key: string): void
}

/** A storage held in memory, for tests and for pages without local storage. */
export function createMemoryStorage(
  initial: Record<string, string> = {},
): StringStorage & { readonly data: Map<string, string> } {
  const data = new Map(Object.entries(initial))
  return {
    data,
    getItem: (key) => (data.has(key) ? data.get(key)! : null),
    setItem: (key, value) => void data.set(key, String(value)),
    removeItem: (key) => void data.delete(key),
  }
}

export class PreferenceStore {
  constructor(private readonly storage: StringStorage) {}

  get(key: string): string | null {
    return this.storage.getItem(key)
  }

  set(key: string, value: string): void {
    this.storage.setItem(key, value)
  }

  remove(key: string): void {
    this.storage.removeItem(key)
  }

  has(key: string): boolean {
    return this.storage.getItem(key) !== null
  }

  /** Parses the stored JSON text; throws a SyntaxError on a text that is not JSON. Missing gives undefined. */
  getJson<T>(key: string): T | undefined {
    const text = this.get(key)
    return text === null ? undefined : (JSON.parse(text) as T)
  }

  setJson(key: string, value: unknown): void {
    this.set(key, JSON.stringify(value))
  }
}

let shared: PreferenceStore | undefined

/** The store over the page's local storage (one per page). */
export function preferenceStore(): PreferenceStore {
  if (!shared) {
    let storage: StringStorage
    try {
      storage = globalThis.localStorage ?? createMemoryStorage()
    } catch {
      storage = createMemoryStorage()
    }
    shared = new PreferenceStore(storage)
  }
  return shared
}

/**
 * One line in the console for a stored value that cannot be read, whose default is used instead. The value
 * itself is not printed: it may be huge, or hold what the user typed.
 */
export function reportUnreadable(key: string): void {
  console.warn(`Stored setting "${key}" could not be read; its default is used.`)
}
