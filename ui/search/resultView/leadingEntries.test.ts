import { describe, expect, it } from 'vitest'
import { leadStep, type LeadState, type LeadStep } from './leadingEntries'

// A list of three above a table of five rows: where each arrow key takes the selection.
const state = (lead: number, tableSelected: number, leadCount = 3, tableTotal = 5): LeadState => ({
  lead,
  leadCount,
  tableSelected,
  tableTotal,
})

describe('arrow keys through the list above the table', () => {
  it.each<[string, LeadState, 'up' | 'down', LeadStep]>([
    ['down with nothing selected starts at the list', state(-1, -1), 'down', { lead: 0 }],
    ['down within the list', state(0, -1), 'down', { lead: 1 }],
    ["down from the list's last goes into the table", state(2, -1), 'down', 'tableFirst'],
    ['down in the table is the table’s own step', state(-1, 0), 'down', 'table'],
    ["up from the table's first row comes back to the list's last", state(-1, 0), 'up', { lead: 2 }],
    ['up further in the table is the table’s own step', state(-1, 3), 'up', 'table'],
    ['up with nothing selected goes to the list’s last', state(-1, -1), 'up', { lead: 2 }],
    ['up within the list', state(2, -1), 'up', { lead: 1 }],
    ["up at the list's first stays", state(0, -1), 'up', { lead: 0 }],
    ['down at the list’s last with an empty table stays', state(2, -1, 3, 0), 'down', { lead: 2 }],
    ['an empty list leaves every key to the table', state(-1, -1, 0), 'down', 'table'],
  ])('%s', (_name, at, direction, step) => {
    expect(leadStep(at, direction)).toEqual(step)
  })
})
