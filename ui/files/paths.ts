// Values derived from a file path, shared by the file actions and the views' folder navigation.

/** A path that starts with "/" and ends with ".app": a macOS application, offered "Open as Admin" like a file. */
export function isAppBundle(path: string): boolean {
  return path.startsWith('/') && path.endsWith('.app')
}

/** "/" when the path contains one, otherwise "\". */
export function pathSeparator(path: string): '/' | '\\' {
  return path.includes('/') ? '/' : '\\'
}

// The work folder of an open request and the percent-encoding of paths are the service client's; they
// are re-exported here so the views find every path helper in one place.
export { encodeComponent as percentEncode, workFolderOf as workFolder } from '@/service/apiClient'

/** The path without its last piece, split and joined at its separator: /srv/a/b.txt gives /srv/a, /b.txt gives "". */
export function containingFolder(path: string): string {
  const separator = pathSeparator(path)
  const pieces = path.split(separator)
  pieces.pop()
  return pieces.join(separator)
}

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
