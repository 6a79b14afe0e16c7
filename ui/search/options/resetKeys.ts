// Keys each view's Reset removes, taken from the views' key records: every option key, plus the view settings
// that are part of a search; the display settings (and the section's open state) are kept. History and presets
// are never touched.
import type { PreferenceStore } from '@/service/preferenceStore'
import { ContentPrefKeys, ContentViewKeys } from './contentSearchOptions'
import { FileSearchPrefKeys, FileSearchViewKeys } from './fileSearchOptions'
import { LauncherPrefKeys, LauncherViewKeys } from './launcherSearchOptions'

const { advancedExpression, pageSelection, ...fileDisplay } = FileSearchViewKeys
const { advancedExpression: contentAdvancedExpression, ...contentDisplay } = ContentViewKeys
const { pageSize: launcherPageSize, ...launcherDisplay } = LauncherViewKeys

export const RESET_KEYS = {
  search: [...Object.values(FileSearchPrefKeys), advancedExpression, pageSelection],
  contentSearch: [...Object.values(ContentPrefKeys), contentAdvancedExpression],
  // The quick launcher's page size is one of its options, not a display setting.
  quickLauncher: [...Object.values(LauncherPrefKeys), launcherPageSize],
} as const

export const KEPT_ON_RESET = {
  search: Object.values(fileDisplay),
  contentSearch: Object.values(contentDisplay),
  quickLauncher: Object.values(launcherDisplay),
} as const

export type ResettableView = keyof typeof RESET_KEYS

export function removeViewKeys(store: PreferenceStore, view: ResettableView): void {
  for (const key of RESET_KEYS[view]) store.remove(key)
}
