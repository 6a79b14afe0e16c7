import { afterEach, describe, expect, it, vi } from 'vitest'
import { dateToFileTime, RequestFailure } from '@/service/apiClient'
import {
  BlobParts,
  EXPORT_MEDIA_TYPE,
  exportPagesOf,
  exportSearchResults,
  pageRanges,
  type ExportFetchPage,
} from './exportResults'

/** A service of `total` rows named after their position; `served(start, end)` may give fewer. */
function service(total: number, served = (start: number, end: number) => end - start + 1) {
  const calls: Array<[number, number]> = []
  const fetchPage: ExportFetchPage = async (start, end) => {
    calls.push([start, end])
    const count = Math.min(served(start, end), total - start)
    return { data: Array.from({ length: count }, (_, i) => ({ name: `r${start + i}`, size: 1 })), total }
  }
  return { calls, fetchPage }
}

/** Runs an export and gives the offered file's bytes and name (null when nothing was offered) and the progress. */
async function run(
  options: Partial<Parameters<typeof exportSearchResults>[0]> & { fetchPage: ExportFetchPage; total: number },
) {
  const offered: Array<{ blob: Blob; filename: string }> = []
  const progress: Array<[number, number]> = []
  const logged: unknown[][] = []
  const result = exportSearchResults({
    offer: (blob, filename) => offered.push({ blob, filename }),
    onProgress: (written, total) => progress.push([written, total]),
    logError: (...args) => logged.push(args),
    ...options,
  })
  return { result, offered, progress, logged }
}

const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer())
const textOf = async (blob: Blob) => new TextDecoder('utf-8', { ignoreBOM: true }).decode(await bytesOf(blob))

describe('exportSearchResults pages', () => {
  it.each([
    [1, 1000, [[0, 0]]],
    [1000, 1000, [[0, 999]]],
    [
      1001,
      1000,
      [
        [0, 999],
        [1000, 1000],
      ],
    ],
    [
      2500,
      1000,
      [
        [0, 999],
        [1000, 1999],
        [2000, 2499],
      ],
    ],
    [
      5,
      2,
      [
        [0, 1],
        [2, 3],
        [4, 4],
      ],
    ],
  ])('a total of %i in pages of %i asks for %j', (total, pageSize, expected) => {
    expect(pageRanges(total, pageSize).map((r) => [r.start, r.end])).toEqual(expected)
  })

  it('requests the pages one after another, reports the count after each and offers one line per row', async () => {
    const s = service(2500)
    let inFlight = 0
    let mostInFlight = 0
    const fetchPage: ExportFetchPage = async (start, end, signal) => {
      mostInFlight = Math.max(mostInFlight, ++inFlight)
      await new Promise((resolve) => setTimeout(resolve, 1))
      inFlight--
      return s.fetchPage(start, end, signal)
    }
    const r = await run({ fetchPage, total: 2500 })
    await r.result
    expect(s.calls).toEqual([
      [0, 999],
      [1000, 1999],
      [2000, 2499],
    ])
    expect(mostInFlight).toBe(1)
    expect(r.progress).toEqual([
      [1000, 2500],
      [2000, 2500],
      [2500, 2500],
    ])
    expect(r.offered).toHaveLength(1)
    const lines = (await textOf(r.offered[0].blob)).split('\n')
    expect(lines).toHaveLength(2501)
    expect([lines[1], lines[1000], lines[2500]].map((l) => l.split('\t')[0])).toEqual(['r0', 'r999', 'r2499'])
  })

  it('asks for every page even when the service gives fewer rows; the progress then ends below the total', async () => {
    const s = service(2500, () => 600)
    const r = await run({ fetchPage: s.fetchPage, total: 2500 })
    await r.result
    expect(s.calls).toEqual([
      [0, 999],
      [1000, 1999],
      [2000, 2499],
    ])
    expect(r.progress.map(([written]) => written)).toEqual([600, 1200, 1700])
    expect((await textOf(r.offered[0].blob)).split('\n')).toHaveLength(1701)
  })

  it('a reply without data adds no line and the file still ends without a line feed', async () => {
    const pages = [{ data: [{ name: 'a' }], total: 3 }, { total: 3 }, { data: [{ name: 'c' }], total: 3 }]
    const r = await run({
      fetchPage: async (start) => pages[start],
      total: 3,
      pageSize: 1,
      headers: ['N', 'S', 'E', 'F', 'Z', 'M'],
    })
    await r.result
    expect(await textOf(r.offered[0].blob)).toBe('\uFEFFN\tS\tE\tF\tZ\tM\na\t\t\t\t0 B\t\nc\t\t\t\t0 B\t')
    expect(r.progress).toEqual([
      [1, 3],
      [1, 3],
      [2, 3],
    ])
  })

  it('a total of 0 fails with "No data to export" and asks for nothing', async () => {
    const s = service(0)
    const r = await run({ fetchPage: s.fetchPage, total: 0 })
    await expect(r.result).rejects.toThrow('No data to export')
    expect(s.calls).toEqual([])
    expect(r.offered).toEqual([])
  })
})

describe('exportSearchResults stopping', () => {
  /** A service whose second page waits until it is released or its signal aborts. */
  function heldSecondPage() {
    const s = service(2500)
    let release = () => {}
    const fetchPage: ExportFetchPage = (start, end, signal) => {
      if (start !== 1000) return s.fetchPage(start, end, signal)
      s.calls.push([start, end])
      return new Promise((resolve, reject) => {
        release = () => resolve({ data: [{ name: 'late' }], total: 2500 })
        signal.addEventListener('abort', () => reject(new RequestFailure('cancelled', 'request cancelled')))
      })
    }
    return { calls: s.calls, fetchPage, release: () => release() }
  }

  it.each([
    ['the request ends with the abort', false],
    ['the reply still comes after the abort', true],
  ])('a cancel during the second page offers nothing and fails as an abort (%s)', async (_, replyAnyway) => {
    const s = heldSecondPage()
    const controller = new AbortController()
    const fetchPage: ExportFetchPage = replyAnyway
      ? (start, end) => s.fetchPage(start, end, new AbortController().signal)
      : s.fetchPage
    const r = await run({ fetchPage, total: 2500, signal: controller.signal })
    await vi.waitFor(() => expect(s.calls).toHaveLength(2))
    controller.abort()
    if (replyAnyway) s.release()
    await expect(r.result).rejects.toMatchObject({ name: 'AbortError', message: 'Export cancelled' })
    expect(s.calls).toHaveLength(2)
    expect(r.offered).toEqual([])
    expect(r.progress).toEqual([[1000, 2500]])
    expect(r.logged).toEqual([])
  })

  it('a signal aborted before the start asks for nothing', async () => {
    const s = service(10)
    const r = await run({ fetchPage: s.fetchPage, total: 10, signal: AbortSignal.abort() })
    await expect(r.result).rejects.toMatchObject({ name: 'AbortError' })
    expect(s.calls).toEqual([])
  })

  it('a failing page stops the export, is logged with its number and passed on; nothing is offered', async () => {
    const s = service(2500)
    const failure = new Error('Export fetch failed')
    const fetchPage: ExportFetchPage = (start, end, signal) =>
      start === 1000 ? Promise.reject(failure) : s.fetchPage(start, end, signal)
    const r = await run({ fetchPage, total: 2500 })
    await expect(r.result).rejects.toBe(failure)
    expect(s.calls).toEqual([[0, 999]])
    expect(r.offered).toEqual([])
    expect(r.logged).toEqual([['Failed to fetch page 1:', failure]])
  })
})

describe('the exported file', () => {
  const ticks = dateToFileTime(new Date(2024, 0, 5, 9, 3, 7))

  it('is UTF-8 with a byte-order mark, tab-separated lines joined by single line feeds, fields as the columns give them', async () => {
    const rows = [
      {
        name: 'a\tb\nc\r.txt',
        server_name: 'local',
        ext: 'txt',
        full_path: '/x/a\tb\nc\r.txt',
        size: 1536,
        modified: ticks,
      },
      {
        name: '报告.docx',
        server_name: 'remote one',
        ext: 'DOCX',
        full_path: 'C:\\报告.docx',
        size: 1048576,
        modified: String(ticks),
      },
      { name: 'no size or time' },
      { name: 42, server_name: true, ext: null, full_path: { p: 'x\ty' }, size: '2048', modified: 'not a time' },
      null,
    ]
    const r = await run({
      fetchPage: async () => ({ data: rows, total: rows.length }),
      total: rows.length,
      filename: 'out.tsv',
    })
    await r.result
    const [{ blob, filename }] = r.offered
    expect(filename).toBe('out.tsv')
    expect(blob.type).toBe(EXPORT_MEDIA_TYPE)
    const bytes = await bytesOf(blob)
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf])
    expect(bytes.at(-1)).not.toBe(0x0a)
    expect(await textOf(blob)).toBe(
      [
        '\uFEFFName\tServer\tExtension\tFull Path\tSize\tModified',
        'a b c .txt\tlocal\ttxt\t/x/a b c .txt\t1.50 KB\t2024/1/5 9:3:7',
        '报告.docx\tremote one\tDOCX\tC:\\报告.docx\t1.00 MB\t2024/1/5 9:3:7',
        'no size or time\t\t\t\t0 B\t',
        '42\ttrue\t\t{"p":"x\\ty"}\t2.00 KB\t',
        '\t\t\t\t0 B\t',
      ].join('\n'),
    )
  })

  it('takes the headers it is given, in any language, and keeps prototype keys of a row as data', async () => {
    const row = JSON.parse('{"__proto__": {"name": "injected"}, "full_path": "/p"}')
    const r = await run({
      fetchPage: async () => ({ data: [row], total: 1 }),
      total: 1,
      headers: ['名称', '服务器', '扩展名', '完整路径', '大小', '修改时间'],
    })
    await r.result
    expect(await textOf(r.offered[0].blob)).toBe(
      '\uFEFF名称\t服务器\t扩展名\t完整路径\t大小\t修改时间\n\t\t\t/p\t0 B\t',
    )
  })

  it('is named search_results_{ms}.tsv when no name is given', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1700000000123)
    const r = await run({ fetchPage: async () => ({ data: [], total: 1 }), total: 1 })
    await r.result
    vi.restoreAllMocks()
    expect(r.offered[0].filename).toBe('search_results_1700000000123.tsv')
  })
})

describe('BlobParts', () => {
  afterEach(() => vi.unstubAllGlobals())

  /** Counts the parts of every Blob made while `work` runs. */
  function joinsDuring<T>(work: () => T): { value: T; joins: number[] } {
    const joins: number[] = []
    const RealBlob = Blob
    vi.stubGlobal(
      'Blob',
      class extends RealBlob {
        constructor(parts?: BlobPart[], options?: BlobPropertyBag) {
          super(parts, options)
          joins.push(parts?.length ?? 0)
        }
      },
    )
    try {
      return { value: work(), joins }
    } finally {
      vi.unstubAllGlobals()
    }
  }

  it.each([0, 1, 2, 3, 4, 9, 10, 27, 28, 100])(
    '%i parts with a fan-in of 3 keep their order and no join takes more than 3 parts per level',
    async (count) => {
      const { value: blob, joins } = joinsDuring(() => {
        const parts = new BlobParts(3)
        for (let i = 0; i < count; i++) parts.push(`${i},`)
        return parts.toBlob('text/plain')
      })
      expect(await blob.text()).toBe(Array.from({ length: count }, (_, i) => `${i},`).join(''))
      expect(blob.type).toBe('text/plain')
      const levels = Math.max(1, Math.ceil(Math.log(Math.max(count, 1)) / Math.log(3)))
      expect(Math.max(...joins.slice(0, -1), 0)).toBeLessThanOrEqual(3)
      expect(joins.at(-1)).toBeLessThanOrEqual(2 * levels + 1)
    },
  )

  it('refuses a fan-in below 2', () => {
    expect(() => new BlobParts(1)).toThrow(RangeError)
  })
})

describe('exportPagesOf', () => {
  it('sends the request as it was when the export started, with each page range', async () => {
    const request = { search_content: 'a', kind: 0, ext: ['txt'], start: 0, end: 0 }
    const sent: unknown[] = []
    const pages = exportPagesOf(request, async (body) => (sent.push(body), { data: [], total: 0 }))
    request.search_content = 'changed'
    request.ext.push('md')
    await pages(1000, 1999, new AbortController().signal)
    expect(sent).toEqual([{ search_content: 'a', kind: 0, ext: ['txt'], start: 1000, end: 1999 }])
  })

  it.each([
    ['a reply without an OK status', new RequestFailure('status', 'HTTP 503', { status: 503 }), 'Export fetch failed'],
    ['no reply', new RequestFailure('network', 'Failed to fetch'), 'Failed to fetch'],
    ['a cancel', new RequestFailure('cancelled', 'request cancelled'), 'request cancelled'],
  ])('%s fails the page with %s', async (_, failure, message) => {
    const pages = exportPagesOf({ start: 0, end: 0 }, () => Promise.reject(failure))
    await expect(pages(0, 9, new AbortController().signal)).rejects.toThrow(message)
  })
})
