// The launchers' own two-language text tables. A text is looked up in the active language, then in English,
// then the key itself is shown. `{name}` in a text is replaced by the value of that name.
import { useI18n } from 'vue-i18n'

export type TextTable = Readonly<Record<string, string>>

export interface TextTables {
  en: TextTable
  zh: TextTable
}

/** The texts of `keys` from a shared English table (the file actions' messages, the row menu's labels). */
export function pickTexts(table: Readonly<Record<string, string>>, keys: readonly string[]): TextTable {
  return Object.fromEntries(keys.map((key) => [key, table[key] ?? key]))
}

export type TextLookup = (key: string, values?: Readonly<Record<string, string | number>>) => string

export function lookupText(tables: TextTables, locale: string, key: string, values?: Readonly<Record<string, string | number>>): string {
  const own = (tables as unknown as Record<string, TextTable | undefined>)[locale]
  const text = own?.[key] ?? tables.en[key] ?? key
  if (!values) return text
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole))
}

/** The lookup of a view's table in the catalogue's active language; it follows a change of language. */
export function useTextTable(tables: TextTables): TextLookup {
  const { locale } = useI18n()
  return (key, values) => lookupText(tables, locale.value, key, values)
}
