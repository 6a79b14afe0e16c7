import { afterEach, describe, expect, it, vi } from 'vitest'
import { ApiClient } from '@/service/apiClient'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import { PART_BYTES, readTextHead, sizeFromContentRange } from './boundedText'
import { HEAD_BYTES, NotTextError } from './textDecoding'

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

afterEach(() => {
  vi.useRealTimers()
})

describe('bounded text read', () => {
  it('asks for the first bytes with Range and Authorization, x-proxy only for another server', async () => {
    const { api, seen } = client(
      () => new Response('hello', { status: 206, headers: { 'Content-Range': 'bytes 0-4/5' } }),
    )
    await readTextHead(api, address, 'local', { limit: 1024 })
    await readTextHead(api, address, 'far', { limit: 1024 })
    expect(seen[0]).toEqual({ Authorization: 'tok', Range: 'bytes=0-1023' })
    expect(seen[1]).toEqual({ Authorization: 'tok', Range: 'bytes=0-1023', 'x-proxy': 'far' })
  })

  it.each([
    [
      'a ranged reply of a larger file',
      206,
      'bytes 0-9/1073741824',
      'aaaaaaaaaa',
      { text: 'aaaaaaaaaa', totalBytes: 1073741824, truncated: true, encoding: 'utf-8' },
    ],
    [
      'a ranged reply of the whole file',
      206,
      'bytes 0-4/5',
      'hello',
      { text: 'hello', totalBytes: 5, truncated: false, encoding: 'utf-8' },
    ],
    [
      'a whole small file without range support',
      200,
      null,
      'hello',
      { text: 'hello', totalBytes: 5, truncated: false, encoding: 'utf-8' },
    ],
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

  it('hands the text over once its first bytes have decided its encoding, then part by part as it arrives', async () => {
    vi.useFakeTimers()
    let feed!: ReadableStreamDefaultController<Uint8Array>
    const stream = new ReadableStream<Uint8Array>({ start: (controller) => void (feed = controller) })
    const { api } = client(
      () => new Response(stream, { status: 206, headers: { 'Content-Range': `bytes 0-${HEAD_BYTES + 7}/1000000` } }),
    )
    const parts: [string, { totalBytes: number | null; truncated: boolean }][] = []
    const reading = readTextHead(api, address, 'local', {
      limit: HEAD_BYTES + 8,
      firstStep: HEAD_BYTES + 8,
      onPart: (part, size) => void parts.push([part, size]),
    })
    const start = 'a'.repeat(HEAD_BYTES - 1)
    const bytes = new TextEncoder().encode(`${start}bc€defg`) // € cut between the second and the third piece
    feed.enqueue(bytes.slice(0, HEAD_BYTES - 1))
    // The reader has taken the bytes (the stream's queue is empty again), and a while later hands on nothing yet.
    await vi.waitFor(() => expect(feed.desiredSize).toBe(1))
    await vi.advanceTimersByTimeAsync(20)
    expect(parts).toEqual([])
    feed.enqueue(bytes.slice(HEAD_BYTES - 1, HEAD_BYTES + 2))
    await vi.waitFor(() => expect(parts.map(([part]) => part)).toEqual([`${start}bc`]))
    feed.enqueue(bytes.slice(HEAD_BYTES + 2))
    feed.close()
    const head = await reading
    const size = { totalBytes: 1000000, truncated: true }
    expect(parts).toEqual([
      [`${start}bc`, size],
      ['€defg', size],
    ])
    expect(head).toEqual({ text: `${start}bc€defg`, ...size, encoding: 'utf-8' })
  })

  describe('a text shown while it arrives', () => {
    /** Serves `file` by Range as the stand-in service does (or, with `ignore`, always whole); logs the ranges asked. */
    function rangedService(file: Uint8Array<ArrayBuffer>, { ignoreSecond = false, failSecond = 0 } = {}) {
      const ranges: string[] = []
      const { api } = client((headers) => {
        ranges.push(headers.Range)
        const [, from, to] = /bytes=(\d+)-(\d+)/.exec(headers.Range)!.map(Number)
        if (from > 0 && failSecond) return new Response('gone', { status: failSecond })
        if (from > 0 && ignoreSecond)
          return new Response(file, { status: 200, headers: { 'Content-Length': String(file.length) } })
        if (from >= file.length)
          return new Response('', { status: 416, headers: { 'Content-Range': `bytes */${file.length}` } })
        const end = Math.min(to, file.length - 1)
        return new Response(file.slice(from, end + 1), {
          status: 206,
          headers: { 'Content-Range': `bytes ${from}-${end}/${file.length}` },
        })
      })
      return { api, ranges }
    }

    // Four bytes a line, 'é' two of them: a first step of 1002 bytes ends inside an 'é'.
    const bytes = new TextEncoder().encode('aé\n'.repeat(1000))
    const decoded = (file: Uint8Array) => new TextDecoder().decode(file)

    it('reads its first step, and only once that is shown, the rest up to the limit', async () => {
      vi.useFakeTimers()
      const { api, ranges } = rangedService(bytes)
      let shown!: () => void
      const parts: string[] = []
      const reading = readTextHead(api, address, 'local', {
        limit: 3000,
        firstStep: 1002,
        onPart: (part) => {
          parts.push(part)
          if (parts.length === 1) return new Promise<void>((resolve) => (shown = resolve))
        },
      })
      await vi.waitFor(() => expect(parts).toEqual([decoded(bytes.slice(0, 1001))]))
      await vi.advanceTimersByTimeAsync(20)
      expect(ranges).toEqual(['bytes=0-1001'])
      shown()
      const head = await reading
      expect(ranges).toEqual(['bytes=0-1001', 'bytes=1002-2999'])
      expect(head).toEqual({
        text: decoded(bytes.slice(0, 3000)),
        totalBytes: 4000,
        truncated: true,
        encoding: 'utf-8',
      })
      expect(parts.join('')).toBe(head.text)
    })

    it.each([
      ['a file within the first step is read with one request', bytes.slice(0, 500), {}, ['bytes=0-1001']],
      ['a file of just the first step is read with one request', bytes.slice(0, 1002), {}, ['bytes=0-1001']],
      ['a file a little longer is read to its end', bytes.slice(0, 1500), {}, ['bytes=0-1001', 'bytes=1002-2999']],
      [
        'a service answering the second step with the whole file',
        bytes,
        { ignoreSecond: true },
        ['bytes=0-1001', 'bytes=1002-2999'],
      ],
    ])('%s', async (_name, file, behaviour, expectedRanges) => {
      const { api, ranges } = rangedService(file, behaviour)
      const head = await readTextHead(api, address, 'local', { limit: 3000, firstStep: 1002, onPart: () => {} })
      expect(ranges).toEqual(expectedRanges)
      expect(head.text).toBe(decoded(file.slice(0, 3000)))
      expect(head.truncated).toBe(file.length > 3000)
    })

    it('decodes marked UTF-16 across both steps, cut inside a unit and at the limit inside a pair', async () => {
      const unit = Buffer.from('a😀\n', 'utf16le') // eight bytes, the emoji a pair of units
      const file = new Uint8Array(Buffer.concat([Buffer.from([0xff, 0xfe]), ...Array<Buffer>(500).fill(unit)]))
      const { api, ranges } = rangedService(file)
      const head = await readTextHead(api, address, 'local', { limit: 2998, firstStep: 1001, onPart: () => {} })
      expect(ranges).toEqual(['bytes=0-1000', 'bytes=1001-2997'])
      expect(head).toEqual({
        text: 'a😀\n'.repeat(374) + 'a',
        totalBytes: file.length,
        truncated: true,
        encoding: 'utf-16le',
      })
    })

    it('a file that is not text fails with NotTextError, and the rest of the reply is not read', async () => {
      const file = new Uint8Array(4000).fill(0x41)
      file[500] = 0
      const { api, ranges } = rangedService(file)
      await expect(
        readTextHead(api, address, 'local', { limit: 3000, firstStep: 1002, onPart: () => {} }),
      ).rejects.toBeInstanceOf(NotTextError)
      expect(ranges).toEqual(['bytes=0-1001'])
    })

    it('a failing second step fails the read with its status', async () => {
      const { api } = rangedService(bytes, { failSecond: 404 })
      await expect(
        readTextHead(api, address, 'local', { limit: 3000, firstStep: 1002, onPart: () => {} }),
      ).rejects.toThrow('HTTP 404')
    })

    it('hands a large piece of the reply over in parts of at most PART_BYTES', async () => {
      const text = 'é'.repeat(PART_BYTES) // two bytes each: the parts are cut inside characters
      const { api } = client(
        () =>
          new Response(new TextEncoder().encode(text), {
            status: 206,
            headers: { 'Content-Range': `bytes 0-${2 * PART_BYTES - 1}/${2 * PART_BYTES}` },
          }),
      )
      const parts: string[] = []
      const head = await readTextHead(api, address, 'local', {
        firstStep: 4 * PART_BYTES,
        onPart: (part) => void parts.push(part),
      })
      expect(parts.length).toBeGreaterThanOrEqual(2)
      expect(Math.max(...parts.map((part) => new TextEncoder().encode(part).length))).toBeLessThanOrEqual(PART_BYTES)
      expect(parts.join('')).toBe(text)
      expect(head.text).toBe(text)
    })
  })

  it('drops a character cut at the limit instead of showing a replacement', async () => {
    const bytes = new TextEncoder().encode('ab€') // € is three bytes
    const { api } = client(
      () => new Response(bytes.slice(0, 4), { status: 206, headers: { 'Content-Range': 'bytes 0-3/5' } }),
    )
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
    expect(await readTextHead(api, address, 'local')).toEqual({
      text: '',
      totalBytes: 0,
      truncated: false,
      encoding: 'utf-8',
    })
  })

  it('refuses an address of another service', async () => {
    const { api } = client(() => new Response('x'))
    await expect(readTextHead(api, 'http://elsewhere/api/download/x', 'local')).rejects.toThrow(
      'not an address of this service',
    )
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
