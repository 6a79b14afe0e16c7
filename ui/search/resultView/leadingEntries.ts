// A short list a result view shows above its table (the quick launcher's remembered opens). The keys walk it as
// part of the table: down from the list's last entry goes into the table, up from the table's first row comes
// back; an entry selected in the list and a row selected in the table exclude each other. The row menu and the
// actions work on its entries as on rows.
import type { ActionTarget } from '@/files'
import type { ResultRow } from './rows'

export interface LeadingEntries<R extends ResultRow = ResultRow> {
  /** The entries shown, in order. */
  entries: () => readonly R[]
  /** The selected entry's position, -1 for none. */
  selected: () => number
  select: (index: number) => void
  /** After every open of an entry or a row: whether the service opened it. */
  opened?: (target: ActionTarget, succeeded: boolean) => void
  /** Whether the row menu offers "Forget" on a target, and what it does. */
  forgettable?: (target: ActionTarget) => boolean
  forget?: (target: ActionTarget) => void
}

/** What the list's slot is given: selecting, opening and the row menu as on the table's rows. */
export interface LeadSlotProps {
  select: (index: number) => void
  open: (index: number) => void
  openMenu: (event: MouseEvent, index: number) => void
}

/** Where an arrow key takes the selection: a position in the list, the table's first row, or the table's own step. */
export type LeadStep = { lead: number } | 'tableFirst' | 'table'

export interface LeadState {
  /** The list's selected position, -1 for none. */
  lead: number
  leadCount: number
  /** The table's selected result (absolute), -1 for none. */
  tableSelected: number
  tableTotal: number
}

export function leadStep(state: LeadState, direction: 'up' | 'down'): LeadStep {
  const { lead, leadCount, tableSelected, tableTotal } = state
  if (leadCount === 0) return 'table'
  if (lead >= 0) {
    if (direction === 'up') return { lead: Math.max(0, lead - 1) }
    if (lead < leadCount - 1) return { lead: lead + 1 }
    return tableTotal > 0 ? 'tableFirst' : { lead }
  }
  if (direction === 'down') return tableSelected < 0 ? { lead: 0 } : 'table'
  return tableSelected <= 0 ? { lead: leadCount - 1 } : 'table'
}
