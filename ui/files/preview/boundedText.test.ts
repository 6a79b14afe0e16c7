import { describe, expect, it, vi } from 'vitest'
import { ApiClient } from '@/service/apiClient'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import { readTextHead, sizeFromContentRange } from './boundedText'

const BASE = 'http://127.0.0.1:8080'

function client(respond: (headers: Record<string, string>) => Response) {
  const seen: Record<string, string>[] = []
  const fetch = vi.fn(async (_input: RequestInfo | URL, init: RequestInit = {}) => {
    const headers = { ...(init.headers as Record<string, string>) }
    seen.push(headers)
    return respond(headers)
  }) as unknown as typeof globalThis.fetch
  const store = new PreferenceStore(createMemoryStorage({ access_token: 'tok' }))
  return { api: new ApiClient(BASE, { fetch, store, now: () => 1 }), seen }
}

/** A body of `size` bytes of "a" that counts how much of it was pulled. */
function endlessBody(size: number) {
  let pulled = 0
  const stream = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (pulled >= size) return controller.close()
      const chunk = new Uint8Array(Math.min(65536, size - pulled)).fill(97)
      pulled += chunk.length
      controller.enqueue(chunk)
    },
  })
  return { stream, pulled: () => pulled }
}

const address = `${BASE}/api/download/%2Fa.txt?Authorization=tok&t=1`

describe('bounded text read', () => {
  it('asks for the first bytes with Range and Authorization, x-proxy only for another server', async () => {
    const { api, seen } = client(() => new Response('hello', { status: 206, headers: { 'Content-Range': 'bytes 0-4/5' } }))
    await readTextHead(api, address, 'local', { limit: 1024 })
    await readTextHead(api, address, 'far', { limit: 1024 })
    expect(seen[0]).toEqual({ Authorization: 'tok', Range: 'bytes=0-1023' })
    expect(seen[1]).toEqual({ Authorization: 'tok', Range: 'bytes=0-1023', 'x-proxy': 'far' })
  })

  it.each([
    ['a ranged reply of a larger file', 206, 'bytes 0-9/1073741824', 'aaaaaaaaaa', { text: 'aaaaaaaaaa', totalBytes: 1073741824, truncated: true }],
    ['a ranged reply of the whole file', 206, 'bytes 0-4/5', 'hello', { text: 'hello', totalBytes: 5, truncated: false }],
    ['a whole small file without range support', 200, null, 'hello', { text: 'hello', totalBytes: 5, truncated: false }],
  ])('%s', async (_name, status, contentRange, body, expected) => {
    const headers: Record<string, string> = { 'Content-Length': String(body.length) }
    if (contentRange) headers['Content-Range'] = contentRange
    const { api } = client(() => new Response(body, { status, headers }))
    expect(await readTextHead(api, address, 'local', { limit: 10 })).toEqual(expected)
  })

  it('stops reading a service that ignores Range at the limit', async () => {
    const body = endlessBody(64 * 1048576)
    const { api } = client(() => new Response(body.stream, { status: 200 }))
    const head = await readTextHead(api, address, 'local', { limit: 100000 })
    expect(head.text.length).toBe(100000)
    expect(head.truncated).toBe(true)
    expect(body.pulled()).toBeLessThan(1048576)
  })

  it('drops a character cut at the limit instead of showing a replacement', async () => {
    const bytes = new TextEncoder().encode('ab€') // € is three bytes
    const { api } = client(() => new Response(bytes.slice(0, 4), { status: 206, headers: { 'Content-Range': 'bytes 0-3/5' } }))
    expect((await readTextHead(api, address, 'local', { limit: 4 })).text).toBe('ab')
  })

  it.each([
    [404, 'HTTP 404'],
    [403, 'HTTP 403'],
  ])('a %i reply fails with "%s"', async (status, message) => {
    const { api } = client(() => new Response('no', { status }))
    await expect(readTextHead(api, address, 'local')).rejects.toThrow(message)
  })

  it('an empty file (416 for the first byte) reads as empty text', async () => {
    const { api } = client(() => new Response('', { status: 416, headers: { 'Content-Range': 'bytes */0' } }))
    expect(await readTextHead(api, address, 'local')).toEqual({ text: '', totalBytes: 0, truncated: false })
  })

  it('refuses an address of another service', async () => {
    const { api } = client(() => new Response('x'))
    await expect(readTextHead(api, 'http://elsewhere/api/download/x', 'local')).rejects.toThrow('not an address of this service')
  })

  it.each([
    ['bytes 0-9/100', 100],
    ['bytes */62', 62],
    ['bytes 0-9/*', null],
    [null, null],
  ])('Content-Range %s gives the size %s', (header, size) => {
    expect(sizeFromContentRange(header)).toBe(size)
  })
})
