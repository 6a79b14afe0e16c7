// The desktop's searches through the page: `quillmere query`, GNOME Shell's and KRunner's providers. The shell
// sends "desktop-query" ({id, text, limit}) and takes the answer back through `answer_desktop_query`
// ({id, rows} or {id, error, message}); "desktop-open" ({server_name, full_path, name, folder}) opens a row the
// shell handed out, as the quick launcher's Enter does, and remembers it. The search is the quick launcher's: its
// stored options, its request builder; the remembered matches go first unless the query says `history: false`.
import type { ApiClient } from '@/service/apiClient'
import type { PreferenceStore } from '@/service/preferenceStore'
import { SessionKeys } from '@/service/session'
import type { FileEntry } from '@/service/types'
import { loadLauncherSearchOptions } from '@/search/options/launcherSearchOptions'
import { buildLauncherRequest } from '@/search/options/requestBuilders'
import { mergeRemembered, rememberedFor } from '../frecency/rememberedRows'
import { isLearning, readRemembered, recordOpen, type RememberedEntry } from '../frecency/rememberedStore'

export const DESKTOP_QUERY_EVENT = 'desktop-query'
export const DESKTOP_OPEN_EVENT = 'desktop-open'
export const ANSWER_DESKTOP_QUERY = 'answer_desktop_query'
/** The shell answers a query itself as failed after 3 s; the request stops then too. */
export const DESKTOP_QUERY_TIMEOUT_MS = 3000
const MAX_LIMIT = 1000

export type DesktopRow = Pick<FileEntry, 'name' | 'server_name' | 'full_path' | 'size' | 'modified' | 'folder'>

export type DesktopAnswer =
  { id: number; rows: DesktopRow[] } | { id: number; error: 'not-logged-in' | 'failed'; message: string }

export interface DesktopQueryDeps {
  bridge: {
    listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void>
    invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>
  }
  store: PreferenceStore
  /** A client for the base address in use at the moment of the call. */
  api: () => ApiClient
  log?: Pick<Console, 'warn'>
  now?: () => number
}

interface QueryPayload {
  id: number
  text: string
  limit: number
  /** False: the service's rows alone, in its order (`quillmere query --no-history`). */
  history: boolean
}

function readQuery(payload: unknown): QueryPayload | null {
  const p = (payload ?? {}) as Partial<Record<keyof QueryPayload, unknown>>
  if (!Number.isSafeInteger(p.id) || typeof p.text !== 'string' || !Number.isSafeInteger(p.limit)) return null
  const limit = Math.min(Math.max(p.limit as number, 1), MAX_LIMIT)
  return { id: p.id as number, text: p.text, limit, history: p.history !== false }
}

/** A remembered entry the service did not return this time, as a row: no size, and no time (`query --json`: null). */
function rememberedRow({ name, server_name, full_path, folder }: RememberedEntry): DesktopRow {
  return { name, server_name, full_path, size: 0, modified: '', folder }
}

/** Answers one query: nothing goes to the service while no one is logged in. */
export async function answerQuery(
  deps: Pick<DesktopQueryDeps, 'store' | 'api' | 'now'>,
  query: QueryPayload,
): Promise<DesktopAnswer> {
  if (!deps.store.has(SessionKeys.accessToken))
    return { id: query.id, error: 'not-logged-in', message: 'not logged in' }
  const options = { ...loadLauncherSearchOptions(deps.store), search_content: query.text }
  try {
    const page = await deps.api().quickLauncher(buildLauncherRequest(options, 0, query.limit - 1), {
      timeoutMs: DESKTOP_QUERY_TIMEOUT_MS,
    })
    const rows = page.data.slice(0, query.limit).map(({ name, server_name, full_path, size, modified, folder }) => ({
      name,
      server_name,
      full_path,
      size,
      modified,
      folder,
    }))
    if (!query.history || !isLearning(deps.store)) return { id: query.id, rows }
    const remembered = rememberedFor(readRemembered({ store: deps.store, now: deps.now }), options, query.limit)
    return { id: query.id, rows: mergeRemembered(remembered, rows, query.limit, rememberedRow) }
  } catch (error) {
    return { id: query.id, error: 'failed', message: error instanceof Error ? error.message : String(error) }
  }
}

/** The last piece of a path, for a row whose name the shell did not pass on. */
function lastSegment(path: string): string {
  const pieces = path.split(/[/\\]/)
  return pieces.at(-1) || pieces.at(-2) || path
}

/** Opens a row as the quick launcher's Enter does, and remembers it once opened; ignored while no one is logged in. */
export async function openDesktopRow(
  deps: Pick<DesktopQueryDeps, 'store' | 'api' | 'now'>,
  payload: unknown,
): Promise<void> {
  const p = (payload ?? {}) as Partial<Record<'server_name' | 'full_path' | 'name' | 'folder', unknown>>
  if (typeof p.full_path !== 'string' || p.full_path === '' || typeof p.server_name !== 'string') return
  if (!deps.store.has(SessionKeys.accessToken)) return
  await deps.api().openFile(p.full_path, false, { server: p.server_name })
  recordOpen(
    { store: deps.store, now: deps.now },
    {
      server_name: p.server_name,
      full_path: p.full_path,
      name: typeof p.name === 'string' && p.name !== '' ? p.name : lastSegment(p.full_path),
      folder: p.folder === true,
    },
  )
}

/** Starts both listeners; resolves to false when the shell is not there. */
export async function installDesktopQueries(deps: DesktopQueryDeps): Promise<boolean> {
  const log = deps.log ?? console
  try {
    await deps.bridge.listen(DESKTOP_QUERY_EVENT, (payload) => {
      const query = readQuery(payload)
      if (!query) {
        log.warn('A desktop query that cannot be read was ignored')
        return
      }
      void answerQuery(deps, query).then((answer) =>
        deps.bridge
          .invoke(ANSWER_DESKTOP_QUERY, answer)
          .catch((error) => log.warn('The desktop query answer was refused:', error)),
      )
    })
    await deps.bridge.listen(DESKTOP_OPEN_EVENT, (payload) => {
      openDesktopRow(deps, payload).catch((error) => log.warn('Opening a desktop search result failed:', error))
    })
    return true
  } catch {
    return false
  }
}
