import { describe, expect, it } from 'vitest'
import { PAGE_TYPES, RESULT_PAGES } from './resultPages'

const rows = PAGE_TYPES.map((pageType) => [pageType, RESULT_PAGES[pageType]] as const)

describe('the result pages', () => {
  it.each(['historyKey', 'presetsFile', 'fieldId', 'exportName'] as const)(
    'keep no two pages under one %s',
    (column) => {
      const values = rows.map(([, page]) => page[column])
      expect(new Set(values).size).toBe(values.length)
    },
  )

  it('keep no two pages under one display-setting key', () => {
    const keys = rows.flatMap(([, page]) => Object.values(page.viewKeys))
    expect(new Set(keys).size).toBe(keys.length)
  })

  it.each(rows)('%s: tries each action once', (_pageType, page) => {
    expect(new Set(page.keyOrder).size).toBe(page.keyOrder.length)
  })
})
