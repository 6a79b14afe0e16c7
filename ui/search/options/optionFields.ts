// One table per option record: each field described once (its domain, default, stored form, labels, request
// member, and what history, presets, the address and the file condition make of it), and the readers and
// writers every view uses, worked out from the table.
import type { MessageKey } from '@/frame/i18n'
import type { PreferenceStore } from '@/service/preferenceStore'
import type { ExpressionSettings } from './expression'

/** A choice of a control: its value and the catalogue key of its label. */
export interface Choice<T> {
  value: T
  label: MessageKey
}

/** How a field is kept in the preference store. */
export interface StoredForm<T, O = unknown> {
  key: string
  /** The stored value, or the default when missing or unreadable. `loaded` holds the fields read before it. */
  read: (store: PreferenceStore, key: string, fallback: T, loaded: Partial<O>) => T
  write: (store: PreferenceStore, key: string, value: T) => void
}

/** How a field is sent: always (before the range), or only while `when` holds (after the range). */
export interface WireRule<O, R> {
  when?: (options: O) => boolean
  /** The request members the field gives, in order. */
  members: (options: O, settings: ExpressionSettings) => Partial<R>
}

/** How a preset keeps a field: the member it writes, and the value read back (undefined: the field is left). */
export interface PresetForm<T> {
  write: (value: T) => unknown
  read: (value: unknown) => T | undefined
}

type Element<T> = T extends readonly (infer E)[] ? E : T

export interface OptionField<O, T, R = unknown> {
  /** A value from outside (a preset, a history entry, the address) as one of the domain, else undefined. */
  domain: (value: unknown) => T | undefined
  fallback: T
  stored?: StoredForm<T, O>
  /** Catalogue key of the control's label, and of each choice's. */
  label?: MessageKey
  /** Catalogue key of the control's placeholder. */
  placeholder?: MessageKey
  choices?: readonly Choice<Element<T>>[]
  /** Catalogue keys of a switch's on and off texts. */
  switchTexts?: readonly [on: MessageKey, off: MessageKey]
  /** A whole-number field's bounds, which its control keeps a typed value within. */
  range?: NumberRange
  /** Whether the Advanced Options show the field's control; always when absent. */
  shown?: (options: O) => boolean
  /** `true`: sent in every request under the field's own name, as it is. */
  wire?: WireRule<O, R> | true
  /** Whether a history entry carries the field (read back against the domain; out of it, the default). */
  history?: boolean
  /** `true`: kept as the value, read back against the domain (out of it, or missing, the default). */
  preset?: PresetForm<T> | true
  /** The field as an opening parameter of the address (a file time, a byte count); the domain by default. */
  opening?: (value: unknown) => T | undefined
  /** How a stored file condition (a request body) sets the field; `true`: from its own member, as the domain reads it. */
  condition?: ConditionRule<T> | true
}

/**
 * A field read from a file condition: `read` gives the value the condition holds (undefined when it holds none
 * the field takes; by default the field's own member as the domain reads it); then the field takes `fallback`,
 * or, without one, the view keeps its own value.
 */
export interface ConditionRule<T> {
  read?: (condition: Record<string, unknown>) => T | undefined
  fallback?: T
}

/**
 * A table with one row for every field of the record, each row of the field's own type; only a field that is a
 * member of the request may be sent as it is (`wire: true`).
 */
export type OptionTable<O, R = unknown> = {
  [K in keyof O]-?: OptionField<O, O[K], R> &
    (unknown extends R ? unknown : K extends keyof R ? unknown : { wire?: WireRule<O, R> })
}

/** The fields that are kept in the store, each with its key's literal type. */
export type PrefKeysOf<Table> = {
  [F in keyof Table as Table[F] extends { stored: { key: string } } ? F : never]: Table[F] extends {
    stored: { key: infer K }
  }
    ? K
    : never
}

const copy = <T>(value: T): T => (Array.isArray(value) ? ([...value] as T) : value)

const hasOwn = (object: object, key: string) => Object.prototype.hasOwnProperty.call(object, key)

interface ResolvedRow<O, R> extends OptionField<O, unknown, R> {
  wire?: WireRule<O, R>
  preset?: PresetForm<unknown>
  condition?: Required<Pick<ConditionRule<unknown>, 'read'>> & ConditionRule<unknown>
}

/** A row with its shorthands (`true`) written out. */
function resolve<O, R>(field: string, row: OptionField<O, unknown, R>): ResolvedRow<O, R> {
  const own = (condition: Record<string, unknown>) => row.domain(condition[field]) ?? undefined
  const wire =
    row.wire === true
      ? { members: (o: O) => ({ [field]: copy(o[field as keyof O]) }) as unknown as Partial<R> }
      : row.wire
  const preset = row.preset === true ? kept(row.domain, row.fallback) : row.preset
  const condition =
    row.condition === true
      ? { read: own, fallback: row.fallback }
      : row.condition && { read: row.condition.read ?? own, fallback: row.condition.fallback }
  return { ...row, wire, preset, condition }
}

type ResolvedRows<O, R> = [keyof O & string, ResolvedRow<O, R>][]

// Tables are constants: each is resolved once, not on every search that builds a request from it.
const resolvedTables = new WeakMap<object, ResolvedRows<never, never>>()

function rows<O, R = unknown>(table: OptionTable<O, R>): ResolvedRows<O, R> {
  let resolved = resolvedTables.get(table) as ResolvedRows<O, R> | undefined
  if (!resolved) {
    resolved = Object.entries(table).map(([field, row]) => [
      field,
      resolve(field, row as OptionField<O, unknown, R>),
    ]) as ResolvedRows<O, R>
    resolvedTables.set(table, resolved as unknown as ResolvedRows<never, never>)
  }
  return resolved
}

export function defaultsOf<O>(table: OptionTable<O>): O {
  const record = {} as Record<string, unknown>
  for (const [field, row] of rows(table)) record[field] = copy(row.fallback)
  return record as O
}

export function prefKeysOf<Table extends object>(table: Table): PrefKeysOf<Table> {
  const keys = {} as Record<string, string>
  for (const [field, row] of Object.entries(table) as [string, OptionField<unknown, unknown>][]) {
    if (row.stored) keys[field] = row.stored.key
  }
  return keys as PrefKeysOf<Table>
}

/** The record as the store gives it; fields that are not stored take their defaults. */
export function loadRecord<O>(table: OptionTable<O>, store: PreferenceStore): O {
  const record = {} as Record<string, unknown>
  for (const [field, row] of rows(table)) {
    record[field] = row.stored
      ? row.stored.read(store, row.stored.key, copy(row.fallback), record as Partial<O>)
      : copy(row.fallback)
  }
  return record as O
}

export function saveField<O>(table: OptionTable<O>, store: PreferenceStore, options: O, field: keyof O): void {
  const stored = table[field].stored
  if (stored) stored.write(store, stored.key, options[field])
}

/** The request members of the record: those sent always, then the range, then those sent under a condition. */
export function requestOf<O, R>(
  table: OptionTable<O, R>,
  options: O,
  start: number,
  end: number,
  settings: ExpressionSettings,
): R {
  const wired = rows(table).flatMap(([, row]) => (row.wire ? [row.wire] : []))
  const request = {} as R
  for (const wire of wired) if (!wire.when) Object.assign(request as object, wire.members(options, settings))
  Object.assign(request as object, { start, end })
  for (const wire of wired) if (wire.when?.(options)) Object.assign(request as object, wire.members(options, settings))
  return request
}

/** The fields a preset keeps, in table order. */
export function presetParamsOf<O>(table: OptionTable<O>, options: O): Record<string, unknown> {
  const params: Record<string, unknown> = {}
  for (const [field, row] of rows(table)) if (row.preset) params[field] = row.preset.write(options[field])
  return params
}

/** The fields applying a preset sets; a field the preset lacks, or holds out of its domain, takes its default. */
export function presetFieldsOf<O>(table: OptionTable<O>, params: Record<string, unknown>): Partial<O> {
  const fields: Record<string, unknown> = {}
  for (const [field, row] of rows(table)) {
    if (!row.preset) continue
    const value = row.preset.read(params[field])
    if (value !== undefined) fields[field] = value
  }
  return fields as Partial<O>
}

/** The fields a history entry carries. */
export function historyFieldNames<O>(table: OptionTable<O>): (keyof O & string)[] {
  return rows(table).flatMap(([field, row]) => (row.history ? [field] : []))
}

export function historyParamsOf<O>(table: OptionTable<O>, options: O): Partial<O> {
  const params: Record<string, unknown> = {}
  for (const [field, row] of rows(table)) if (row.history) params[field] = copy(options[field])
  return params as Partial<O>
}

/** The fields an entry's parameters set: only those it holds, each read against its domain. */
export function historyFieldsOf<O>(table: OptionTable<O>, params: Record<string, unknown>): Partial<O> {
  const fields: Record<string, unknown> = {}
  for (const [field, row] of rows(table)) {
    if (row.history && hasOwn(params, field)) fields[field] = row.domain(params[field]) ?? copy(row.fallback)
  }
  return fields as Partial<O>
}

/** The fields an object from the address sets: keys that name a field, with a value the field takes. */
export function openingFieldsOf<O>(table: OptionTable<O>, object: Record<string, unknown>): Partial<O> {
  const fields: Record<string, unknown> = {}
  for (const [key, value] of Object.entries(object)) {
    if (!hasOwn(table, key)) continue
    const row = table[key as keyof O] as OptionField<O, unknown, unknown>
    const read = (row.opening ?? row.domain)(value)
    if (read !== undefined) fields[key] = read
  }
  return fields as Partial<O>
}

/** The fields a stored file condition sets; fields it holds no value for take the rule's fallback, or are left. */
export function conditionFieldsOf<O>(table: OptionTable<O>, condition: Record<string, unknown>): Partial<O> {
  const fields: Record<string, unknown> = {}
  for (const [field, row] of rows(table)) {
    if (!row.condition) continue
    const value = row.condition.read(condition) ?? row.condition.fallback
    if (value !== undefined) fields[field] = copy(value)
  }
  return fields as Partial<O>
}

/**
 * Every field a condition reaches, as a stand-alone search that holds nothing else: a field the condition holds
 * no value for takes the rule's fallback, or else the field's default (never the view's own value).
 */
export function conditionRecordOf<O>(table: OptionTable<O>, condition: Record<string, unknown>): Partial<O> {
  const fields: Record<string, unknown> = {}
  for (const [field, row] of rows(table)) {
    if (row.condition) fields[field] = copy(row.condition.read(condition) ?? row.condition.fallback ?? row.fallback)
  }
  return fields as Partial<O>
}

/** A condition member read against the field's domain. */
export const member =
  <T>(name: string, domain: (value: unknown) => T | null | undefined) =>
  (condition: Record<string, unknown>): T | undefined =>
    domain(condition[name]) ?? undefined

// Domains: readers of values from outside.

export const oneOf =
  <T>(domain: readonly T[]) =>
  (value: unknown): T | undefined =>
    (domain as readonly unknown[]).includes(value) ? (value as T) : undefined

/** Distinct members of the domain in the given order; undefined unless a list. */
export const distinctListOf =
  <T>(domain: readonly T[]) =>
  (value: unknown): T[] | undefined =>
    Array.isArray(value) ? [...new Set(value.filter((v) => (domain as readonly unknown[]).includes(v)))] : undefined

export const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined)
export const flag = (value: unknown): boolean | undefined => (typeof value === 'boolean' ? value : undefined)

/** The bounds of a whole number, both included. */
export interface NumberRange {
  min: number
  max: number
}

export const AT_LEAST_ONE: NumberRange = { min: 1, max: Number.MAX_SAFE_INTEGER }

export const isWithin =
  ({ min, max }: NumberRange) =>
  (value: number): value is number =>
    value >= min && value <= max

export const wholeNumberIn =
  (range: NumberRange) =>
  (value: unknown): number | undefined =>
    typeof value === 'number' && Number.isSafeInteger(value) && isWithin(range)(value) ? value : undefined

/** A typed number as the field keeps it: rounded and clamped into its range; null when it is no finite number. */
export function numberWithin(range: NumberRange, value: unknown): number | null {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null
  return Math.min(range.max, Math.max(range.min, Math.round(value)))
}

// Preset forms.

/** Written as the value (lists copied), read against the domain; the default when missing or out of it. */
function kept<T>(domain: (value: unknown) => T | undefined, fallback: T): PresetForm<T> {
  return { write: copy, read: (value) => domain(value) ?? copy(fallback) }
}

/** The search text: written as typed, and taken back only when the preset holds one. */
export const keptWhenHeld: PresetForm<string> = {
  write: (value) => value,
  read: (value) => (typeof value === 'string' && value !== '' ? value : undefined),
}

/** A choice list: the values in `order`, each with its label's key. */
export function choicesOf<T extends string | number>(labels: Record<T, MessageKey>, order: readonly T[]): Choice<T>[] {
  return order.map((value) => ({ value, label: labels[value] }))
}
