// What each view stores in a preset and what it takes back when one is applied, from the views' tables of
// fields. Parameters come from the store or from a file, so every field is read against its domain; a field
// that is missing or out of its domain takes its default, and the search text is taken only when the preset
// holds one.
import { presetFieldsOf, presetParamsOf } from '../options/optionFields'
import { FILE_SEARCH_FIELDS, type FileSearchOptions } from '../options/fileSearchOptions'
import { CONTENT_SEARCH_FIELDS, type ContentSearchOptions } from '../options/contentSearchOptions'
import { LAUNCHER_SEARCH_FIELDS, type LauncherSearchOptions } from '../options/launcherSearchOptions'
import type { JsonRecord } from '../history/records'

export function fileSearchPresetParams(o: FileSearchOptions): JsonRecord {
  return presetParamsOf(FILE_SEARCH_FIELDS, o)
}

export function fileSearchPresetFields(p: JsonRecord): Partial<FileSearchOptions> {
  return presetFieldsOf(FILE_SEARCH_FIELDS, p)
}

export function contentSearchPresetParams(o: ContentSearchOptions): JsonRecord {
  return presetParamsOf(CONTENT_SEARCH_FIELDS, o)
}

export function contentSearchPresetFields(p: JsonRecord): Partial<ContentSearchOptions> {
  return presetFieldsOf(CONTENT_SEARCH_FIELDS, p)
}

export function launcherPresetParams(o: LauncherSearchOptions): JsonRecord {
  return presetParamsOf(LAUNCHER_SEARCH_FIELDS, o)
}

export function launcherPresetFields(p: JsonRecord): Partial<LauncherSearchOptions> {
  return presetFieldsOf(LAUNCHER_SEARCH_FIELDS, p)
}
