import { describe, expect, it } from 'vitest'
import { base64ToText } from '@/service/base64'
import { parseNavigatePayload } from './navigatePayload'

const b64 = (value: unknown) => Buffer.from(JSON.stringify(value), 'utf8').toString('base64')

describe('navigate payload', () => {
  it.each([
    ['a plain route', '/quick-launcher', '/quick-launcher', {}],
    [
      'a route with a Base64 JSON object',
      `/search?${b64({ search_content: 'report', kind: 2 })}`,
      '/search',
      { search_content: 'report', kind: '2' },
    ],
    ['a parameter ending at the next "?"', `/search?${b64({ a: 'x' })}?ignored`, '/search', { a: 'x' }],
    ['non-ASCII text', `/search?${b64({ path: 'D:\\文档' })}`, '/search', { path: 'D:\\文档' }],
    ['an empty path before "?"', `?${b64({ a: 'b' })}`, '', { a: 'b' }],
    [
      'nested values',
      `/search?${b64({ list: ['a', 1], obj: { x: 1 }, none: null, flag: true })}`,
      '/search',
      { list: ['a', '1'], obj: '{"x":1}', none: null, flag: 'true' },
    ],
  ])('%s', (_name, payload, path, query) => {
    const target = parseNavigatePayload(payload)
    expect(target).toEqual({ path, query })
  })

  it.each([
    ['text that is not Base64', '/search?%%%'],
    ['Base64 of text that is not JSON', `/search?${Buffer.from('not json').toString('base64')}`],
    ['a JSON array', `/search?${b64([1, 2])}`],
    ['a JSON number', `/search?${b64(5)}`],
    ['an empty parameter text', '/search?'],
  ])('%s keeps the path with an empty query and reports the error', (_name, payload) => {
    const target = parseNavigatePayload(payload)
    expect(target.path).toBe('/search')
    expect(target.query).toEqual({})
    expect(target.error).toBeDefined()
  })

  it('decodes UTF-8 and rejects invalid UTF-8', () => {
    expect(base64ToText(Buffer.from('ä').toString('base64'))).toBe('ä')
    expect(() => base64ToText(Buffer.from([0xff, 0xfe]).toString('base64'))).toThrow()
  })
})
