// The two kinds of record a file action works on.
import type { FileEntry } from '@/service/types'
import { isAppBundle } from './paths'

/** A tile of the launcher panel: it names no server, so its requests go to the logged-in service unrouted. */
export interface LauncherItemTarget {
  name: string
  path: string
  isFolder: boolean
  /** The item has no full path yet; most actions only warn. */
  needsPath: boolean
}

/** A result row (possibly with an icon the view attached) or a launcher item. */
export type ActionTarget = FileEntry | LauncherItemTarget

export function isLauncherItem(target: ActionTarget): target is LauncherItemTarget {
  return !('full_path' in target) && 'path' in target
}

export function targetPath(target: ActionTarget): string {
  return isLauncherItem(target) ? target.path : target.full_path
}

export function targetIsFolder(target: ActionTarget): boolean {
  return isLauncherItem(target) ? Boolean(target.isFolder) : Boolean(target.folder)
}

/** Files, and folders that are macOS applications, are offered "Open as Admin". */
export function offersAdmin(target: ActionTarget): boolean {
  return !targetIsFolder(target) || isAppBundle(targetPath(target))
}

/** The server a request about the target is routed to (`x-proxy`); none for a launcher item. */
export function targetServer(target: ActionTarget): string | undefined {
  return isLauncherItem(target) ? undefined : target.server_name
}
