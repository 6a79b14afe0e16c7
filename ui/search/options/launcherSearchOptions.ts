// The option record of the quick launcher and its table of fields.
import type { PreferenceStore } from '@/service/preferenceStore'
import type { QuickLauncherRequest } from '@/service/types'
import { rewriteExpression } from './expression'
import { FILE_SEARCH_FIELDS, type ContentPlugin, type Kind } from './fileSearchOptions'
import {
  defaultsOf,
  flag,
  keptWhenHeld,
  loadRecord,
  prefKeysOf,
  saveField,
  text,
  type OptionTable,
} from './optionFields'
import { flagOnForm, storedAs } from './storedValues'

export interface LauncherSearchOptions {
  search_content: string
  content_plugin: ContentPlugin[]
  kind: Kind
  load_icons: boolean
}

/** The match settings every launcher search sends. */
const FIXED_MATCH = {
  mode: 'wildcard',
  case_sensitive: false,
  search_by: 'full_path',
  sort_by: 'modified',
  sort_asc: false,
} as const

// Plugins and kind read, label, send and keep like the file-name record's; the launcher stores them under its own
// keys, and has no file condition.
const { stored: pluginForm, condition: _pluginCondition, ...plugins } = FILE_SEARCH_FIELDS.content_plugin
const { stored: kindForm, condition: _kindCondition, ...kinds } = FILE_SEARCH_FIELDS.kind

/** The quick launcher's record, one row per field, in the order of the request's members. */
export const LAUNCHER_SEARCH_FIELDS = {
  search_content: {
    domain: text,
    fallback: '',
    // Always rewritten (the launcher has no advanced expression), followed by the fixed match settings.
    wire: { members: (o) => ({ search_content: rewriteExpression(o.search_content), ...FIXED_MATCH }) },
    preset: keptWhenHeld,
  },
  content_plugin: {
    ...plugins,
    stored: storedAs('quickLauncherContentPlugins', pluginForm),
  },
  kind: {
    ...kinds,
    stored: storedAs('quickLauncherKindPref', kindForm),
  },
  load_icons: {
    domain: flag,
    fallback: true,
    stored: storedAs('quickLauncherLoadIcons', flagOnForm),
    label: 'search.loadIcons',
    switchTexts: ['search.yes', 'search.no'],
  },
} satisfies OptionTable<LauncherSearchOptions, QuickLauncherRequest>

export const LauncherPrefKeys = prefKeysOf(LAUNCHER_SEARCH_FIELDS)

export const LauncherViewKeys = {
  pageSelection: 'quickLauncherPageSelection',
  pageSize: 'quickLauncherPageSizePref',
  fontSize: 'quickLauncherFontSizePref',
  rowHeight: 'quickLauncherRowHeightPref',
} as const

export function defaultLauncherSearchOptions(): LauncherSearchOptions {
  return defaultsOf(LAUNCHER_SEARCH_FIELDS)
}

export function loadLauncherSearchOptions(store: PreferenceStore): LauncherSearchOptions {
  return loadRecord(LAUNCHER_SEARCH_FIELDS, store)
}

export function saveLauncherSearchOption(
  store: PreferenceStore,
  options: LauncherSearchOptions,
  field: keyof typeof LauncherPrefKeys,
): void {
  saveField(LAUNCHER_SEARCH_FIELDS, store, options, field)
}
