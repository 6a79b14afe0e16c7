// The dark theme: the class `dark` on the document's root element, remembered under "theme".
import { reportUnreadable, type PreferenceStore } from '@/service/preferenceStore'

export const THEME_KEY = 'theme'
export const DARK_CLASS = 'dark'

/** At start only a stored "dark" turns the dark theme on. */
export function storedDark(store: PreferenceStore): boolean {
  const stored = store.get(THEME_KEY)
  if (stored !== null && stored !== 'dark' && stored !== 'light') reportUnreadable(THEME_KEY)
  return stored === 'dark'
}

export function applyDark(dark: boolean, root: Element = document.documentElement): void {
  root.classList.toggle(DARK_CLASS, dark)
}

/** Sets the theme and stores it as "dark" or "light". */
export function setDark(dark: boolean, store: PreferenceStore, root?: Element): void {
  applyDark(dark, root)
  store.set(THEME_KEY, dark ? 'dark' : 'light')
}
