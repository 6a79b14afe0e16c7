// The find bar's keys and steps, as decisions without a page: which key press does what, and where a step lands.

export type FindKeyAction = 'openField' | 'closeField' | 'next' | 'previous'

export interface FindKeyPress {
  key: string
  ctrlKey: boolean
  metaKey: boolean
  altKey: boolean
  shiftKey: boolean
}

/** Where the key press happened. */
export interface FindKeyPlace {
  /** In the find field. */
  inField: boolean
  /** In the shown document (the preview's body, outside any control). */
  inDocument: boolean
  /** In a text field other than the find field. */
  typing: boolean
  fieldOpen: boolean
}

/**
 * What a key press in the open preview does to the find: Ctrl+F opens (or selects) the field, and so does "/"
 * outside a text field; Enter and Shift+Enter step in the field or the document, F3 and Shift+F3 anywhere;
 * Escape closes an open field (the host closes the preview when the field is closed). Null: the key is not the
 * find's.
 */
export function findKeyAction(press: FindKeyPress, place: FindKeyPlace): FindKeyAction | null {
  const plain = !press.ctrlKey && !press.metaKey && !press.altKey
  if (press.ctrlKey && !press.altKey && !press.metaKey && press.key.toLowerCase() === 'f' && !press.shiftKey)
    return 'openField'
  if (plain && press.key === '/' && !place.inField && !place.typing) return 'openField'
  if (plain && press.key === 'F3') return press.shiftKey ? 'previous' : 'next'
  if (plain && press.key === 'Enter' && (place.inField || place.inDocument)) return press.shiftKey ? 'previous' : 'next'
  if (press.key === 'Escape' && place.fieldOpen && plain && !press.shiftKey) return 'closeField'
  return null
}

/** The hit a step lands on: the next or previous one, round the ends; from no hit, the first or the last. */
export function stepHit(current: number, count: number, direction: 1 | -1): number {
  if (count <= 0) return -1
  if (current < 0 || current >= count) return direction > 0 ? 0 : count - 1
  return (current + direction + count) % count
}
