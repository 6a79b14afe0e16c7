// The page's side of the find worker: one search at a time, each with a time limit. A new search cancels the one
// before; a search whose time runs out ends its worker (a pattern may backtrack for ever inside a single match)
// and keeps the hits that arrived until then.
import type { HitBatch } from './hitSearch'

/** How long one search may take before it is stopped with the hits found so far. */
export const FIND_TIME_LIMIT_MS = 3000

/** What the finder needs of a worker (a Worker, or a stand-in in tests). */
export interface FindWorker {
  postMessage(message: { id: number; text: string; source: string }): void
  onmessage: ((event: MessageEvent<FindReply>) => void) | null
  terminate(): void
}

export type FindReply =
  | ({ id: number; type: 'hits' } & HitBatch)
  | { id: number; type: 'done' }
  | { id: number; type: 'error'; message: string }

/** How a search ended: all hits found, stopped at the time limit, the pattern refused, or a newer search began. */
export type FindOutcome =
  { kind: 'complete' } | { kind: 'timedOut' } | { kind: 'failed'; message: string } | { kind: 'cancelled' }

export interface HitFinderOptions {
  createWorker?: () => FindWorker
  limitMs?: number
}

const startWorker = (): FindWorker =>
  new Worker(new URL('./findWorker.ts', import.meta.url), { type: 'module' }) as unknown as FindWorker

/** A worker started ahead of need, so that a preview's first search waits for no worker to start. */
let spareWorker: FindWorker | null = null

/** Starts the page's spare find worker, unless one is ready. */
export function prepareFindWorker(): void {
  spareWorker ??= startWorker()
}

function takeSpareWorker(): FindWorker {
  const worker = spareWorker ?? startWorker()
  spareWorker = null
  return worker
}

export class HitFinder {
  private readonly createWorker: () => FindWorker
  /** Whether idle workers go back to the page's spare (the default workers) rather than end. */
  private readonly sharesWorkers: boolean
  private readonly limitMs: number
  private worker: FindWorker | null = null
  private runs = 0
  private settleCurrent: ((outcome: FindOutcome) => void) | null = null

  constructor(options: HitFinderOptions = {}) {
    this.createWorker = options.createWorker ?? takeSpareWorker
    this.sharesWorkers = !options.createWorker
    this.limitMs = options.limitMs ?? FIND_TIME_LIMIT_MS
  }

  /** Finds `source` in `text`, handing each batch of hits to `onHits` as it arrives. */
  find(text: string, source: string, onHits: (batch: HitBatch) => void): Promise<FindOutcome> {
    this.cancel()
    const id = ++this.runs
    const worker = (this.worker ??= this.createWorker())
    return new Promise<FindOutcome>((resolve) => {
      const timer = setTimeout(() => {
        // The worker may be inside one endless match: only ending it stops the work.
        this.endWorker()
        settle({ kind: 'timedOut' })
      }, this.limitMs)
      const settle = (outcome: FindOutcome) => {
        clearTimeout(timer)
        if (this.settleCurrent === settle) this.settleCurrent = null
        resolve(outcome)
      }
      this.settleCurrent = settle
      worker.onmessage = (event) => {
        const reply = event.data
        if (reply.id !== id) return
        if (reply.type === 'hits') onHits(reply)
        else if (reply.type === 'done') settle({ kind: 'complete' })
        else settle({ kind: 'failed', message: reply.message })
      }
      worker.postMessage({ id, text, source })
    })
  }

  /** Stops the search under way (it settles as cancelled); its worker is ended when it was still working. */
  cancel(): void {
    const settle = this.settleCurrent
    if (!settle) return
    this.endWorker()
    settle({ kind: 'cancelled' })
  }

  /** Cancels the search under way; an idle default worker is kept as the page's spare. */
  dispose(): void {
    this.cancel()
    if (this.sharesWorkers && this.worker && !spareWorker) {
      this.worker.onmessage = null
      spareWorker = this.worker
      this.worker = null
    }
    this.endWorker()
  }

  private endWorker() {
    if (!this.worker) return
    this.worker.terminate()
    this.worker = null
    // A worker ended in the middle of its work is replaced at once, ready for the next search.
    if (this.sharesWorkers) prepareFindWorker()
  }
}
