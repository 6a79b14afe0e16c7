// The option record of the quick launcher.
import type { PreferenceStore } from '@/service/preferenceStore'
import { CONTENT_PLUGINS, readKind, type ContentPlugin, type Kind } from './fileSearchOptions'
import { readDistinctList, readFlagDefaultOn, writeFlag } from './storedValues'

export interface LauncherSearchOptions {
  search_content: string
  content_plugin: ContentPlugin[]
  kind: Kind
  load_icons: boolean
}

export const LauncherPrefKeys = {
  content_plugin: 'quickLauncherContentPlugins',
  kind: 'quickLauncherKindPref',
  load_icons: 'quickLauncherLoadIcons',
} as const satisfies Partial<Record<keyof LauncherSearchOptions, string>>

export const LauncherViewKeys = {
  pageSelection: 'quickLauncherPageSelection',
  pageSize: 'quickLauncherPageSizePref',
  fontSize: 'quickLauncherFontSizePref',
  rowHeight: 'quickLauncherRowHeightPref',
} as const

export function defaultLauncherSearchOptions(): LauncherSearchOptions {
  return { search_content: '', content_plugin: [''], kind: 0, load_icons: true }
}

export function loadLauncherSearchOptions(store: PreferenceStore): LauncherSearchOptions {
  const d = defaultLauncherSearchOptions()
  return {
    ...d,
    content_plugin: readDistinctList(store, LauncherPrefKeys.content_plugin, CONTENT_PLUGINS, d.content_plugin),
    kind: readKind(store, LauncherPrefKeys.kind),
    load_icons: readFlagDefaultOn(store, LauncherPrefKeys.load_icons),
  }
}

export function saveLauncherSearchOption(
  store: PreferenceStore,
  options: LauncherSearchOptions,
  field: keyof typeof LauncherPrefKeys,
): void {
  const key = LauncherPrefKeys[field]
  if (field === 'load_icons') writeFlag(store, key, options.load_icons)
  else if (field === 'kind') store.set(key, String(options.kind))
  else store.set(key, JSON.stringify(options.content_plugin))
}
