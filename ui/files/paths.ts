// Values derived from a file path, shared by the file actions and the views' folder navigation.
import { containingFolder, pathSeparator } from '@/service/paths'

/** A path that starts with "/" and ends with ".app": a macOS application, offered "Open as Admin" like a file. */
export function isAppBundle(path: string): boolean {
  return path.startsWith('/') && path.endsWith('.app')
}

// The folder of a path (also the work folder of an open request) and the percent-encoding of paths are the
// service client's; they are re-exported here so the views find every path helper in one place.
export { containingFolder, pathSeparator } from '@/service/paths'
export { encodeComponent as percentEncode } from '@/service/apiClient'

/**
 * The folder a search is narrowed to for an entry: its own path for a folder, the containing folder
 * for a file, with the separator appended unless empty or already there. C:\x\y.txt gives C:\x\.
 */
export function folderFilterFor(fullPath: string, isFolder: boolean): string {
  const folder = isFolder ? fullPath : containingFolder(fullPath)
  const separator = pathSeparator(fullPath)
  if (folder === '' || folder.endsWith(separator)) return folder
  return folder + separator
}

/**
 * The folder above a path filter, ending with its separator, or empty at the top: C:\\a\\b\\ gives C:\\a\\,
 * /Users/x/ gives /Users/, /Users/ and C:\\ give empty.
 */
export function parentPath(path: string): string {
  const separator = pathSeparator(path)
  const folder = containingFolder(path.endsWith(separator) ? path.slice(0, -1) : path)
  return folder === '' ? '' : folder + separator
}
