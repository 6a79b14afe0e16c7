// What each view stores in a preset and what it takes back when one is applied, from its page's option table.
// Parameters come from the store or from a file, so every field is read against its domain; a field that is
// missing or out of its domain takes its default, and the search text is taken only when the preset holds one.
import { presetFieldsOf, presetParamsOf } from '../options/optionFields'
import type { JsonRecord } from '../history/records'
import { resultPage, type PageOptions, type PageType } from '../resultPages'

export function presetParams<P extends PageType>(pageType: P, options: PageOptions<P>): JsonRecord {
  return presetParamsOf(resultPage(pageType).fields, options)
}

export function presetFields<P extends PageType>(pageType: P, params: JsonRecord): Partial<PageOptions<P>> {
  return presetFieldsOf(resultPage(pageType).fields, params)
}

// Each record's pair by name, as the option modules give them.
export { fileSearchPresetFields, fileSearchPresetParams } from '../options/fileSearchOptions'
export { contentSearchPresetFields, contentSearchPresetParams } from '../options/contentSearchOptions'
export { launcherPresetFields, launcherPresetParams } from '../options/launcherSearchOptions'
