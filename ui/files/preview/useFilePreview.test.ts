import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, shallowRef } from 'vue'
import { ApiClient, RequestFailure } from '@/service/apiClient'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import type { TextHead } from './boundedText'
import { LoadSequence } from './loads'
import type { PreviewHighlighter } from './renderers/highlighter'
import { previewAddress, useFilePreview, type PreviewFileInfo } from './useFilePreview'

const BASE = 'http://127.0.0.1:8080'

function api(now = () => 1700000000000) {
  return new ApiClient(BASE, { store: new PreferenceStore(createMemoryStorage({ access_token: 'a b' })), now, fetch: vi.fn() })
}

const file = (name: string, server = 'local', folder = '/srv'): PreviewFileInfo => ({
  name,
  full_path: `${folder}/${name}`,
  server_name: server,
  folder: false,
})

/** A read whose replies the test releases, in any order. */
function deferredReads() {
  const pending: { address: string; server: string; resolve: (head: TextHead) => void; reject: (e: unknown) => void; signal?: AbortSignal }[] = []
  const readText = vi.fn(
    (_api: ApiClient, address: string, server: string, options: { signal?: AbortSignal } = {}) =>
      new Promise<TextHead>((resolve, reject) => pending.push({ address, server, resolve, reject, signal: options.signal })),
  )
  return { readText, pending }
}

const head = (text: string, truncated = false, totalBytes: number | null = text.length): TextHead => ({ text, truncated, totalBytes })

function fakeHighlighter(log: string[] = [], fail = false): PreviewHighlighter {
  return {
    ensureLanguage: async () => true,
    colour: async (text, language, dark, onSlice) => {
      if (fail) throw new Error('grammar broke')
      log.push(`${language}:${dark ? 'dark' : 'light'}`)
      onSlice(`<span>${dark ? 'D' : 'L'}:${text}</span>`)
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
    reads.pending[0].resolve(head('first text'))
    await flush()
    expect(preview.textContent.value).toBe('second text')
    expect(preview.textBlocks.value).toEqual(['second text'])
    expect(preview.loading.value).toBe(false)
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

  it('a text cut at the limit carries the notice with the file size', async () => {
    const { preview, show, reads } = setup()
    await show(file('huge.log'))
    reads.pending[0].resolve(head('start', true, 1073741824))
    await flush()
    expect(preview.notice.value).toBe('Showing the first 2 MiB of 1.00 GB')
  })

  it('a long text shows its first block at once and the rest in later tasks', async () => {
    const { preview, show, reads } = setup()
    await show(file('long.log'))
    const lines = Array.from({ length: 12 * 500 }, (_, i) => `line ${i}`)
    reads.pending[0].resolve(head(lines.join('\n')))
    for (let i = 0; i < 10; i++) await Promise.resolve() // the reply's promise chain, no task yet
    expect(preview.textBlocks.value.length).toBe(1)
    await vi.waitFor(() => expect(preview.textBlocks.value.length).toBe(12))
    expect(preview.textBlocks.value.join('\n')).toBe(lines.join('\n'))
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
    expect(preview.highlightedCode.value).toEqual(['<span>L:all:</span>'])
    dark.value = true
    await nextTick()
    await flush()
    expect(preview.highlightedCode.value).toEqual(['<span>D:all:</span>'])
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
    expect(preview.highlightedCode.value).toEqual([])
    expect(preview.textBlocks.value).toEqual(['if (a < b) x = "<b>"'])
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
    expect([preview.textContent.value, preview.fileUrl.value, preview.loading.value, preview.error.value]).toEqual(['', '', false, ''])
  })
})
