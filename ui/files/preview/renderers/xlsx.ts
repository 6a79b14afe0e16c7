// Reads an .xlsx workbook into sheets of cell texts: each worksheet in workbook order, each row at its
// position (rows and cells left out of the file stay empty strings). A cell shows its string (shared,
// inline or rich text joined), number, boolean, error, or date (a number in a date format, as ISO text);
// a formula shows its cached result, else its text `=...`. Every cell of a merged range shows the
// range's first cell. The XML read is bounded: a workbook whose parts hold more is not read.
import JSZip from 'jszip'
import type { SheetData } from './documents'

const REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'

/** Built-in number formats that show a date or a time. */
const DATE_FORMAT_IDS = new Set([14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47])

/** A format code shows a date or time when a date token is left once quoted text and [...] are taken out. */
export function isDateFormat(code: string): boolean {
  return /[ymdhMsb]/.test(code.replace(/\[[^\]]*]/g, '').replace(/"[^"]*"/g, ''))
}

/** ISO text of a date; midnight shows only the day. */
export function dateText(date: Date): string {
  return Number.isNaN(date.getTime()) ? '' : date.toISOString().replace('T00:00:00.000Z', '')
}

/** The date a serial day number stands for (days since 1899-12-30, or since 1904-01-01). */
export function serialDate(serial: number, date1904: boolean): Date {
  return new Date(Math.round((serial - 25569 + (date1904 ? 1462 : 0)) * 86400000))
}

/** Zero-based row and column of a reference such as "C5"; null for anything else. */
export function parseCellRef(ref: string): { row: number; col: number } | null {
  const match = /^\$?([A-Za-z]{1,3})\$?(\d{1,7})$/.exec(ref)
  if (!match) return null
  let col = 0
  for (const letter of match[1].toUpperCase()) col = col * 26 + letter.charCodeAt(0) - 64
  return { row: Number(match[2]) - 1, col: col - 1 }
}

class PartReader {
  private budget: number

  constructor(
    private readonly zip: JSZip,
    limit: number,
  ) {
    this.budget = limit
  }

  /** A part as an XML document; null when the workbook has no such part. */
  async xml(path: string): Promise<Document | null> {
    const file = this.zip.file(path)
    if (!file) return null
    const text = await file.async('string')
    this.budget -= text.length
    if (this.budget < 0) throw new Error('workbook too large to preview')
    const doc = new DOMParser().parseFromString(text.replace(/^\uFEFF/, ''), 'application/xml')
    if (doc.getElementsByTagName('parsererror').length) throw new Error(`${path} is not well-formed`)
    return doc
  }

  /** Relationship id → { type, path } of a part's relationships, targets resolved against the part. */
  async relationships(part: string): Promise<Map<string, { type: string; path: string }>> {
    const slash = part.lastIndexOf('/')
    const dir = part.slice(0, slash + 1)
    const doc = await this.xml(`${dir}_rels/${part.slice(slash + 1)}.rels`)
    const rels = new Map<string, { type: string; path: string }>()
    for (const rel of doc ? childElements(doc.documentElement, 'Relationship') : []) {
      if (rel.getAttribute('TargetMode') === 'External') continue
      rels.set(rel.getAttribute('Id') ?? '', {
        type: rel.getAttribute('Type') ?? '',
        path: resolvePath(dir, rel.getAttribute('Target') ?? ''),
      })
    }
    return rels
  }
}

function resolvePath(dir: string, target: string): string {
  const parts: string[] = []
  for (const part of (target.startsWith('/') ? target : dir + target).split('/')) {
    if (part === '..') parts.pop()
    else if (part && part !== '.') parts.push(part)
  }
  return parts.join('/')
}

function childElements(parent: Element, name: string): Element[] {
  return Array.from(parent.children).filter((child) => child.localName === name)
}

function firstChild(parent: Element, name: string): Element | undefined {
  for (const child of parent.children) if (child.localName === name) return child
  return undefined
}

/** The text of a string item (`<si>` or `<is>`): its runs joined, else its plain text; phonetic runs left out. */
function stringItemText(item: Element): string {
  const runs = childElements(item, 'r')
  if (runs.length) return runs.map((run) => firstChild(run, 't')?.textContent ?? '').join('')
  return firstChild(item, 't')?.textContent ?? ''
}

function findRel(rels: Map<string, { type: string; path: string }>, type: string): string | undefined {
  for (const rel of rels.values()) if (rel.type.endsWith(`/${type}`)) return rel.path
  return undefined
}

interface CellContext {
  strings: string[]
  /** Per cell style (`s`): whether its number format is a date. */
  dateStyles: boolean[]
  date1904: boolean
  /** Shared formula group (`si`) → the address of the cell that holds its text. */
  sharedFormulas: Map<string, string>
}

/** The text of a `<c>` element; null for a cell with no value and no formula. */
function cellText(cell: Element, context: CellContext): string | null {
  const type = cell.getAttribute('t') ?? 'n'
  const formula = firstChild(cell, 'f')
  const valueText = firstChild(cell, 'v')?.textContent ?? ''
  const isDate = context.dateStyles[Number(cell.getAttribute('s') ?? 0)] === true
  const number = (text: string) =>
    isDate ? dateText(serialDate(parseFloat(text), context.date1904)) : String(parseFloat(text))

  const formulaText = formula?.textContent ?? ''
  const formulaType = formula?.getAttribute('t')
  if (formula && (formulaText || formulaType)) {
    if (formulaType === 'shared') {
      const group = formula.getAttribute('si') ?? ''
      if (formula.hasAttribute('ref')) context.sharedFormulas.set(group, cell.getAttribute('r') ?? '')
      else if (!valueText) return `=${context.sharedFormulas.get(group) ?? ''}`
    }
    if (!valueText) return `=${formulaText}`
    if (type === 'str' || type === 'e') return valueText
    if (type === 'b') return String(parseInt(valueText, 10) !== 0)
    return number(valueText)
  }
  if (type === 'inlineStr') {
    const item = firstChild(cell, 'is')
    return (item && stringItemText(item)) || null
  }
  if (valueText === '') return null
  switch (type) {
    case 's':
      return context.strings[parseInt(valueText, 10)] ?? ''
    case 'str':
    case 'e':
      return valueText
    case 'b':
      return String(parseInt(valueText, 10) !== 0)
    case 'd':
      // ISO 8601 without a zone is the sheet's own time, read as UTC like the serial dates.
      return dateText(new Date(/T[^Z+-]*$/.test(valueText) ? `${valueText}Z` : valueText))
    default:
      return number(valueText)
  }
}

function readRows(sheet: Element, context: CellContext): string[][] {
  const rows: string[][] = []
  const data = firstChild(sheet, 'sheetData')
  let rowIndex = -1
  for (const rowElement of data ? childElements(data, 'row') : []) {
    const r = parseInt(rowElement.getAttribute('r') ?? '', 10)
    rowIndex = r > 0 ? r - 1 : rowIndex + 1
    const row: string[] = (rows[rowIndex] = [])
    let col = -1
    for (const cell of rowElement.children) {
      if (cell.localName !== 'c') continue
      col = parseCellRef(cell.getAttribute('r') ?? '')?.col ?? col + 1
      const text = cellText(cell, context)
      if (text !== null) row[col] = text
    }
  }
  // The cells of a merged range show its first cell; a range reaching past the cells read is cut there.
  const width = rows.reduce((widest, row) => Math.max(widest, row.length), 0)
  for (const merge of childElements(firstChild(sheet, 'mergeCells') ?? sheet, 'mergeCell')) {
    const [from, to] = (merge.getAttribute('ref') ?? '').split(':').map(parseCellRef)
    if (!from || !to) continue
    const text = rows[from.row]?.[from.col] ?? ''
    for (let r = from.row; r <= Math.min(to.row, rows.length - 1); r++) {
      const row = (rows[r] ??= [])
      for (let c = from.col; c <= Math.min(to.col, width - 1); c++) if (r !== from.row || c !== from.col) row[c] = text
    }
  }
  return Array.from(rows, (row) => Array.from(row ?? [], (text) => text ?? ''))
}

async function readStrings(parts: PartReader, path: string | undefined): Promise<string[]> {
  const doc = path ? await parts.xml(path) : null
  return doc ? childElements(doc.documentElement, 'si').map(stringItemText) : []
}

async function readDateStyles(parts: PartReader, path: string | undefined): Promise<boolean[]> {
  const doc = path ? await parts.xml(path) : null
  if (!doc) return []
  const custom = new Map<number, string>()
  for (const format of childElements(firstChild(doc.documentElement, 'numFmts') ?? doc.documentElement, 'numFmt')) {
    custom.set(Number(format.getAttribute('numFmtId')), format.getAttribute('formatCode') ?? '')
  }
  return childElements(firstChild(doc.documentElement, 'cellXfs') ?? doc.documentElement, 'xf').map((xf) => {
    const id = Number(xf.getAttribute('numFmtId') ?? 0)
    const code = custom.get(id)
    return code !== undefined ? isDateFormat(code) : DATE_FORMAT_IDS.has(id)
  })
}

/** The sheets of an .xlsx file; rejects when it is not one or its XML holds more than `limit` characters. */
export async function readXlsx(bytes: ArrayBuffer | Uint8Array, limit: number): Promise<SheetData[]> {
  const parts = new PartReader(await JSZip.loadAsync(bytes), limit)
  const workbookPath = findRel(await parts.relationships(''), 'officeDocument') ?? 'xl/workbook.xml'
  const workbook = await parts.xml(workbookPath)
  if (!workbook) throw new Error('no workbook in the file')
  const rels = await parts.relationships(workbookPath)
  const root = workbook.documentElement
  const date1904 = /^(1|true)$/.test(firstChild(root, 'workbookPr')?.getAttribute('date1904') ?? '')
  const [strings, dateStyles] = await Promise.all([
    readStrings(parts, findRel(rels, 'sharedStrings')),
    readDateStyles(parts, findRel(rels, 'styles')),
  ])

  const sheets: SheetData[] = []
  for (const entry of childElements(firstChild(root, 'sheets') ?? root, 'sheet')) {
    const rel = rels.get(entry.getAttributeNS(REL_NS, 'id') ?? '')
    if (!rel || !rel.type.endsWith('/worksheet')) continue
    const sheet = await parts.xml(rel.path)
    if (!sheet) continue
    const context = { strings, dateStyles, date1904, sharedFormulas: new Map<string, string>() }
    sheets.push({ name: entry.getAttribute('name') ?? '', rows: readRows(sheet.documentElement, context) })
  }
  return sheets
}
