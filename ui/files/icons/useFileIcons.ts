// A result view's icons: one fetch per page, and the addresses of pages no longer shown released, so a
// long session holds the icons of one page rather than of every page it ever showed.
import { getCurrentScope, onScopeDispose, toValue, type MaybeRefOrGetter } from 'vue'
import type { ApiClient } from '@/service/apiClient'
import { fetchIconMap, ICON_SIZE, type FetchIconsDeps, type IconRow } from './fetchIcons'
import { iconRegistry, type IconRegistry } from './iconRegistry'

export interface UseFileIconsOptions extends FetchIconsDeps {
  /** The view's client; none means no service address, so no icons. */
  api: MaybeRefOrGetter<ApiClient | null | undefined>
  /** The view's Load Icons switch. */
  enabled: MaybeRefOrGetter<boolean>
  size?: number
}

export interface UseFileIconsReturn {
  /**
   * Sets the `icon` of a page's rows (or clears them with icons off) before the view shows the page.
   * When it resolves, the addresses of this view's earlier pages that these rows do not use are
   * released. A call overtaken by a later one that resolved first releases its own addresses and
   * leaves its rows without icons. Rows are changed in place and returned; a view that keeps its rows
   * in a shallow ref assigns them again.
   */
  loadPageIcons<Row extends IconRow>(rows: Row[]): Promise<Row[]>
  /** The Load Icons switch changed while rows are shown: fetch their icons, or remove them. */
  loadRowIcons<Row extends IconRow>(rows: Row[], enabled?: boolean): Promise<Row[]>
  /** Releases every address this view created; called by itself when the view's scope ends. */
  releaseIcons(): void
  /** The number of addresses this view holds. */
  readonly heldCount: number
}

export function useFileIcons(options: UseFileIconsOptions): UseFileIconsReturn {
  const registry: IconRegistry = options.registry ?? iconRegistry
  const size = options.size ?? ICON_SIZE
  const deps: FetchIconsDeps = { registry, log: options.log }
  // The addresses each page of this view holds, by call number.
  const held = new Map<number, Set<string>>()
  let calls = 0
  let shown = 0

  function releaseCall(call: number) {
    const urls = held.get(call)
    if (!urls) return
    held.delete(call)
    registry.release(urls)
  }

  async function load<Row extends IconRow>(rows: Row[], enabled: boolean): Promise<Row[]> {
    const call = ++calls
    const api = toValue(options.api)
    let map = new Map<string, string>()
    if (enabled && api && rows.length > 0) map = await fetchIconMap(api, rows, size, deps)
    held.set(call, new Set(map.values()))
    if (call < shown) {
      // A later page is already on screen: this one will not be shown with icons.
      releaseCall(call)
      for (const row of rows) row.icon = null
      return rows
    }
    shown = call
    for (const row of rows) row.icon = map.get(row.full_path) ?? null
    for (const earlier of [...held.keys()]) if (earlier < call) releaseCall(earlier)
    return rows
  }

  function releaseAll() {
    for (const call of [...held.keys()]) releaseCall(call)
  }

  if (getCurrentScope()) onScopeDispose(releaseAll)

  return {
    loadPageIcons: (rows) => load(rows, toValue(options.enabled)),
    loadRowIcons: (rows, enabled) => load(rows, enabled ?? toValue(options.enabled)),
    releaseIcons: releaseAll,
    get heldCount() {
      let n = 0
      for (const urls of held.values()) n += urls.size
      return n
    },
  }
}
