// The document renderers of the preview (Word, spreadsheet, presentation, PDF), each loaded on first
// use as its own chunk. A renderer draws the file at an address into a container and resolves when it
// is drawn; it rejects when the file cannot be shown. The spreadsheet renderer gives sheets of cell
// texts, which the preview shows in its own windowed table.
import { translate } from '@/frame/i18n'
import type { ApiClient } from '@/service/apiClient'
import { readTextHead, TEXT_LIMIT } from '../boundedText'
import { parseCsv } from './csv'

export interface SheetData {
  name: string
  rows: string[][]
}

export interface RenderContext {
  api: ApiClient
  address: string
  /** The file's server ("local" for the service itself). */
  server: string
  signal: AbortSignal
}

/**
 * A CSV file is read up to this many bytes; the rows after it are left out. A workbook whose XML holds
 * more characters is not shown.
 */
export const CSV_LIMIT = 4 * TEXT_LIMIT

async function fileBytes({ api, address, signal }: RenderContext): Promise<ArrayBuffer> {
  const reply = await api.sendToAddress(address, { signal, authenticated: false })
  reply.assertOk()
  return reply.arrayBuffer()
}

function throwIfAborted(signal: AbortSignal) {
  if (signal.aborted) throw new DOMException('preview replaced', 'AbortError')
}

/** Links inside a rendered document keep their text but cannot navigate the window. */
export function disarmLinks(container: HTMLElement): void {
  for (const anchor of container.querySelectorAll('a[href], area[href]')) {
    anchor.removeAttribute('href')
    anchor.removeAttribute('target')
  }
}

export async function renderDocx(container: HTMLElement, context: RenderContext): Promise<void> {
  const [bytes, docx] = await Promise.all([fileBytes(context), import('docx-preview')])
  throwIfAborted(context.signal)
  await docx.renderAsync(bytes, container, undefined, {
    inWrapper: true,
    ignoreLastRenderedPageBreak: true,
    renderAltChunks: false,
    useBase64URL: true,
    experimental: false,
  })
  disarmLinks(container)
  if (!container.textContent?.trim() && !container.querySelector('img, svg')) throw new Error('empty document')
}

let pptxRejectionsHeld = false

/**
 * The presentation renderer starts some of its parsing without awaiting it, so a part it cannot read
 * (a missing default text style, say) surfaces as an unhandled rejection of its own while the slides
 * are still drawn. Those are logged, not left uncaught; any other rejection is untouched.
 */
function holdPptxRejections() {
  if (pptxRejectionsHeld) return
  pptxRejectionsHeld = true
  window.addEventListener('unhandledrejection', (event) => {
    const stack = event.reason instanceof Error ? (event.reason.stack ?? '') : ''
    if (!/pptx-preview/.test(stack)) return
    event.preventDefault()
    console.warn('Presentation renderer:', event.reason)
  })
}

export async function renderPptx(container: HTMLElement, context: RenderContext): Promise<void> {
  holdPptxRejections()
  const [bytes, pptx] = await Promise.all([fileBytes(context), import('pptx-preview')])
  throwIfAborted(context.signal)
  const width = Math.max(320, Math.min(container.clientWidth - 32, 1280))
  const previewer = pptx.init(container, { width, height: Math.round((width * 9) / 16), mode: 'list' })
  try {
    await previewer.preview(bytes)
  } catch (error) {
    previewer.destroy()
    throw error
  }
  disarmLinks(container)
  // The renderer scrolls its slides in a box of its own: keyboard users reach it with Tab and scroll it with the arrows.
  container.querySelector('.pptx-preview-wrapper')?.setAttribute('tabindex', '0')
  if (!container.querySelector('.pptx-preview-slide-wrapper, [class*="slide"]')) throw new Error('no slide drawn')
}

export async function readSpreadsheet(context: RenderContext, extension: string): Promise<SheetData[]> {
  if (extension === 'csv') {
    const head = await readTextHead(context.api, context.address, context.server, {
      signal: context.signal,
      limit: CSV_LIMIT,
    })
    const rows = parseCsv(head.text)
    if (head.truncated) rows.pop()
    return [{ name: 'CSV', rows }]
  }
  if (extension !== 'xlsx') throw new Error(`no reader for .${extension}`)
  const [bytes, { readXlsx }] = await Promise.all([fileBytes(context), import('./xlsx')])
  throwIfAborted(context.signal)
  return readXlsx(bytes, CSV_LIMIT)
}

interface PdfViewport {
  width: number
  height: number
}

interface PdfPageLike {
  getViewport(options: { scale: number }): PdfViewport
  render(options: { canvas: HTMLCanvasElement; canvasContext: CanvasRenderingContext2D; viewport: unknown }): {
    promise: Promise<void>
    cancel(): void
  }
  streamTextContent(): ReadableStream
  cleanup(): void
}

/**
 * Draws every page of a PDF, one canvas each, one page per task; the first page decides success. Over each
 * canvas lies the page's text layer (pdf.js places each text item where the canvas shows it, in transparent
 * type), so its text can be selected and found; `onPageText` hears of each page's text once it is laid out.
 */
export async function renderPdf(
  container: HTMLElement,
  context: RenderContext,
  onFirstPage?: () => void,
  onPageText?: () => void,
): Promise<() => void> {
  await import('./pdfPolyfills')
  const pdfjs = await import('pdfjs-dist/legacy/build/pdf.mjs')
  // One worker for the page's life, started by us so that it installs the same built-ins first.
  pdfjs.GlobalWorkerOptions.workerPort ??= new Worker(new URL('./pdfWorker.ts', import.meta.url), { type: 'module' })
  const task = pdfjs.getDocument({
    url: context.address,
    useWasm: false,
    enableXfa: false,
    disableAutoFetch: true,
    stopAtErrors: false,
  })
  const stop = () => void task.destroy()
  context.signal.addEventListener('abort', stop, { once: true })
  const doc = await task.promise
  const width = Math.max(320, container.clientWidth - 32)
  for (let n = 1; n <= doc.numPages; n++) {
    throwIfAborted(context.signal)
    const page = (await doc.getPage(n)) as unknown as PdfPageLike
    const base = page.getViewport({ scale: 1 })
    const scale = Math.min(2, width / base.width)
    const ratio = window.devicePixelRatio || 1
    const viewport = page.getViewport({ scale: scale * ratio })
    const box = document.createElement('div')
    box.className = 'pdf-page-box'
    box.style.width = `${Math.floor(viewport.width / ratio)}px`
    box.style.height = `${Math.floor(viewport.height / ratio)}px`
    box.style.setProperty('--total-scale-factor', String(scale))
    const canvas = document.createElement('canvas')
    canvas.className = 'pdf-page'
    canvas.width = Math.floor(viewport.width)
    canvas.height = Math.floor(viewport.height)
    canvas.style.width = box.style.width
    canvas.style.height = box.style.height
    canvas.setAttribute('role', 'img')
    canvas.setAttribute('aria-label', translate('preview.pageLabel', { n }))
    box.appendChild(canvas)
    container.appendChild(box)
    const ctx = canvas.getContext('2d')
    if (!ctx) throw new Error('no canvas')
    // The text is laid out while the canvas is drawn, so that the page can be found in as soon as it shows.
    const textLayer = document.createElement('div')
    textLayer.className = 'textLayer'
    box.appendChild(textLayer)
    const text = new pdfjs.TextLayer({
      textContentSource: page.streamTextContent(),
      container: textLayer,
      viewport: page.getViewport({ scale }) as never,
    })
      .render()
      .then(
        () => true,
        (failure: unknown) => {
          // A page whose text cannot be read is still shown; it only has nothing to find.
          console.warn('PDF text layer:', failure)
          return false
        },
      )
    await page.render({ canvas, canvasContext: ctx, viewport }).promise
    if (n === 1) onFirstPage?.()
    if ((await text) && !context.signal.aborted) onPageText?.()
    page.cleanup()
  }
  return stop
}
