// The preview dialog's state and loading, without the dialog itself: what kind a file is, its address,
// the bounded text fetch, colouring, Markdown and HTML, the renderers' outcome and the video state.
// Every load is numbered: when the target changes while a fetch or a colouring runs, the older load is
// aborted and whatever it still produces is dropped.
import { onScopeDispose, shallowRef, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { failureText, type ApiClient } from '@/service/apiClient'
import type { PreviewTarget } from '../actions/useFileActions'
import { formatSize } from '@/service/displayFormats'
import { readTextHead, TEXT_LIMIT, type TextHead } from './boundedText'
import { classifyName, TEXT_KINDS, type PreviewKind } from './kinds'
import { LoadSequence } from './loads'
import { truncatedNotice } from './texts'
import type { PreviewHighlighter } from './renderers/highlighter'
import { useVideoPlayer } from './video/useVideoPlayer'

/** What the host hands the dialog: at least a name, a full path and a server. */
export type PreviewFileInfo = Pick<PreviewTarget, 'name' | 'full_path' | 'server_name'> & Partial<PreviewTarget>

/** Lines per block of a plain-text preview: each block is laid out only when near the screen. */
export const TEXT_BLOCK_LINES = 500
/** Blocks added per task after the first: a long text shows at once and fills in behind. */
const BLOCKS_PER_TASK = 8

const nextTimerTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

export interface PreviewRenderers {
  createHighlighter(): Promise<PreviewHighlighter>
  renderMarkdown(text: string): Promise<string>
  sanitizeHtml(html: string): Promise<string>
}

const defaultRenderers: PreviewRenderers = {
  createHighlighter: () => import('./renderers/highlighter').then((m) => m.createPreviewHighlighter()),
  renderMarkdown: (text) => import('./renderers/markdown').then((m) => m.renderMarkdown(text)),
  sanitizeHtml: (html) => import('./renderers/sanitize').then((m) => m.sanitizePreviewHtml(html)),
}

export interface UseFilePreviewOptions {
  api: MaybeRefOrGetter<ApiClient>
  fileInfo: MaybeRefOrGetter<PreviewFileInfo | null | undefined>
  open: MaybeRefOrGetter<boolean>
  /** Whether the interface is in dark mode. */
  dark: MaybeRefOrGetter<boolean>
  /** "Preview failed" in the current language. */
  previewError: () => string
  /** Shows a failure as a transient error message. */
  notifyError: (text: string) => void
  renderers?: Partial<PreviewRenderers>
  readText?: typeof readTextHead
}

/** The download address of the preview: stamped, routed unless the file is on "local"; empty without path or server. */
export function previewAddress(api: ApiClient, info: PreviewFileInfo | null | undefined): string {
  if (!info?.full_path || !info.server_name) return ''
  return api.downloadUrl(info.full_path, info.server_name === 'local' ? null : info.server_name, true)
}

export function splitBlocks(text: string, lines = TEXT_BLOCK_LINES): string[] {
  const all = text.split('\n')
  const blocks: string[] = []
  for (let at = 0; at < all.length; at += lines) blocks.push(all.slice(at, at + lines).join('\n'))
  return blocks
}

export function useFilePreview(options: UseFilePreviewOptions) {
  const renderers: PreviewRenderers = { ...defaultRenderers, ...options.renderers }
  const readText = options.readText ?? readTextHead
  const loads = new LoadSequence()
  const colourings = new LoadSequence()
  const video = useVideoPlayer()

  const loading = shallowRef(false)
  const error = shallowRef('')
  const fileUrl = shallowRef('')
  const previewType = shallowRef<PreviewKind>('unsupported')
  const codeLanguage = shallowRef('plaintext')
  const mediaType = shallowRef('')
  const extension = shallowRef('')
  const textContent = shallowRef('')
  /** Coloured HTML of the code kind, one entry per slice as it is coloured. */
  const highlightedCode = shallowRef<string[]>([])
  /** Plain text in blocks: the text kind, and code whose colouring failed. */
  const textBlocks = shallowRef<string[]>([])
  const markdownContent = shallowRef('')
  const htmlContent = shallowRef('')
  /** "Showing the first 2 MiB of …" when a text kind was cut at the limit. */
  const notice = shallowRef('')

  let highlighter: Promise<PreviewHighlighter> | null = null
  /** One highlighter per dialog, created on its first code preview; callers during creation share it. */
  function obtainHighlighter(): Promise<PreviewHighlighter> {
    highlighter ??= renderers.createHighlighter().catch((failure) => {
      highlighter = null
      throw failure
    })
    return highlighter
  }

  function clearContent() {
    loading.value = false
    error.value = ''
    fileUrl.value = ''
    textContent.value = ''
    highlightedCode.value = []
    textBlocks.value = []
    markdownContent.value = ''
    htmlContent.value = ''
    notice.value = ''
  }

  /** Shows text blocks: the first at once, the rest a few per task while the load is current. */
  async function showBlocks(blocks: string[], isCurrent: () => boolean): Promise<void> {
    textBlocks.value = blocks.slice(0, 1)
    for (let shown = 1; shown < blocks.length; shown += BLOCKS_PER_TASK) {
      await nextTimerTask()
      if (!isCurrent()) return
      textBlocks.value = blocks.slice(0, shown + BLOCKS_PER_TASK)
    }
  }

  async function colour(text: string, isCurrent: () => boolean): Promise<void> {
    const run = colourings.begin()
    const stillWanted = () => run.isCurrent() && isCurrent()
    highlightedCode.value = []
    textBlocks.value = []
    try {
      const hl = await obtainHighlighter()
      if (!stillWanted()) return
      try {
        await hl.ensureLanguage(codeLanguage.value)
      } catch (failure) {
        console.warn('Failed to load the highlighting language:', failure)
      }
      if (!stillWanted()) return
      const slices: string[] = []
      await hl.colour(
        text,
        codeLanguage.value,
        toValue(options.dark),
        (html) => {
          if (!stillWanted()) return
          slices.push(html)
          highlightedCode.value = slices.slice()
        },
        () => !stillWanted(),
      )
    } catch (failure) {
      if (!stillWanted()) return
      // Without colouring the text is shown as it is, escaped.
      console.warn('Colouring failed; the code is shown as plain text:', failure)
      highlightedCode.value = []
      await showBlocks(splitBlocks(text), stillWanted)
    }
  }

  async function showText(head: TextHead, kind: PreviewKind, isCurrent: () => boolean) {
    textContent.value = head.text
    if (head.truncated) {
      notice.value = truncatedNotice(TEXT_LIMIT, head.totalBytes === null ? 'a larger file' : formatSize(head.totalBytes))
    }
    if (kind === 'code') {
      loading.value = false
      await colour(head.text, isCurrent)
    } else if (kind === 'text') {
      loading.value = false
      await showBlocks(splitBlocks(head.text), isCurrent)
    } else if (kind === 'markdown') {
      const html = await renderers.renderMarkdown(head.text)
      if (isCurrent()) markdownContent.value = html
    } else {
      const html = await renderers.sanitizeHtml(head.text)
      if (isCurrent()) htmlContent.value = html
    }
  }

  async function load(): Promise<void> {
    const run = loads.begin()
    colourings.stop()
    const info = toValue(options.fileInfo)
    if (!info?.full_path) {
      clearContent()
      return
    }
    const api = toValue(options.api)
    const kinds = classifyName(info.name ?? '')
    clearContent()
    previewType.value = kinds.kind
    codeLanguage.value = kinds.language
    mediaType.value = kinds.mediaType
    extension.value = kinds.extension
    // The video kind gets a fresh player for every address; every other kind stops the player.
    video.reset()
    fileUrl.value = previewAddress(api, info)
    if (!TEXT_KINDS.has(kinds.kind)) return

    loading.value = true
    try {
      const head = await readText(api, fileUrl.value, info.server_name, { signal: run.signal })
      if (!run.isCurrent()) return
      await showText(head, kinds.kind, run.isCurrent)
    } catch (failure) {
      if (!run.isCurrent()) return
      const text = failureText(failure, '') || (failure instanceof Error ? failure.message : '') || options.previewError()
      error.value = text
      options.notifyError(text)
    } finally {
      if (run.isCurrent()) loading.value = false
    }
  }

  /** A renderer or the player could not show the file: the error panel, without a message. */
  function rendererFailed(forAddress?: string) {
    if (forAddress !== undefined && forAddress !== fileUrl.value) return
    error.value = options.previewError()
  }

  onScopeDispose(() => {
    void highlighter?.then((h) => h.dispose?.(), () => {})
  })

  /** Closing: stop every load and the player, clear every prepared content. */
  function close() {
    loads.stop()
    colourings.stop()
    video.reset()
    clearContent()
  }

  /** A file is the same target when its full path and server are. */
  const identity = (info: PreviewFileInfo | null | undefined) => (info ? `${info.server_name}\u0000${info.full_path}` : '')

  // Opening loads; a new target while open loads again; closing stops and clears.
  watch(
    () => [toValue(options.open), identity(toValue(options.fileInfo))] as const,
    ([open, target], previous) => {
      if (!open) {
        if (previous?.[0]) close()
        return
      }
      if (!previous?.[0] || target !== previous[1]) void load()
    },
    { immediate: true },
  )
  watch(
    () => toValue(options.dark),
    () => {
      if (toValue(options.open) && previewType.value === 'code' && textContent.value && !error.value) {
        const run = loads.current
        void colour(textContent.value, () => loads.current === run)
      }
    },
  )

  return {
    loading,
    error,
    fileUrl,
    previewType,
    codeLanguage,
    mediaType,
    extension,
    textContent,
    highlightedCode,
    textBlocks,
    markdownContent,
    htmlContent,
    notice,
    video,
    load,
    close,
    rendererFailed,
  }
}

export type UseFilePreviewReturn = ReturnType<typeof useFilePreview>
