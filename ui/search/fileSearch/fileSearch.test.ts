import { describe, expect, it } from 'vitest'
import { dateToFileTime } from '@/service/apiClient'
import { readOpeningParams } from './openingParams'
import { normalizePage } from '../resultView/rows'

function base64Name(value: unknown): string {
  const bytes = new TextEncoder().encode(JSON.stringify(value))
  return btoa(String.fromCharCode(...bytes))
}

describe('opening parameters', () => {
  it('fills the fields from the first name that decodes; sizes become megabytes, times dates', () => {
    const when = new Date(Date.UTC(2024, 0, 1))
    const name = base64Name({
      search_content: 'report',
      kind: 2,
      extCategory: 'document',
      size_left: 1048576,
      modified_left: dateToFileTime(when),
    })
    const query = `?notbase64=&${encodeURIComponent(name)}&${encodeURIComponent(base64Name({ search_content: 'second' }))}`
    expect(readOpeningParams(query)).toEqual({
      search_content: 'report',
      kind: 2,
      extCategory: 'document',
      size_left: 1,
      modified_left: when,
    })
  })

  it('takes zero and empty values unchanged and ignores unknown keys and values of the wrong kind', () => {
    const name = base64Name({
      size_right: 0,
      modified_right: 0,
      path: '',
      nonsense: 1,
      kind: 7,
      extCategory: 'weird',
      mode: 'regex',
      content_plugin: ['pinyin', 'pinyin'],
    })
    expect(readOpeningParams(`?${name}`)).toEqual({
      size_right: 0,
      modified_right: null,
      path: '',
      mode: 'regex',
      content_plugin: ['pinyin'],
    })
  })

  it('leaves out sizes and file times beyond what the service takes', () => {
    const name = base64Name({ size_left: 1e308, size_right: 2 ** 63, modified_left: -1e15, modified_right: 9e19 })
    expect(readOpeningParams(`?${name}`)).toEqual({
      size_left: null,
      size_right: 2 ** 43,
      modified_left: null,
      modified_right: null,
    })
  })

  it('accepts a name whose "+" arrived as a blank, and a file time as decimal text', () => {
    // ">>>" encodes with a "+" in base64
    const name = base64Name({ search_content: '>>>', modified_left: '133485408000000000' })
    expect(name).toContain('+')
    const parsed = readOpeningParams(`?${name.replace(/\+/g, ' ')}=`)
    expect(parsed.search_content).toBe('>>>')
    expect(parsed.modified_left).toEqual(new Date(Date.UTC(2024, 0, 1)))
  })

  it.each([[''], ['?'], ['?a=1&b'], [`?${btoa('[1,2]')}`], [`?${btoa('"text"')}`], ['?%E0%A4%A']])(
    'nothing from %j',
    (query) => {
      expect(readOpeningParams(query)).toEqual({})
    },
  )
})

describe('reply normalisation', () => {
  it('survives a reply without data or total, rows missing fields and a text time', () => {
    expect(normalizePage({}, 0)).toEqual({ rows: [], total: 0 })
    const { rows, total } = normalizePage(
      { data: [{ name: '<b>x</b>', modified: '133485408000000000', size: '12' }, null] } as never,
      20,
    )
    expect(total).toBe(22)
    expect(rows[0]).toMatchObject({
      name: '<b>x</b>',
      server_name: '',
      full_path: '',
      size: 12,
      modified: '133485408000000000',
      folder: false,
    })
    expect(rows[1].name).toBe('')
    expect(Number.isNaN(rows[1].size)).toBe(true)
  })
})
