// A record edited through a complete file-name search view in a dialog (the content view's file condition, a
// content rule): loaded into the view when the dialog has opened, and built from the view's options on Save.
import type { SearchRequest } from '@/service/types'
import type { FileSearchOptions } from '../options/fileSearchOptions'

/** What the dialog reads and sets of its embedded view (FileSearchView's exposed members). */
export interface EmbeddedFileSearch {
  options?: FileSearchOptions | null
  /** Set without being stored: the view shows a record's texts as they stand. */
  advancedExpression?: boolean
  setFields: (fields: Partial<FileSearchOptions>) => void
}

/** How a dialog's record and its embedded view's options map onto each other. */
export interface EmbeddedRecordRules {
  /** The fields the record sets in the view. */
  fieldsOf: (record: SearchRequest) => Partial<FileSearchOptions>
  /** The record the view's options stand for. */
  recordOf: (options: FileSearchOptions, advancedExpression: boolean) => SearchRequest
}

/** Why Save gave no record: no view yet, a view without options, or options that do not build. */
export type EmbeddedSearchFailure =
  { kind: 'viewMissing' } | { kind: 'noOptions' } | { kind: 'buildFailed'; error: unknown }

/**
 * Loads the record into the view; with `asStored`, advanced expression is switched on first, so that a text
 * already in the query syntax is shown and saved unchanged. No record leaves the view as it is.
 */
export function loadIntoView(
  view: EmbeddedFileSearch | null,
  record: SearchRequest | null,
  rules: Pick<EmbeddedRecordRules, 'fieldsOf'>,
  asStored: boolean,
): void {
  if (!view || !record) return
  if (asStored) view.advancedExpression = true
  view.setFields(rules.fieldsOf(record))
}

/** The record the view's options stand for, or why there is none. */
export function readFromView(
  view: EmbeddedFileSearch | null,
  rules: Pick<EmbeddedRecordRules, 'recordOf'>,
): { record: SearchRequest } | { failure: EmbeddedSearchFailure } {
  if (!view) return { failure: { kind: 'viewMissing' } }
  if (!view.options) return { failure: { kind: 'noOptions' } }
  try {
    return { record: rules.recordOf(view.options, view.advancedExpression === true) }
  } catch (error) {
    return { failure: { kind: 'buildFailed', error } }
  }
}
