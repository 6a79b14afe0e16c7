// @vitest-environment jsdom
import { readFile } from 'node:fs/promises'
import { join } from 'node:path'
import JSZip from 'jszip'
import { describe, expect, it } from 'vitest'
import { isDateFormat, readXlsx } from './xlsx'

const MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
const LIMIT = 1 << 20

interface Book {
  sheets: { name: string; xml: string; type?: string }[]
  strings?: string
  styles?: string
  workbookPr?: string
}

/** A workbook with the given worksheet bodies (what goes inside `<worksheet>`), made part by part. */
async function xlsx({ sheets, strings, styles, workbookPr = '' }: Book): Promise<Uint8Array> {
  const zip = new JSZip()
  const rel = (id: string, type: string, target: string) =>
    `<Relationship Id="${id}" Type="${REL}/${type}" Target="${target}"/>`
  const rels = (body: string) =>
    `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${body}</Relationships>`
  zip.file('_rels/.rels', rels(rel('rId1', 'officeDocument', 'xl/workbook.xml')))
  let bookRels = sheets
    .map((s, i) => rel(`rId${i + 1}`, s.type ?? 'worksheet', `worksheets/sheet${i + 1}.xml`))
    .join('')
  if (strings !== undefined) bookRels += rel('rS', 'sharedStrings', '/xl/sharedStrings.xml')
  if (styles !== undefined) bookRels += rel('rT', 'styles', '../xl/styles.xml')
  zip.file('xl/_rels/workbook.xml.rels', rels(bookRels))
  const entries = sheets.map((s, i) => `<sheet name="${s.name}" sheetId="${i + 1}" r:id="rId${i + 1}"/>`).join('')
  zip.file(
    'xl/workbook.xml',
    `<workbook xmlns="${MAIN}" xmlns:r="${REL}">${workbookPr}<sheets>${entries}</sheets></workbook>`,
  )
  sheets.forEach((s, i) =>
    zip.file(`xl/worksheets/sheet${i + 1}.xml`, `<worksheet xmlns="${MAIN}">${s.xml}</worksheet>`),
  )
  if (strings !== undefined) zip.file('xl/sharedStrings.xml', `<sst xmlns="${MAIN}">${strings}</sst>`)
  if (styles !== undefined) zip.file('xl/styles.xml', `<styleSheet xmlns="${MAIN}">${styles}</styleSheet>`)
  return zip.generateAsync({ type: 'uint8array' })
}

const sheetData = (rows: string) => `<sheetData>${rows}</sheetData>`
/** Cell styles 1–5: a built-in date, a built-in time, a custom date, a percentage, a custom format with quoted letters. */
const STYLES =
  '<numFmts><numFmt numFmtId="164" formatCode="yyyy/mm/dd"/><numFmt numFmtId="165" formatCode="0.0 &quot;days&quot;"/></numFmts>' +
  '<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="21"/><xf numFmtId="164"/><xf numFmtId="10"/><xf numFmtId="165"/></cellXfs>'

async function rowsOf(body: string, book: Partial<Book> = {}): Promise<string[][]> {
  const [sheet] = await readXlsx(await xlsx({ sheets: [{ name: 'S', xml: body }], ...book }), LIMIT)
  return sheet.rows
}

describe('xlsx cell texts', () => {
  const strings =
    '<si><t>plain</t></si><si><r><t>bo</t></r><r><rPr><b/></rPr><t xml:space="preserve">ld </t></r><rPh><t>yomi</t></rPh></si><si><t>a &amp; b</t></si>'
  it.each([
    ['a shared string', '<c r="A1" t="s"><v>0</v></c>', 'plain'],
    ['shared rich text, runs joined, phonetics left out', '<c r="A1" t="s"><v>1</v></c>', 'bold '],
    ['an escaped shared string', '<c r="A1" t="s"><v>2</v></c>', 'a & b'],
    ['a shared string index past the table', '<c r="A1" t="s"><v>9</v></c>', ''],
    ['an inline string', '<c r="A1" t="inlineStr"><is><t>inline</t></is></c>', 'inline'],
    ['inline rich text', '<c r="A1" t="inlineStr"><is><r><t>x</t></r><r><t>y</t></r></is></c>', 'xy'],
    ['a formula string', '<c r="A1" t="str"><v>s</v></c>', 's'],
    ['an integer', '<c r="A1"><v>1350</v></c>', '1350'],
    ['a decimal', '<c r="A1" t="n"><v>0.1</v></c>', '0.1'],
    ['an exponent', '<c r="A1"><v>1.5E-3</v></c>', '0.0015'],
    ['true', '<c r="A1" t="b"><v>1</v></c>', 'true'],
    ['false', '<c r="A1" t="b"><v>0</v></c>', 'false'],
    ['an error', '<c r="A1" t="e"><v>#DIV/0!</v></c>', '#DIV/0!'],
    ['a formula with its result', '<c r="A1"><f>SUM(B2:B3)</f><v>1600</v></c>', '1600'],
    ['a formula without a result', '<c r="A1"><f>SUM(B2:B3)</f><v></v></c>', '=SUM(B2:B3)'],
    ['a text formula result', '<c r="A1" t="str"><f>A2&amp;"x"</f><v>yx</v></c>', 'yx'],
    ['a boolean formula result', '<c r="A1" t="b"><f>1=1</f><v>1</v></c>', 'true'],
    ['an error formula result', '<c r="A1" t="e"><f>1/0</f><v>#DIV/0!</v></c>', '#DIV/0!'],
    ['a built-in date', '<c r="A1" s="1"><v>45296</v></c>', '2024-01-05'],
    ['a built-in time', '<c r="A1" s="2"><v>45296.5625</v></c>', '2024-01-05T13:30:00.000Z'],
    ['a custom date format', '<c r="A1" s="3"><v>1</v></c>', '1899-12-31'],
    ['a date formula result', '<c r="A1" s="3"><f>TODAY()</f><v>45296</v></c>', '2024-01-05'],
    ['a percentage is a number', '<c r="A1" s="4"><v>0.25</v></c>', '0.25'],
    ['quoted letters are not date tokens', '<c r="A1" s="5"><v>3</v></c>', '3'],
    ['an ISO date cell', '<c r="A1" t="d"><v>2024-01-05T13:30:00</v></c>', '2024-01-05T13:30:00.000Z'],
  ])('%s', async (_name, cell, text) => {
    expect(await rowsOf(sheetData(`<row r="1">${cell}</row>`), { strings, styles: STYLES })).toEqual([[text]])
  })

  it('reads dates from 1904 in a workbook that counts from there', async () => {
    const rows = await rowsOf(sheetData('<row r="1"><c r="A1" s="1"><v>0</v></c></row>'), {
      styles: STYLES,
      workbookPr: '<workbookPr date1904="1"/>',
    })
    expect(rows).toEqual([['1904-01-01']])
  })

  it('shows a shared formula without a result as its group and the rest by their results', async () => {
    const rows = await rowsOf(
      sheetData(
        '<row r="1"><c r="A1"><f t="shared" ref="A1:A3" si="0">B1*2</f><v>4</v></c></row>' +
          '<row r="2"><c r="A2"><f t="shared" si="0"/><v>6</v></c></row>' +
          '<row r="3"><c r="A3"><f t="shared" si="0"/></c></row>',
      ),
    )
    expect(rows).toEqual([['4'], ['6'], ['=A1']])
  })

  it.each([
    ['date and time tokens', ['mm-dd-yy', 'h:mm', '[h]:mm:ss', 'yyyy"年"m"月"', 'B2yyyy'], true],
    ['numbers, colours and quoted text', ['0.00', '#,##0 ;[Red](#,##0)', '0 "days"', '@', 'General'], false],
  ])('%s', (_name, codes, date) => {
    for (const code of codes) expect(isDateFormat(code), code).toBe(date)
  })
})

describe('xlsx layout', () => {
  it.each([
    [
      'cells at their references, gaps and empty rows kept',
      '<row r="1"><c r="C1"><v>3</v></c></row><row r="3"><c r="B3"><v>2</v></c><c r="D3" s="1"/></row>',
      [['', '', '3'], [], ['', '2']],
    ],
    ['a declared row without cells counts', '<row r="1"><c r="A1"><v>1</v></c></row><row r="2"/>', [['1'], []]],
    [
      'rows and cells without references follow the last one',
      '<row r="2"><c r="B2"><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>',
      [[], ['', '1', '2'], ['3']],
    ],
    [
      'a merged range shows its first cell, cut at the cells read',
      '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>T</t></is></c></row><row r="2"><c r="D2"><v>4</v></c></row></sheetData><mergeCells><mergeCell ref="A1:Z9"/></mergeCells>',
      [
        ['T', 'T', 'T', 'T'],
        ['T', 'T', 'T', 'T'],
      ],
    ],
    ['a sheet without data', '', []],
  ])('%s', async (_name, body, rows) => {
    expect(await rowsOf(body.startsWith('<row') ? sheetData(body) : body)).toEqual(rows)
  })

  it('gives the worksheets in workbook order by name, without chart sheets', async () => {
    const bytes = await xlsx({
      sheets: [
        { name: 'Zeta', xml: sheetData('<row r="1"><c r="A1"><v>1</v></c></row>') },
        { name: 'Chart', xml: '', type: 'chartsheet' },
        { name: 'Alpha', xml: sheetData('<row r="1"><c r="A1"><v>2</v></c></row>') },
      ],
    })
    expect(await readXlsx(bytes, LIMIT)).toEqual([
      { name: 'Zeta', rows: [['1']] },
      { name: 'Alpha', rows: [['2']] },
    ])
  })

  it('reads a workbook written by openpyxl', async () => {
    const bytes = await readFile(join(import.meta.dirname, 'fixtures/openpyxl.xlsx'))
    expect(await readXlsx(bytes, LIMIT)).toEqual([
      {
        name: 'Budget',
        rows: [
          ['Item', 'Q1', 'Q2', 'Total'],
          ['Servers', '1200', '1350.5', '=SUM(B2:C2)'],
          ['Paid', 'true', 'false'],
          [],
          ['2024-01-05', '2024-01-05T13:30:00.000Z', '0.25'],
          [],
          ['Title', 'Title'],
          ['Title', 'Title'],
        ],
      },
      { name: 'Notes 2', rows: [[], ['', '', 'only cell']] },
    ])
  })
})

describe('xlsx failures', () => {
  it.each([
    ['not a zip file', async () => new TextEncoder().encode('PK\u0003\u0004 truncated'), /./],
    [
      'a zip without a workbook',
      async () => new JSZip().file('a.txt', 'x').generateAsync({ type: 'uint8array' }),
      /no workbook/,
    ],
    [
      'a sheet that is not XML',
      async () => xlsx({ sheets: [{ name: 'S', xml: '<sheetData><row></sheetData>' }] }),
      /well-formed/,
    ],
    [
      'XML past the limit',
      async () =>
        xlsx({
          sheets: [
            {
              name: 'S',
              xml: sheetData(`<row r="1"><c r="A1" t="inlineStr"><is><t>${'x'.repeat(LIMIT)}</t></is></c></row>`),
            },
          ],
        }),
      /too large/,
    ],
  ])('rejects %s', async (_name, bytes, message) => {
    await expect(readXlsx(await bytes(), LIMIT)).rejects.toThrow(message)
  })
})
