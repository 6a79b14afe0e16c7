// The option record of the quick launcher and its table of fields.
import type { PreferenceStore } from '@/service/preferenceStore'
import type { QuickLauncherRequest } from '@/service/types'
import { rewriteExpression } from './expression'
import { CONTENT_PLUGINS, FILE_SEARCH_FIELDS, KINDS, type ContentPlugin, type Kind } from './fileSearchOptions'
import {
  choicesOf,
  defaultsOf,
  flag,
  keptWhenHeld,
  loadRecord,
  prefKeysOf,
  presetFieldsOf,
  presetParamsOf,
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

// Plugins and kind read, send and keep like the file-name record's; the launcher stores them under its own keys,
// labels them with its own texts, and has no file condition.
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
    label: 'launcher.quick.contentPlugin',
    choices: choicesOf(
      {
        '': 'launcher.quick.base',
        pinyin: 'launcher.quick.pinyin',
        pinyin_first_letter: 'launcher.quick.pinyinFirstLetter',
      },
      CONTENT_PLUGINS,
    ),
  },
  kind: {
    ...kinds,
    stored: storedAs('quickLauncherKindPref', kindForm),
    label: 'launcher.quick.kind',
    placeholder: 'launcher.quick.kindPlaceholder',
    choices: choicesOf(
      { 0: 'launcher.quick.folderAndFile', 1: 'launcher.quick.folder', 2: 'launcher.quick.file' },
      KINDS,
    ),
  },
  load_icons: {
    domain: flag,
    fallback: true,
    stored: storedAs('quickLauncherLoadIcons', flagOnForm),
    label: 'launcher.quick.loadIcons',
    switchTexts: ['launcher.quick.yes', 'launcher.quick.no'],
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

/** What a preset of the record stores. */
export function launcherPresetParams(o: LauncherSearchOptions): Record<string, unknown> {
  return presetParamsOf(LAUNCHER_SEARCH_FIELDS, o)
}

/** What a preset's parameters set in the record. */
export function launcherPresetFields(p: Record<string, unknown>): Partial<LauncherSearchOptions> {
  return presetFieldsOf(LAUNCHER_SEARCH_FIELDS, p)
}
