// The preview's find worker: finds one pattern in one text and posts the hits in batches as they are found
// (their arrays handed over, not copied). A pattern that backtracks without end keeps only this worker busy;
// the page ends it when its time is up.
import { findHits } from './hitSearch'

interface FindRequest {
  id: number
  text: string
  source: string
}

self.onmessage = (event: MessageEvent<FindRequest>) => {
  const { id, text, source } = event.data
  try {
    findHits(text, source, ({ starts, ends }) =>
      self.postMessage({ id, type: 'hits', starts, ends }, { transfer: [starts.buffer, ends.buffer] }),
    )
    self.postMessage({ id, type: 'done' })
  } catch (failure) {
    self.postMessage({ id, type: 'error', message: failure instanceof Error ? failure.message : String(failure) })
  }
}
