// The folder that holds a path, for the service's open request and for the views' folder navigation.

/** "/" when the path contains one, otherwise "\". */
export function pathSeparator(path: string): '/' | '\\' {
  return path.includes('/') ? '/' : '\\'
}

/** The path without its last piece, split and joined at its separator: /srv/a/b.txt gives /srv/a, /b.txt gives "". */
export function containingFolder(path: string): string {
  const separator = pathSeparator(path)
  const pieces = path.split(separator)
  pieces.pop()
  return pieces.join(separator)
}
