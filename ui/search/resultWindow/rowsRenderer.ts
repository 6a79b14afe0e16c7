// The result table's rows, kept in the DOM by hand. A page of results replaces hundreds of cell texts at once;
// writing them straight into the cells that are already there costs a fraction of building and comparing a
// virtual tree for every row, and rows are positional anyway (row i shows the window's i-th result).
import { revealBidiControls } from '@/service/bidiControls'
import { sanitizeInlineMarkup } from './inlineMarkup'

/** The symbol in front of a cell's text: a fetched image, or the folder or document glyph. */
export type CellIcon = { src: string } | { glyph: 'folder' | 'file' }

export interface RowCell {
  /** The cell's text; with `markup`, an HTML fragment from the service, shown sanitised (see inlineMarkup). */
  text: string
  icon: CellIcon | null
  markup?: boolean
}

/** A column of the rows: its key, and its least width, which is also its share of any width to spare. */
export interface RowColumn {
  key: string
  width: number
}

/** The parts of one cell that change with its content. */
interface CellNodes {
  cell: HTMLElement
  icon: HTMLElement | null
  text: Text
  /** The sanitised fragment of a markup cell, and the source it was made from. */
  markup: HTMLElement | null
  markupSource: string
}

const ROW_CLASS = 'result-table__row'
/** A row near the screen: only these are laid out and painted. */
const LIVE_CLASS = 'is-live'
const CURRENT_CLASS = 'is-current'

export class RowsRenderer {
  private rendered: RowCell[][] = []
  private nodes: CellNodes[][] = []
  private current = -1
  /** The rows asked to be live, and the rows that carry the class now (last < first: none). */
  private wanted = { first: 0, last: -1 }
  private live = { first: 0, last: -1 }
  private columns: readonly RowColumn[] = []

  constructor(private readonly body: HTMLElement) {}

  /**
   * Shows `rows` (one array of cells per row, in column order) with row `currentIndex` highlighted. A row whose
   * cell array is the one shown last time is left alone; changed texts and icons are written in place.
   */
  render(rows: readonly RowCell[][], columns: readonly RowColumn[], currentIndex: number): void {
    if (!sameColumns(columns, this.columns)) {
      // Other columns: rebuild every row.
      this.body.replaceChildren()
      this.rendered = []
      this.nodes = []
      this.current = -1
      this.live = { first: 0, last: -1 }
      this.columns = columns.map(({ key, width }) => ({ key, width }))
    }
    while (this.nodes.length > rows.length) {
      this.nodes.pop()
      this.rendered.pop()
      this.body.lastElementChild?.remove()
    }
    this.live.last = Math.min(this.live.last, rows.length - 1)
    if (this.current >= rows.length) this.current = -1
    for (let index = 0; index < rows.length; index++) {
      const cells = rows[index]
      if (index >= this.nodes.length) {
        this.nodes.push(this.appendRow(index))
        this.rendered.push([])
      }
      if (this.rendered[index] === cells) continue
      const nodes = this.nodes[index]
      for (let c = 0; c < nodes.length; c++) updateCell(nodes[c], cells[c] ?? { text: '', icon: null })
      this.rendered[index] = cells
    }
    this.setLiveRange(this.wanted.first, this.wanted.last)
    if (currentIndex !== this.current) {
      this.row(this.current)?.classList.remove(CURRENT_CLASS)
      this.row(currentIndex)?.classList.add(CURRENT_CLASS)
      this.current = currentIndex >= 0 && currentIndex < rows.length ? currentIndex : -1
    }
  }

  /**
   * Marks rows `first` to `last` as near the screen. Only those rows are laid out and painted; the others keep
   * their height and their texts but cost nothing to draw. Rows shown later within the range become live too.
   */
  setLiveRange(first: number, last: number): void {
    this.wanted = { first, last }
    const from = Math.max(0, first)
    const to = Math.min(this.nodes.length - 1, last)
    const was = this.live
    for (let index = was.first; index <= was.last; index++) {
      if (index < from || index > to) this.row(index)?.classList.remove(LIVE_CLASS)
    }
    for (let index = from; index <= to; index++) {
      if (index < was.first || index > was.last) this.row(index)?.classList.add(LIVE_CLASS)
    }
    this.live = { first: from, last: to }
  }

  /** The index of the row an event happened in, or -1. */
  indexOf(target: EventTarget | null): number {
    const row = (target as Element | null)?.closest?.(`.${ROW_CLASS}`)
    if (!row || row.parentElement !== this.body) return -1
    return Number((row as HTMLElement).dataset.index)
  }

  /** The element of row `index`, or null. */
  row(index: number): HTMLElement | null {
    return index >= 0 ? ((this.body.children[index] as HTMLElement | undefined) ?? null) : null
  }

  private appendRow(index: number): CellNodes[] {
    const doc = this.body.ownerDocument
    const row = doc.createElement('div')
    row.className = ROW_CLASS
    row.setAttribute('role', 'row')
    row.dataset.index = String(index)
    const nodes = this.columns.map(({ key, width }) => {
      const cell = doc.createElement('div')
      cell.className = 'result-table__cell'
      cell.setAttribute('role', 'cell')
      cell.dataset.column = key
      cell.style.flex = columnFlex(width)
      const text = doc.createTextNode('')
      cell.append(text)
      row.append(cell)
      return { cell, icon: null, text, markup: null, markupSource: '' }
    })
    this.body.append(row)
    return nodes
  }
}

/**
 * A row lays its cells out as a flex line: each column gets its least width plus a share of the spare width in
 * proportion to it. Set once when a cell is made; a fixed line of boxes is the cheapest layout a new page can get.
 */
export function columnFlex(width: number): string {
  return `${width} 0 ${width}px`
}

function sameColumns(a: readonly RowColumn[], b: readonly RowColumn[]): boolean {
  return a.length === b.length && a.every((column, i) => column.key === b[i].key && column.width === b[i].width)
}

function updateCell(nodes: CellNodes, cell: RowCell): void {
  // Direction controls in a name or path are shown as marks: they would reorder the text around them.
  const plain = cell.markup ? '' : revealBidiControls(cell.text)
  if (nodes.text.data !== plain) nodes.text.data = plain
  updateMarkup(nodes, cell.markup ? cell.text : null)
  const icon = cell.icon
  const wanted = icon === null ? null : 'src' in icon ? 'img' : 'span'
  if (nodes.icon && nodes.icon.localName !== wanted) {
    nodes.icon.remove()
    nodes.icon = null
  }
  if (!icon) return
  if (!nodes.icon) {
    const doc = nodes.cell.ownerDocument
    nodes.icon = wanted === 'img' ? doc.createElement('img') : doc.createElement('span')
    if (wanted === 'img') {
      nodes.icon.className = 'result-table__icon'
      nodes.icon.setAttribute('alt', '')
    }
    nodes.cell.insertBefore(nodes.icon, nodes.text)
  }
  if ('src' in icon) {
    if (nodes.icon.getAttribute('src') !== icon.src) nodes.icon.setAttribute('src', icon.src)
  } else {
    const className = `result-table__glyph is-${icon.glyph}`
    if (nodes.icon.className !== className) nodes.icon.className = className
  }
}

function updateMarkup(nodes: CellNodes, source: string | null): void {
  if (source === null) {
    nodes.markup?.remove()
    nodes.markup = null
    return
  }
  if (!nodes.markup) {
    nodes.markup = nodes.cell.ownerDocument.createElement('span')
    nodes.markup.className = 'result-table__markup'
    nodes.cell.append(nodes.markup)
    nodes.markupSource = ''
  } else if (nodes.markupSource === source) {
    return
  }
  // Safe to assign: only text and inline emphasis are left.
  nodes.markup.innerHTML = sanitizeInlineMarkup(revealBidiControls(source))
  nodes.markupSource = source
}
