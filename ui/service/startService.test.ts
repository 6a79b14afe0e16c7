// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { readStartServiceUrl } from './startService'

afterEach(() => {
  document.head.innerHTML = ''
})

describe('readStartServiceUrl', () => {
  it.each([
    ['http://127.0.0.1:9527', 'http://127.0.0.1:9527'],
    ['https://search.example.org', 'https://search.example.org'],
    ['', null],
    ['javascript:alert(1)', null],
    ['http://127.0.0.1:9527/api', null],
  ])('the page naming %j gives %j', (content, expected) => {
    const meta = document.createElement('meta')
    meta.name = 'quillmere-service'
    meta.content = content
    document.head.append(meta)
    expect(readStartServiceUrl()).toBe(expected)
  })

  it('a page without it gives null', () => {
    expect(readStartServiceUrl()).toBeNull()
  })
})
