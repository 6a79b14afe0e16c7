// The preview's highlighter worker: one highlighter, created on the first request; each request colours
// a text in slices and posts every slice's colours (their arrays handed over, not copied); a cancelled
// request stops at its next slice.
import { createHighlighterHere, type PreviewHighlighter } from './highlighter'

type Request =
  { type: 'colour'; id: number; text: string; language: string; dark: boolean } | { type: 'cancel'; id: number }

let highlighter: Promise<PreviewHighlighter> | null = null
const cancelled = new Set<number>()

self.onmessage = async (event: MessageEvent<Request>) => {
  const request = event.data
  if (request.type === 'cancel') {
    cancelled.add(request.id)
    return
  }
  const { id } = request
  try {
    highlighter ??= createHighlighterHere()
    const hl = await highlighter
    try {
      await hl.ensureLanguage(request.language)
    } catch (failure) {
      console.warn('Failed to load the highlighting language:', failure)
    }
    await hl.colour(
      request.text,
      request.language,
      request.dark,
      (slice) =>
        self.postMessage({ id, type: 'slice', slice }, { transfer: [slice.lineStarts.buffer, slice.tokens.buffer] }),
      () => cancelled.has(id),
    )
    self.postMessage({ id, type: 'done' })
  } catch (failure) {
    self.postMessage({ id, type: 'error', message: failure instanceof Error ? failure.message : String(failure) })
  } finally {
    cancelled.delete(id)
  }
}
