// What every reader makes of every field of the three option records: the preference store, the opening
// parameters of the address, a preset, a history entry and a stored file condition, each given a valid value, a
// value outside the field's domain, a value of the wrong type, and nothing.
import type { MessageKey } from '@/frame/i18n'
import { describe, expect, it, vi } from 'vitest'
import { dateToFileTime } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import en from '@/frame/i18n/en'
import { readOpeningParams } from '../fileSearch/openingParams'
import { fileOptionsFromCondition } from '../contentSearch/fileCondition'
import { HISTORY_VIEWS, historyFields } from '../history/useSearchHistory'
import { contentSearchPresetFields, fileSearchPresetFields, launcherPresetFields } from '../presets/presetParams'
import {
  CONTENT_SEARCH_FIELDS,
  ContentPrefKeys,
  defaultContentSearchOptions,
  loadContentSearchOptions,
  saveContentSearchOption,
  type ContentSearchOptions,
} from './contentSearchOptions'
import { EXT_CATEGORY_LISTS } from './extCategories'
import {
  defaultFileSearchOptions,
  FILE_SEARCH_FIELDS,
  FileSearchPrefKeys,
  loadFileSearchOptions,
  saveFileSearchOption,
  type FileSearchOptions,
} from './fileSearchOptions'
import {
  defaultLauncherSearchOptions,
  LAUNCHER_SEARCH_FIELDS,
  LauncherPrefKeys,
  loadLauncherSearchOptions,
  saveLauncherSearchOption,
  type LauncherSearchOptions,
} from './launcherSearchOptions'
import type { OptionTable } from './optionFields'

/**
 * What a reader gives for one case: V the valid value, D the field's default, C the condition's own default
 * (a condition sorts ascending), L the field left as the view has it, an exact value, or - where the field has
 * no such value (a flag has none outside its domain, a text none outside it or of another type in the store).
 */
type Outcome = 'V' | 'D' | 'C' | 'L' | '-' | { exactly: unknown }
/** The outcomes for: a valid value, one outside the domain, one of the wrong type, and nothing. */
type Row = [Outcome, Outcome, Outcome, Outcome]
const NOT_READ: Row = ['L', 'L', 'L', 'L']
const SKIP = Symbol('no such case')

interface Forms {
  /** Stored texts: the valid one comes from the field's own writer. */
  stored?: { outside: string | typeof SKIP; wrong: string | typeof SKIP; with?: Record<string, string> }
  /** The value as a preset, a history entry and the address hold it (default: the value itself). */
  json?: unknown
  preset?: unknown
  opening?: unknown
  outside: unknown
  wrong: unknown
  openingOutside?: unknown
  openingWrong?: unknown
  presetOutside?: unknown
  presetWrong?: unknown
  /** The condition's members for the three cases (default: the field's own member). */
  condition?: [Record<string, unknown>, Record<string, unknown>, Record<string, unknown>]
}

interface FieldCase<T> {
  value: T
  forms: Forms
  store: Row
  opening?: Row
  preset: Row
  history: Row
  condition?: Row
}

type Cases<O> = { [K in keyof O]-?: FieldCase<O[K]> }

const CHOICE = { stored: { outside: 'glob', wrong: '["regex"]' }, outside: 'glob', wrong: 1 }
const FLAG = { stored: { outside: 'yes', wrong: '1' }, outside: SKIP, wrong: 'yes' }
const TEXT = { outside: SKIP, wrong: 4 }
const MAY = new Date('2024-05-01T08:30:00.000Z')
const YEAR_20000 = '+020000-01-01T00:00:00.000Z'
const DATE: Forms = {
  stored: { outside: YEAR_20000, wrong: 'soon' },
  preset: MAY.toISOString(),
  presetOutside: YEAR_20000,
  presetWrong: 5,
  opening: dateToFileTime(MAY),
  openingOutside: '99999999999999999999',
  openingWrong: 'soon',
  outside: SKIP,
  wrong: SKIP,
}
const SIZE: Forms = {
  stored: { outside: '-1', wrong: 'big' },
  presetOutside: 2 ** 44,
  opening: 1.5 * 1024 * 1024,
  openingOutside: -1,
  openingWrong: 'big',
  outside: -1,
  wrong: 'big',
}
const conditionOf = (field: string, forms: Forms) =>
  [
    { [field]: forms.opening ?? forms.json },
    { [field]: forms.openingOutside ?? forms.outside },
    { [field]: forms.openingWrong ?? forms.wrong },
  ] as [Record<string, unknown>, Record<string, unknown>, Record<string, unknown>]

const FILE_CASES: Cases<FileSearchOptions> = {
  search_content: {
    value: 'report',
    forms: TEXT,
    store: ['D', '-', '-', 'D'],
    opening: ['V', '-', 'L', 'L'],
    preset: ['V', '-', 'L', 'L'],
    history: ['L', '-', 'L', 'L'],
    condition: ['V', '-', 'D', 'D'],
  },
  mode: {
    value: 'regex',
    forms: CHOICE,
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', 'L', 'L', 'L'],
    preset: ['V', 'D', 'D', 'D'],
    history: ['V', 'D', 'D', 'L'],
    condition: ['V', 'D', 'D', 'D'],
  },
  case_sensitive: {
    value: true,
    forms: FLAG,
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', '-', 'L', 'L'],
    preset: ['V', '-', 'D', 'D'],
    history: ['V', '-', 'D', 'L'],
    condition: ['V', '-', 'D', 'D'],
  },
  search_by: {
    value: 'full_path',
    forms: CHOICE,
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', 'L', 'L', 'L'],
    preset: ['V', 'D', 'D', 'D'],
    history: ['V', 'D', 'D', 'L'],
    condition: ['V', 'D', 'D', 'D'],
  },
  sort_by: {
    value: 'size',
    forms: CHOICE,
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', 'L', 'L', 'L'],
    preset: ['V', 'D', 'D', 'D'],
    history: ['V', 'D', 'D', 'L'],
    condition: ['V', 'D', 'D', 'D'],
  },
  // A condition without a direction sorts ascending.
  sort_asc: {
    value: false,
    forms: FLAG,
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', '-', 'L', 'L'],
    preset: ['V', '-', 'D', 'D'],
    history: ['V', '-', 'D', 'L'],
    condition: ['V', '-', 'C', 'C'],
  },
  // Members outside the domain are dropped from a list; the rest keep their order.
  content_plugin: {
    value: ['pinyin', ''],
    forms: {
      stored: { outside: '["pinyin","x",""]', wrong: '"pinyin"' },
      outside: ['pinyin', 'x', ''],
      wrong: 'pinyin',
    },
    store: ['V', 'V', 'D', 'D'],
    opening: ['V', 'V', 'L', 'L'],
    preset: ['V', 'V', 'D', 'D'],
    history: ['V', 'V', 'D', 'L'],
    condition: ['V', 'V', 'D', 'D'],
  },
  kind: {
    value: 2,
    forms: { stored: { outside: '7', wrong: 'two' }, outside: 7, wrong: '2' },
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', 'L', 'L', 'L'],
    preset: ['V', 'D', 'D', 'D'],
    history: ['V', 'D', 'D', 'L'],
    condition: ['V', 'D', 'D', 'D'],
  },
  path: {
    value: '/data/',
    forms: TEXT,
    store: ['D', '-', '-', 'D'],
    opening: ['V', '-', 'L', 'L'],
    preset: ['V', '-', 'D', 'D'],
    history: ['V', '-', 'D', 'L'],
    condition: ['V', '-', 'D', 'D'],
  },
  path_mode: {
    value: 'regex',
    forms: CHOICE,
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', 'L', 'L', 'L'],
    preset: ['V', 'D', 'D', 'D'],
    history: ['V', 'D', 'D', 'L'],
    condition: ['V', 'D', 'D', 'D'],
  },
  // The condition carries the options as `wildcard_param`, six flags.
  wildcard_options: {
    value: ['match_suffix', 'match_prefix'],
    forms: {
      stored: { outside: '["match_suffix","x","match_prefix"]', wrong: '{}' },
      outside: ['match_suffix', 'x', 'match_prefix'],
      wrong: 'match_prefix',
      condition: [
        { wildcard_param: { match_prefix: true, match_suffix: true, ignore_whitespace: false } },
        { wildcard_param: { x: true } },
        { wildcard_param: 'all' },
      ],
    },
    store: ['V', 'V', 'D', 'D'],
    opening: ['V', 'V', 'L', 'L'],
    preset: ['V', 'V', 'D', 'D'],
    history: ['V', 'V', 'D', 'L'],
    condition: [{ exactly: ['match_prefix', 'match_suffix'] }, { exactly: [] }, 'L', 'L'],
  },
  // The condition carries the category as its `ext` list: a list of no category is a custom one.
  extCategory: {
    value: 'document',
    forms: {
      ...CHOICE,
      condition: [{ ext: [...EXT_CATEGORY_LISTS.document].reverse() }, { ext: ['zzz'] }, { ext: 'txt' }],
    },
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', 'L', 'L', 'L'],
    preset: ['V', 'D', 'D', 'D'],
    history: NOT_READ,
    condition: ['V', { exactly: 'custom' }, 'L', 'L'],
  },
  // Read from the store only while the category is "custom".
  customExts: {
    value: 'jpg,png',
    forms: {
      ...TEXT,
      stored: { outside: SKIP, wrong: SKIP, with: { extCategory: 'custom' } },
      condition: [{ ext: ['jpg', 'png'] }, { ext: EXT_CATEGORY_LISTS.image }, { ext: 'jpg' }],
    },
    store: ['V', '-', '-', 'D'],
    opening: ['V', '-', 'L', 'L'],
    preset: ['V', '-', 'D', 'D'],
    history: ['L', '-', 'L', 'L'],
    condition: ['V', { exactly: '' }, 'L', 'L'],
  },
  // Presets keep dates as ISO text; the address and the condition as file times.
  modified_left: {
    value: MAY,
    forms: DATE,
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', 'D', 'L', 'L'],
    preset: ['V', 'D', 'D', 'D'],
    history: ['L', '-', '-', 'L'],
    condition: ['V', 'L', 'L', 'L'],
  },
  modified_right: {
    value: MAY,
    forms: DATE,
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', 'D', 'L', 'L'],
    preset: ['V', 'D', 'D', 'D'],
    history: ['L', '-', '-', 'L'],
    condition: ['V', 'L', 'L', 'L'],
  },
  // Presets keep megabytes; the address and the condition carry bytes.
  size_left: {
    value: 1.5,
    forms: SIZE,
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', 'L', 'L', 'L'],
    preset: ['V', 'D', 'D', 'D'],
    history: NOT_READ,
    condition: ['V', 'L', 'L', 'L'],
  },
  size_right: {
    value: 1.5,
    forms: SIZE,
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', 'L', 'L', 'L'],
    preset: ['V', 'D', 'D', 'D'],
    history: NOT_READ,
    condition: ['V', 'L', 'L', 'L'],
  },
  // A view preference: neither history, presets nor the condition hold it.
  load_icons: {
    value: false,
    forms: FLAG,
    store: ['V', 'D', 'D', 'D'],
    opening: ['V', '-', 'L', 'L'],
    preset: ['L', '-', 'L', 'L'],
    history: ['L', '-', 'L', 'L'],
    condition: ['L', '-', 'L', 'L'],
  },
}

const condition = {
  search_content: 'a',
  mode: 'wildcard',
  case_sensitive: false,
  search_by: 'name',
  sort_by: 'size',
  sort_asc: true,
  content_plugin: [''],
  kind: 0,
  start: 0,
  end: 1,
}

const CONTENT_CASES: Cases<ContentSearchOptions> = {
  linear: {
    value: true,
    forms: FLAG,
    store: ['V', 'D', 'D', 'D'],
    preset: ['V', '-', 'D', 'D'],
    history: ['V', '-', 'D', 'L'],
  },
  search_content: {
    value: 'needle',
    forms: TEXT,
    store: ['D', '-', '-', 'D'],
    preset: ['V', '-', 'L', 'L'],
    history: ['L', '-', 'L', 'L'],
  },
  // "wildcard" is kept whatever linear search says: it is offered with linear search on.
  mode: {
    value: 'wildcard',
    forms: CHOICE,
    store: ['V', 'D', 'D', 'D'],
    preset: ['V', 'D', 'D', 'D'],
    history: ['V', 'D', 'D', 'L'],
  },
  fuzzy_distance: {
    value: 7,
    forms: { stored: { outside: '11', wrong: 'abc' }, outside: 11, wrong: '7' },
    store: ['V', 'D', 'D', 'D'],
    preset: ['V', 'D', 'D', 'D'],
    history: ['V', 'D', 'D', 'L'],
  },
  score_top_k: {
    value: 25,
    forms: { stored: { outside: '0', wrong: 'abc' }, outside: 0.5, wrong: '25' },
    store: ['V', 'D', 'D', 'D'],
    preset: ['V', 'D', 'D', 'D'],
    history: NOT_READ,
  },
  sort_by: {
    value: 'file',
    forms: CHOICE,
    store: ['V', 'D', 'D', 'D'],
    preset: ['V', 'D', 'D', 'D'],
    history: ['V', 'D', 'D', 'L'],
  },
  sort_asc: {
    value: true,
    forms: FLAG,
    store: ['V', 'D', 'D', 'D'],
    preset: ['V', '-', 'D', 'D'],
    history: ['V', '-', 'D', 'L'],
  },
  snippet: {
    value: true,
    forms: FLAG,
    store: ['V', 'D', 'D', 'D'],
    preset: ['V', '-', 'D', 'D'],
    history: ['V', '-', 'D', 'L'],
  },
  snippet_radius: {
    value: 30,
    forms: { stored: { outside: '0', wrong: 'abc' }, outside: -3, wrong: true },
    store: ['V', 'D', 'D', 'D'],
    preset: ['V', 'D', 'D', 'D'],
    history: ['V', 'D', 'D', 'L'],
  },
  // Only the members a request has, each of its type, are read; a condition without any is none.
  file_search_condition: {
    value: condition as never,
    forms: { stored: { outside: '{"foo":1}', wrong: '[1]' }, outside: { foo: 1 }, wrong: [1] },
    store: ['V', 'D', 'D', 'D'],
    preset: ['V', 'D', 'D', 'D'],
    history: NOT_READ,
  },
  load_icons: {
    value: false,
    forms: FLAG,
    store: ['V', 'D', 'D', 'D'],
    preset: ['L', '-', 'L', 'L'],
    history: ['L', '-', 'L', 'L'],
  },
}

const LAUNCHER_CASES: Cases<LauncherSearchOptions> = {
  search_content: {
    value: 'term',
    forms: TEXT,
    store: ['D', '-', '-', 'D'],
    preset: ['V', '-', 'L', 'L'],
    history: ['L', '-', 'L', 'L'],
  },
  content_plugin: FILE_CASES.content_plugin,
  kind: FILE_CASES.kind,
  load_icons: {
    value: false,
    forms: FLAG,
    store: ['V', 'D', 'D', 'D'],
    preset: ['L', '-', 'L', 'L'],
    history: ['L', '-', 'L', 'L'],
  },
}

interface RecordUnderTest<O> {
  name: string
  table: OptionTable<O>
  cases: Cases<O>
  defaults: () => O
  keys: Partial<Record<keyof O, string>>
  load: (store: PreferenceStore) => O
  save: (store: PreferenceStore, options: O, field: never) => void
  preset: (params: Record<string, unknown>) => Partial<O>
  history: keyof typeof HISTORY_VIEWS
  opening?: (object: Record<string, unknown>) => Partial<O>
  condition?: (condition: Record<string, unknown>) => Partial<O>
}

const RECORDS = [
  {
    name: 'file-name',
    table: FILE_SEARCH_FIELDS,
    cases: FILE_CASES,
    defaults: defaultFileSearchOptions,
    keys: FileSearchPrefKeys,
    load: loadFileSearchOptions,
    save: saveFileSearchOption,
    preset: fileSearchPresetFields,
    history: 'search',
    opening: (object) =>
      readOpeningParams(`?${encodeURIComponent(Buffer.from(JSON.stringify(object)).toString('base64'))}`),
    condition: (c) => fileOptionsFromCondition(c),
  } satisfies RecordUnderTest<FileSearchOptions>,
  {
    name: 'content',
    table: CONTENT_SEARCH_FIELDS,
    cases: CONTENT_CASES,
    defaults: defaultContentSearchOptions,
    keys: ContentPrefKeys,
    load: loadContentSearchOptions,
    save: saveContentSearchOption,
    preset: contentSearchPresetFields,
    history: 'contentSearch',
  } satisfies RecordUnderTest<ContentSearchOptions>,
  {
    name: 'launcher',
    table: LAUNCHER_SEARCH_FIELDS,
    cases: LAUNCHER_CASES,
    defaults: defaultLauncherSearchOptions,
    keys: LauncherPrefKeys,
    load: loadLauncherSearchOptions,
    save: saveLauncherSearchOption,
    preset: launcherPresetFields,
    history: 'quickLauncher',
  } satisfies RecordUnderTest<LauncherSearchOptions>,
] as unknown as RecordUnderTest<Record<string, unknown>>[]

const CASE_NAMES = ['a valid value', 'a value outside the domain', 'a value of the wrong type', 'nothing'] as const

const ABSENT = Symbol('absent')

/** The field's entry in a reader's result: its value, or ABSENT when the reader leaves the field alone. */
function entryOf(fields: Record<string, unknown>, field: string): unknown {
  return Object.prototype.hasOwnProperty.call(fields, field) ? fields[field] : ABSENT
}

function expected(
  outcome: Exclude<Outcome, '-'>,
  value: unknown,
  fallback: unknown,
  conditionFallback?: unknown,
): unknown {
  if (typeof outcome === 'object') return outcome.exactly
  return { V: value, D: fallback, C: conditionFallback, L: ABSENT }[outcome]
}

const rowsOf = (record: RecordUnderTest<Record<string, unknown>>) =>
  Object.entries(record.cases).map(([field, c]) => ({
    record,
    field,
    c,
    fallback: record.defaults()[field],
    key: record.keys[field],
  }))

const allFields = RECORDS.flatMap(rowsOf)
const fieldName = (f: (typeof allFields)[number]) => `${f.record.name} ${f.field}`

/** Reads the three given values (nothing to read for SKIP), then reads without one. */
function readEach(inputs: unknown[], read: (value: unknown) => unknown, readNothing: () => unknown): unknown[] {
  return [...inputs.map((value) => (value === SKIP ? SKIP : read(value))), readNothing()]
}

function expectOutcomes(row: Row, results: unknown[], value: unknown, fallback: unknown, conditionFallback?: unknown) {
  row.forEach((outcome, i) => {
    if (outcome === '-') expect(results[i], CASE_NAMES[i]).toBe(SKIP)
    else expect(results[i], CASE_NAMES[i]).toEqual(expected(outcome, value, fallback, conditionFallback))
  })
}

const historyEntry = (params: Record<string, unknown>) => ({
  id: '1_a',
  search_content: 'x',
  params,
  result_count: 1,
  timestamp: 0,
})

describe('every reader of every field', () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  const each = allFields.map((f) => [fieldName(f), f] as const)

  it.each(each)('%s: the preference store', (_name, { record, field, c, fallback, key }) => {
    const store = (text?: string) => {
      const values: Record<string, string> = { ...c.forms.stored?.with }
      if (text !== undefined && key) values[key] = text
      return new PreferenceStore(createMemoryStorage(values))
    }
    // The valid text is the one the field's own writer writes.
    const valid = store()
    if (key) record.save(valid, { ...record.defaults(), [field]: structuredClone(c.value) }, field as never)
    const inputs = [valid, c.forms.stored?.outside ?? SKIP, c.forms.stored?.wrong ?? SKIP]
    const read = (input: unknown) =>
      entryOf(record.load(typeof input === 'string' ? store(input) : (input as PreferenceStore)), field)
    expectOutcomes(
      c.store,
      readEach(inputs, read, () => read(store())),
      c.value,
      fallback,
    )
  })

  it.each(each)('%s: a preset', (_name, { record, field, c, fallback }) => {
    const { forms } = c
    const inputs = [
      forms.preset ?? forms.json ?? c.value,
      forms.presetOutside ?? forms.outside,
      forms.presetWrong ?? forms.wrong,
    ]
    const read = (params: Record<string, unknown>) => entryOf(record.preset(params), field)
    expectOutcomes(
      c.preset,
      readEach(
        inputs,
        (v) => read({ [field]: structuredClone(v) }),
        () => read({}),
      ),
      c.value,
      fallback,
    )
  })

  it.each(each)('%s: a history entry', (_name, { record, field, c, fallback }) => {
    const read = (params: Record<string, unknown>) => {
      const fields = historyFields(HISTORY_VIEWS[record.history] as never, historyEntry(params)) as Record<
        string,
        unknown
      >
      // The entry's own text is always taken: the parameters never set it.
      if (field === 'search_content' && fields.search_content === 'x') return ABSENT
      return entryOf(fields, field)
    }
    const inputs = [c.forms.json ?? c.value, c.forms.outside, c.forms.wrong]
    expectOutcomes(
      c.history,
      readEach(
        inputs,
        (v) => read({ [field]: structuredClone(v) }),
        () => read({}),
      ),
      c.value,
      fallback,
    )
  })

  const fileFields = rowsOf(RECORDS[0]!).map((f) => [f.field, f] as const)

  it.each(fileFields)('file-name %s: an opening parameter', (_name, { record, field, c, fallback }) => {
    const { forms } = c
    const inputs = [
      forms.opening ?? forms.json ?? c.value,
      forms.openingOutside ?? forms.outside,
      forms.openingWrong ?? forms.wrong,
    ]
    // Through the address: JSON text, base64, a query parameter's name.
    const read = (object: Record<string, unknown>) => entryOf(record.opening!(object), field)
    expectOutcomes(
      c.opening!,
      readEach(
        inputs,
        (v) => read({ [field]: v }),
        () => read({}),
      ),
      c.value,
      fallback,
    )
  })

  it.each(fileFields)('file-name %s: a file condition', (_name, { record, field, c, fallback }) => {
    const members = c.forms.condition ?? conditionOf(field, { ...c.forms, json: c.value })
    const inputs = members.map((m) => (Object.values(m).includes(SKIP) ? SKIP : m))
    const read = (m: unknown) => entryOf(record.condition!(m as Record<string, unknown>), field)
    expectOutcomes(
      c.condition!,
      readEach(inputs, read, () => read({})),
      c.value,
      fallback,
      true,
    )
  })
})

describe('the tables', () => {
  const labelled = allFields.flatMap(({ record, field }) => {
    const row = record.table[field]!
    return [
      row.label,
      row.placeholder,
      ...(row.switchTexts ?? []),
      ...(row.choices ?? []).map((choice) => choice.label),
    ]
      .filter((key): key is MessageKey => key !== undefined && key.includes('.'))
      .map((key) => [`${record.name} ${field}`, key] as const)
  })

  it.each(labelled)('%s: %s is a catalogue text', (_field, key) => {
    const text = key.split('.').reduce<unknown>((node, name) => (node as Record<string, unknown>)?.[name], en)
    expect(text).toEqual(expect.any(String))
  })

  it.each(RECORDS.map((r) => [r.name, r] as const))('%s: no two stored fields share a key', (_name, record) => {
    const keys = Object.values(record.table).flatMap((row) => (row.stored ? [row.stored.key] : []))
    expect(new Set(keys).size).toBe(keys.length)
  })

  it.each(RECORDS.map((r) => [r.name, r] as const))('%s: every default is in its own domain', (_name, record) => {
    for (const [field, row] of Object.entries(record.table))
      expect(row.domain(row.fallback), field).toEqual(row.fallback)
  })
})
