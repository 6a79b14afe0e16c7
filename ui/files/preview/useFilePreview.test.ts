import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, shallowRef } from 'vue'
import { createCatalogue } from '@/frame/i18n'
import { ApiClient, RequestFailure } from '@/service/apiClient'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import type { TextHead, TextReadOptions } from './boundedText'
import { LoadSequence } from './loads'
import { NotTextError, type TextEncoding } from './textDecoding'
import type { PreviewHighlighter } from './renderers/highlighter'
import { encodeSlice, StyleTable, type ColouredLines } from './colouredLines'
import type { TextRows } from './textRows'
import {
  FIRST_SHOWN_CHARS,
  INDEXED_CHARS_PER_TASK,
  previewAddress,
  useFilePreview,
  type PreviewFileInfo,
} from './useFilePreview'

// The page's language is Chinese; the notice of a cut text reads in English in both languages.
createCatalogue(new PreferenceStore(createMemoryStorage({ locale: 'zh' })))

const BASE = 'http://127.0.0.1:8080'

function api(now = () => 1700000000000) {
  return new ApiClient(BASE, {
    store: new PreferenceStore(createMemoryStorage({ access_token: 'a b' })),
    now,
    fetch: vi.fn(),
  })
}

const file = (name: string, server = 'local', folder = '/srv'): PreviewFileInfo => ({
  name,
  full_path: `${folder}/${name}`,
  server_name: server,
  folder: false,
})

/** A read whose parts and replies the test releases, in any order. */
function deferredReads() {
  const pending: {
    address: string
    server: string
    resolve: (head: TextHead) => void
    reject: (e: unknown) => void
    signal?: AbortSignal
    onPart?: TextReadOptions['onPart']
  }[] = []
  const readText = vi.fn(
    (_api: ApiClient, address: string, server: string, options: TextReadOptions = {}) =>
      new Promise<TextHead>((resolve, reject) =>
        pending.push({ address, server, resolve, reject, signal: options.signal, onPart: options.onPart }),
      ),
  )
  return { readText, pending }
}

const rowsOf = (rows: TextRows | null) => (rows ? Array.from({ length: rows.count }, (_, i) => rows.rowText(i)) : null)

/** The HTML of every line that has its colours. */
function colouredOf(preview: {
  textRows: { value: TextRows | null }
  highlightedCode: { value: ColouredLines | null }
}) {
  const rows = preview.textRows.value
  const colours = preview.highlightedCode.value
  if (!rows || !colours) return null
  return Array.from({ length: colours.lineCount }, (_, line) => colours.html(line, rows.rowText(line)))
}

/** Colours each line in one colour: light #111111, dark #eeeeee. */
const fakeSlice = (lines: string[], dark: boolean) =>
  encodeSlice(
    lines.map((content) => (content ? [{ content, color: dark ? '#eeeeee' : '#111111' }] : [])),
    new StyleTable(),
  )

const head = (
  text: string,
  truncated = false,
  totalBytes: number | null = text.length,
  encoding: TextEncoding = 'utf-8',
): TextHead => ({
  text,
  truncated,
  totalBytes,
  encoding,
})

function fakeHighlighter(log: string[] = [], fail = false): PreviewHighlighter {
  return {
    ensureLanguage: async () => true,
    colour: async (text, language, dark, onSlice) => {
      if (fail) throw new Error('grammar broke')
      log.push(`${language}:${dark ? 'dark' : 'light'}`)
      onSlice(fakeSlice(text.split('\n'), dark))
    },
  }
}

function setup(reads = deferredReads(), highlighter = () => Promise.resolve(fakeHighlighter()), now?: () => number) {
  const info = shallowRef<PreviewFileInfo | null>(null)
  const open = shallowRef(false)
  const dark = shallowRef(false)
  const errors: string[] = []
  const scope = effectScope()
  const client = api(now)
  const preview = scope.run(() =>
    useFilePreview({
      api: client,
      fileInfo: info,
      open,
      dark,
      previewError: () => 'Preview failed',
      notifyError: (text) => errors.push(text),
      readText: reads.readText,
      renderers: {
        createHighlighter: highlighter,
        renderMarkdown: async (text) => `<h1>${text}</h1>`,
        sanitizeHtml: async (html) => html.replace(/<script.*?<\/script>/g, ''),
      },
    }),
  )!
  const show = async (next: PreviewFileInfo) => {
    info.value = next
    open.value = true
    await nextTick()
  }
  return { preview, info, open, dark, errors, reads, scope, show }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

afterEach(() => {
  vi.restoreAllMocks()
})

describe('preview address', () => {
  it.each([
    ['local', `${BASE}/api/download/%2Fsrv%2Fa%20b.txt?Authorization=a%20b&t=1700000000000`],
    ['far east', `${BASE}/api/download/%2Fsrv%2Fa%20b.txt?Authorization=a%20b&x-proxy=far%20east&t=1700000000000`],
  ])('on server %s', (server, expected) => {
    expect(previewAddress(api(), file('a b.txt', server))).toBe(expected)
  })

  it('is empty without a path or a server', () => {
    expect(previewAddress(api(), { name: 'a', full_path: '', server_name: 'local' })).toBe('')
    expect(previewAddress(api(), { name: 'a', full_path: '/a', server_name: '' })).toBe('')
  })

  it('re-opening the same file reloads it with a new t', async () => {
    let now = 1000
    const { preview, open, show, reads } = setup(undefined, undefined, () => now)
    await show(file('a.txt'))
    const first = preview.fileUrl.value
    open.value = false
    await nextTick()
    now = 2000
    open.value = true
    await nextTick()
    expect(reads.readText).toHaveBeenCalledTimes(2)
    expect(first).toMatch(/&t=1000$/)
    expect(preview.fileUrl.value).toMatch(/&t=2000$/)
  })
})

describe('load numbering', () => {
  it('a new load aborts the one before; only the current one is current', () => {
    const loads = new LoadSequence()
    const a = loads.begin()
    const b = loads.begin()
    expect([a.number, b.number]).toEqual([1, 2])
    expect([a.signal.aborted, a.isCurrent(), b.isCurrent()]).toEqual([true, false, true])
    loads.stop()
    expect([b.signal.aborted, b.isCurrent()]).toEqual([true, false])
  })

  it('a late reply of an earlier target never replaces the newer content', async () => {
    const { preview, show, reads } = setup()
    await show(file('first.txt'))
    await show(file('second.txt'))
    expect(reads.pending[0].signal?.aborted).toBe(true)
    reads.pending[1].resolve(head('second text'))
    await flush()
    reads.pending[0].onPart?.('first part\n', { totalBytes: null, truncated: true })
    reads.pending[0].resolve(head('first text'))
    await flush()
    expect(preview.textContent.value).toBe('second text')
    expect(rowsOf(preview.textRows.value)).toEqual(['second text'])
    expect([preview.loading.value, preview.notice.value]).toEqual([false, ''])
  })

  it('a late failure of an earlier target shows nothing', async () => {
    const { preview, show, reads, errors } = setup()
    await show(file('first.txt'))
    await show(file('second.txt'))
    reads.pending[1].resolve(head('ok'))
    reads.pending[0].reject(new RequestFailure('status', 'HTTP 404', { status: 404 }))
    await flush()
    expect([preview.error.value, errors]).toEqual(['', []])
  })

  it('re-targeting to the same path and server does not reload; another server does', async () => {
    const { info, show, reads } = setup()
    await show(file('a.txt'))
    info.value = { ...file('a.txt'), size: 5 }
    await nextTick()
    expect(reads.readText).toHaveBeenCalledTimes(1)
    info.value = file('a.txt', 'far')
    await nextTick()
    expect(reads.readText).toHaveBeenCalledTimes(2)
    expect(reads.pending[1].server).toBe('far')
  })
})

describe('text kinds', () => {
  it('a failed fetch shows "HTTP 404" as the error and as a message', async () => {
    const { preview, show, reads, errors } = setup()
    await show(file('gone.md'))
    reads.pending[0].reject(new RequestFailure('status', 'HTTP 404', { status: 404 }))
    await flush()
    expect([preview.error.value, errors, preview.loading.value]).toEqual(['HTTP 404', ['HTTP 404'], false])
  })

  it('a file that is not text shows the not-a-text state, without an error or a message', async () => {
    const { preview, show, reads, errors } = setup()
    await show(file('image.txt'))
    reads.pending[0].reject(new NotTextError())
    await flush()
    expect([preview.notText.value, preview.error.value, errors, preview.loading.value, preview.textRows.value]).toEqual(
      [true, '', [], false, null],
    )
  })

  it('the encoding a text was decoded with is kept until the next file', async () => {
    const { preview, show, reads } = setup()
    await show(file('latin.txt'))
    reads.pending[0].resolve(head('café', false, 4, 'windows-1252'))
    await flush()
    expect(preview.encoding.value).toBe('windows-1252')
    await show(file('next.txt'))
    expect([preview.encoding.value, preview.notText.value]).toEqual([null, false])
  })

  it('a text cut at the limit carries the notice with the file size', async () => {
    const { preview, show, reads } = setup()
    await show(file('huge.log'))
    reads.pending[0].resolve(head('start', true, 1073741824))
    await flush()
    expect(preview.notice.value).toBe('Showing the first 2 MiB of 1.00 GB')
  })

  it('text shows from its first part on, with the notice as soon as the reply tells the size', async () => {
    const { preview, show, reads } = setup()
    await show(file('huge.log'))
    expect(preview.loading.value).toBe(true)
    const size = { totalBytes: 1073741824, truncated: true }
    reads.pending[0].onPart?.('line 0\nline 1\nli', size)
    expect(rowsOf(preview.textRows.value)).toEqual(['line 0', 'line 1'])
    expect([preview.loading.value, preview.notice.value]).toEqual([false, 'Showing the first 2 MiB of 1.00 GB'])
    const shown = preview.textRows.value
    const revision = preview.linesRevision.value
    reads.pending[0].onPart?.('ne 2\nline 3', size)
    reads.pending[0].onPart?.('\nline 4', size)
    // Later parts are added together in a following task.
    expect(rowsOf(preview.textRows.value)).toEqual(['line 0', 'line 1'])
    await flush()
    expect(rowsOf(preview.textRows.value)).toEqual(['line 0', 'line 1', 'line 2', 'line 3'])
    expect(preview.linesRevision.value).toBe(revision + 1)
    reads.pending[0].onPart?.('\nline 5', size)
    reads.pending[0].resolve(head('line 0\nline 1\nline 2\nline 3\nline 4\nline 5', true, 1073741824))
    await flush()
    // The rows shown while the text arrived are completed, not made again.
    expect(preview.textRows.value).toBe(shown)
    expect(rowsOf(preview.textRows.value)).toEqual(['line 0', 'line 1', 'line 2', 'line 3', 'line 4', 'line 5'])
    expect(preview.textContent.value).toBe('line 0\nline 1\nline 2\nline 3\nline 4\nline 5')
  })

  it('a long first part shows its start at once and the rest in later tasks, no character cut', async () => {
    const { preview, show, reads } = setup()
    await show(file('big.log'))
    // 'ab😀' is five UTF-16 units with the newline: the first cut falls inside the pair.
    const text = 'ab😀\n'.repeat((2 * INDEXED_CHARS_PER_TASK) / 5)
    expect(text.charCodeAt(FIRST_SHOWN_CHARS - 1)).toBeGreaterThanOrEqual(0xd800)
    const firstFrame = reads.pending[0].onPart?.(text, { totalBytes: null, truncated: false })
    const shown = preview.textRows.value!
    expect(shown.text).toBe(text.slice(0, FIRST_SHOWN_CHARS - 1))
    await firstFrame
    reads.pending[0].resolve(head(text))
    await vi.waitFor(() => expect(preview.textContent.value).toBe(text))
    expect(preview.textRows.value).toBe(shown)
    expect(new Set(rowsOf(shown))).toEqual(new Set(['ab😀']))
    expect(shown.count).toBe(text.length / 5)
  })

  it('a reader that gives no parts still shows the whole text in rows', async () => {
    const { preview, show, reads } = setup()
    await show(file('long.log'))
    const lines = Array.from({ length: 6000 }, (_, i) => `line ${i}`)
    reads.pending[0].resolve(head(lines.join('\n')))
    await flush()
    expect(rowsOf(preview.textRows.value)).toEqual(lines)
  })

  it('Markdown is converted and HTML sanitised', async () => {
    const { preview, show, reads } = setup()
    await show(file('notes.MD'))
    reads.pending[0].resolve(head('Title'))
    await flush()
    expect(preview.markdownContent.value).toBe('<h1>Title</h1>')
    await show(file('page.html'))
    reads.pending[1].resolve(head('<p>x</p><script>alert(1)</script>'))
    await flush()
    expect(preview.htmlContent.value).toBe('<p>x</p>')
  })

  it('code is coloured with the theme of the mode and recoloured when the mode changes', async () => {
    const log: string[] = []
    const create = vi.fn(() => Promise.resolve(fakeHighlighter(log)))
    const { preview, show, reads, dark } = setup(deferredReads(), create)
    await show(file('Makefile'))
    reads.pending[0].resolve(head('all:'))
    await flush()
    expect(colouredOf(preview)).toEqual(['<span style="color:#111111">all:</span>'])
    dark.value = true
    await nextTick()
    await flush()
    expect(colouredOf(preview)).toEqual(['<span style="color:#eeeeee">all:</span>'])
    await show(file('b.py'))
    reads.pending[1].resolve(head('x'))
    await flush()
    expect(log).toEqual(['makefile:light', 'makefile:dark', 'python:dark'])
    expect(create).toHaveBeenCalledOnce()
  })

  it('code whose colouring fails is shown as its plain text', async () => {
    const { preview, show, reads } = setup(deferredReads(), () => Promise.resolve(fakeHighlighter([], true)))
    await show(file('a.js'))
    reads.pending[0].resolve(head('if (a < b) x = "<b>"'))
    await flush()
    expect(preview.highlightedCode.value).toBeNull()
    expect(rowsOf(preview.textRows.value)).toEqual(['if (a < b) x = "<b>"'])
    expect(preview.colouring.value).toBe(false)
  })

  it('colours arrive line by line; a recolouring drops the slices of the colouring it replaced', async () => {
    const runs: { dark: boolean; onSlice: (slice: ReturnType<typeof fakeSlice>) => void; finish: () => void }[] = []
    const highlighter: PreviewHighlighter = {
      ensureLanguage: async () => true,
      colour: (_text, _language, dark, onSlice) => new Promise<void>((finish) => runs.push({ dark, onSlice, finish })),
    }
    const { preview, show, reads, dark } = setup(deferredReads(), () => Promise.resolve(highlighter))
    await show(file('a.py'))
    reads.pending[0].resolve(head('a\nb\nc'))
    await flush()
    expect(rowsOf(preview.textRows.value)).toEqual(['a', 'b', 'c'])
    expect([colouredOf(preview), preview.colouring.value]).toEqual([[], true])
    const light = (line: string) => `<span style="color:#111111">${line}</span>`
    const darkLine = (line: string) => `<span style="color:#eeeeee">${line}</span>`
    runs[0].onSlice(fakeSlice(['a'], false))
    expect(colouredOf(preview)).toEqual([light('a')])
    dark.value = true
    await nextTick()
    await flush()
    runs[0].onSlice(fakeSlice(['b', 'c'], false))
    runs[0].finish()
    runs[1].onSlice(fakeSlice(['a', 'b'], true))
    await flush()
    expect([colouredOf(preview), preview.colouring.value]).toEqual([[darkLine('a'), darkLine('b')], true])
    runs[1].onSlice(fakeSlice(['c'], true))
    runs[1].finish()
    await flush()
    expect([colouredOf(preview), preview.colouring.value]).toEqual([
      [darkLine('a'), darkLine('b'), darkLine('c')],
      false,
    ])
  })
})

describe('other kinds and closing', () => {
  it('documents, pictures, media and unsupported files fetch nothing', async () => {
    const { preview, show, reads } = setup()
    for (const name of ['a.pdf', 'b.png', 'c.webm', 'd.zip']) {
      await show(file(name))
      expect(preview.fileUrl.value).toContain('/api/download/')
    }
    expect(reads.readText).not.toHaveBeenCalled()
    expect(preview.previewType.value).toBe('unsupported')
  })

  it('a renderer failure of the current address shows "Preview failed" without a message', async () => {
    const { preview, show, errors } = setup()
    await show(file('broken.docx'))
    preview.rendererFailed('http://old-address')
    expect(preview.error.value).toBe('')
    preview.rendererFailed(preview.fileUrl.value)
    expect([preview.error.value, errors]).toEqual(['Preview failed', []])
  })

  it('closing clears every prepared content and drops the load under way', async () => {
    const { preview, show, reads, open } = setup()
    await show(file('a.txt'))
    open.value = false
    await nextTick()
    reads.pending[0].resolve(head('late'))
    await flush()
    expect([preview.textContent.value, preview.fileUrl.value, preview.loading.value, preview.error.value]).toEqual([
      '',
      '',
      false,
      '',
    ])
  })
})
