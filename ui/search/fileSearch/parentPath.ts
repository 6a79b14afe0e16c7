/**
 * The folder above a path filter, ending with its separator ("/" when the path holds one, else "\"),
 * or empty at the top: C:\a\b\ gives C:\a\, /Users/x/ gives /Users/, /Users/ and C:\ give empty.
 */
export function parentPath(path: string): string {
  if (path === '') return ''
  const separator = path.includes('/') ? '/' : '\\'
  const trimmed = path.endsWith(separator) ? path.slice(0, -1) : path
  const cut = trimmed.lastIndexOf(separator)
  const rest = cut < 0 ? '' : trimmed.slice(0, cut)
  return rest === '' ? '' : rest + separator
}
