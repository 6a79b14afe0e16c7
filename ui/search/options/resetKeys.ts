// Keys each view's Reset removes; the display settings it keeps are listed beside them. History and
// presets are never touched.
import type { PreferenceStore } from '@/service/preferenceStore'

export const RESET_KEYS = {
  search: [
    'advancedExpression',
    'modePref',
    'kindPref',
    'extCategory',
    'customExts',
    'caseSensitivePref',
    'searchByPref',
    'sortByPref',
    'sortAscPref',
    'contentPlugins',
    'modifiedFromPref',
    'modifiedToPref',
    'sizeFromPref',
    'sizeToPref',
    'loadIcons',
    'pathModePref',
    'wildcardOptions',
    'pageSelection',
  ],
  contentSearch: [
    'contentLinearPref',
    'contentModePref',
    'contentFuzzyDistancePref',
    'contentScoreTopKPref',
    'contentSortByPref',
    'contentSortAscPref',
    'contentSnippetPref',
    'contentSnippetRadiusPref',
    'contentFileSearchCondition',
    'contentAdvancedExpression',
    'contentLoadIcons',
  ],
  quickLauncher: ['quickLauncherContentPlugins', 'quickLauncherPageSizePref', 'quickLauncherKindPref', 'quickLauncherLoadIcons'],
} as const

export const KEPT_ON_RESET = {
  search: ['pageSizePref', 'fontSizePref', 'rowHeightPref'],
  contentSearch: [
    'contentPageSelection',
    'contentPageSizePref',
    'contentFontSizePref',
    'contentRowHeightPref',
    'contentAdvancedCollapse',
  ],
  quickLauncher: ['quickLauncherPageSelection', 'quickLauncherFontSizePref', 'quickLauncherRowHeightPref'],
} as const

export type ResettableView = keyof typeof RESET_KEYS

export function removeViewKeys(store: PreferenceStore, view: ResettableView): void {
  for (const key of RESET_KEYS[view]) store.remove(key)
}
