// The preview dialog's state and loading, without the dialog itself: what kind a file is, its address,
// the bounded text fetch, colouring, Markdown and HTML, the renderers' outcome and the video state.
// Every load is numbered: when the target changes while a fetch or a colouring runs, the older load is
// aborted and whatever it still produces is dropped.
//
// Text and code are shown as rows (textRows.ts) while they arrive, and code's colours fill in line by
// line behind them; the line view draws only the rows on screen, so neither the text's size nor the
// colouring puts long work on the page's thread.
import { onScopeDispose, shallowRef, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { translate } from '@/frame/i18n'
import { failureText, type ApiClient } from '@/service/apiClient'
import { nextTask } from '@/service/nextTask'
import type { PreviewTarget } from '../actions/useFileActions'
import { formatSize } from '@/service/displayFormats'
import { readTextHead, TEXT_LIMIT, type TextHead } from './boundedText'
import { classifyName, TEXT_KINDS, type PreviewKind } from './kinds'
import { LoadSequence } from './loads'
import { NotTextError, type TextEncoding } from './textDecoding'
import type { PreviewHighlighter } from './renderers/highlighter'
import { ColouredLines } from './colouredLines'
import { safeCut, TextRows } from './textRows'
import { useVideoPlayer } from './video/useVideoPlayer'

/** What the host hands the dialog: at least a name, a full path and a server. */
export type PreviewFileInfo = Pick<PreviewTarget, 'name' | 'full_path' | 'server_name'> & Partial<PreviewTarget>

/** How much of a text is shown before its first frame: more than a screenful of long rows. */
export const FIRST_SHOWN_CHARS = 32 * 1024
/** How much of a text arriving is indexed into rows per task. */
export const INDEXED_CHARS_PER_TASK = 256 * 1024

/** Settles in a task of its own after the next frame is drawn (after a task, where no frames are drawn). */
function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(resolve, 0))
    else setTimeout(resolve, 0)
  })
}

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
  /** The text of the text and code kinds in rows, growing while it arrives. */
  const textRows = shallowRef<TextRows | null>(null)
  /**
   * The code kind's colours, line by line from the top, growing while the highlighter gets through the
   * text (a new object for every colouring; none when colouring failed). Lines without colours yet
   * show as plain text; a drawn line's HTML is made from its colours and its text, escaped.
   */
  const highlightedCode = shallowRef<ColouredLines | null>(null)
  /** Whether a colouring is under way (the colours have not all arrived). */
  const colouring = shallowRef(false)
  /** Counts additions to `textRows` and `highlightedCode`, which grow in place. */
  const linesRevision = shallowRef(0)
  const markdownContent = shallowRef('')
  const htmlContent = shallowRef('')
  /** "Showing the first 2 MiB of …" when a text kind was cut at the limit. */
  const notice = shallowRef('')
  /** How a text kind's bytes were decoded; null until a text is shown. */
  const encoding = shallowRef<TextEncoding | null>(null)
  /** A text kind's file turned out not to be text (binary bytes): the panel with the Download button. */
  const notText = shallowRef(false)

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
    textRows.value = null
    highlightedCode.value = null
    colouring.value = false
    markdownContent.value = ''
    htmlContent.value = ''
    notice.value = ''
    encoding.value = null
    notText.value = false
  }

  async function colour(text: string, isCurrent: () => boolean): Promise<void> {
    const run = colourings.begin()
    const stillWanted = () => run.isCurrent() && isCurrent()
    // Until the new colours arrive the rows show as plain text (never in the other theme's colours).
    const lines = new ColouredLines()
    highlightedCode.value = lines
    colouring.value = true
    try {
      const hl = await obtainHighlighter()
      if (!stillWanted()) return
      try {
        await hl.ensureLanguage(codeLanguage.value)
      } catch (failure) {
        console.warn('Failed to load the highlighting language:', failure)
      }
      if (!stillWanted()) return
      await hl.colour(
        text,
        codeLanguage.value,
        toValue(options.dark),
        (slice) => {
          if (!stillWanted()) return
          lines.add(slice)
          linesRevision.value++
        },
        () => !stillWanted(),
      )
    } catch (failure) {
      if (!stillWanted()) return
      // Without colouring the text is shown as it is, escaped.
      console.warn('Colouring failed; the code is shown as plain text:', failure)
      highlightedCode.value = null
    } finally {
      if (stillWanted()) colouring.value = false
    }
  }

  function setNotice(totalBytes: number | null) {
    const size = totalBytes === null ? translate('preview.largerFile') : formatSize(totalBytes)
    notice.value = translate('preview.truncatedNotice', { limit: TEXT_LIMIT / 1048576, size })
  }

  /**
   * Shows text from its first part on, with the notice as soon as the reply tells the size. The start
   * of the first part (a screenful, whatever the part's size) is shown at once, and the reply is read
   * on only after that has been drawn, so the first frame costs the same for any size of text. The
   * rest is added to the rows after that frame, a bounded amount per task, so frames keep coming
   * while a long text is indexed.
   */
  function rowsFeed(isCurrent: () => boolean) {
    let shown: TextRows | null = null
    const waiting: string[] = []
    let draining: Promise<void> | null = null

    function takeBatch(): string {
      const batch: string[] = []
      let room = INDEXED_CHARS_PER_TASK
      while (waiting.length && room > 0) {
        const part = waiting[0]
        if (part.length <= room) {
          batch.push(part)
          waiting.shift()
          room -= part.length
        } else {
          const cut = safeCut(part, room)
          batch.push(part.slice(0, cut))
          waiting[0] = part.slice(cut)
          room = 0
        }
      }
      return batch.join('')
    }

    function drain(): Promise<void> {
      draining ??= (async () => {
        await afterNextFrame()
        while (waiting.length && shown && isCurrent()) {
          shown.append(takeBatch())
          linesRevision.value++
          if (waiting.length) await nextTask()
        }
        draining = null
      })()
      return draining
    }

    return {
      onPart(part: string, size: { totalBytes: number | null; truncated: boolean }): Promise<void> | undefined {
        if (!isCurrent()) return undefined
        if (size.truncated && !notice.value) setNotice(size.totalBytes)
        if (shown) {
          if (part) waiting.push(part)
          void drain()
          return undefined
        }
        const head = part.slice(0, safeCut(part, FIRST_SHOWN_CHARS))
        shown = new TextRows()
        shown.append(head)
        textRows.value = shown
        loading.value = false
        linesRevision.value++
        if (head.length < part.length) waiting.push(part.slice(head.length))
        void drain()
        return afterNextFrame()
      },
      /** The rows shown so far, once every part received is in them. */
      async rows(): Promise<TextRows | null> {
        while (draining || (waiting.length && shown && isCurrent())) await drain()
        return shown
      },
    }
  }

  /** The rows of a text read to its end: those shown while it arrived, completed, or the text's own. */
  function finishRows(shown: TextRows | null, text: string): TextRows {
    if (shown && shown.text === text) {
      shown.append('', true)
      return shown
    }
    return new TextRows(text)
  }

  async function showText(head: TextHead, kind: PreviewKind, isCurrent: () => boolean, shown: TextRows | null) {
    if (head.truncated) setNotice(head.totalBytes)
    encoding.value = head.encoding
    if (kind === 'code' || kind === 'text') {
      const rows = finishRows(shown, head.text)
      textRows.value = rows
      textContent.value = rows.text
      linesRevision.value++
      loading.value = false
      if (kind === 'code') await colour(rows.text, isCurrent)
    } else if (kind === 'markdown') {
      textContent.value = head.text
      const html = await renderers.renderMarkdown(head.text)
      if (isCurrent()) markdownContent.value = html
    } else {
      textContent.value = head.text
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
    const feed = kinds.kind === 'text' || kinds.kind === 'code' ? rowsFeed(run.isCurrent) : null
    try {
      const head = await readText(api, fileUrl.value, info.server_name, { signal: run.signal, onPart: feed?.onPart })
      if (!run.isCurrent()) return
      const shown = feed ? await feed.rows() : null
      if (!run.isCurrent()) return
      await showText(head, kinds.kind, run.isCurrent, shown)
    } catch (failure) {
      if (!run.isCurrent()) return
      if (failure instanceof NotTextError) {
        notText.value = true
        return
      }
      const text =
        failureText(failure, '') || (failure instanceof Error ? failure.message : '') || options.previewError()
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
    void highlighter?.then(
      (h) => h.dispose?.(),
      () => {},
    )
  })

  /** Closing: stop every load and the player, clear every prepared content. */
  function close() {
    loads.stop()
    colourings.stop()
    video.reset()
    clearContent()
  }

  /** A file is the same target when its full path and server are. */
  const identity = (info: PreviewFileInfo | null | undefined) =>
    info ? `${info.server_name}\u0000${info.full_path}` : ''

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
    textRows,
    highlightedCode,
    colouring,
    linesRevision,
    markdownContent,
    htmlContent,
    notice,
    encoding,
    notText,
    video,
    load,
    close,
    rendererFailed,
  }
}

export type UseFilePreviewReturn = ReturnType<typeof useFilePreview>
