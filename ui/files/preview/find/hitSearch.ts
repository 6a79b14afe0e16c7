// Finding a hit pattern in a text: the hits as two arrays of offsets (UTF-16 units), in text order, not
// overlapping. Runs in the find worker; the page only ever receives the offsets.
import { HIT_FLAGS } from './hitPatterns'

/** Hits found so far, growing batch by batch. */
export class HitList {
  private startArray = new Uint32Array(64)
  private endArray = new Uint32Array(64)
  private size = 0

  get count(): number {
    return this.size
  }

  start(index: number): number {
    return this.startArray[index]
  }

  end(index: number): number {
    return this.endArray[index]
  }

  add(starts: Uint32Array, ends: Uint32Array): void {
    const needed = this.size + starts.length
    if (needed > this.startArray.length) {
      const capacity = Math.max(needed, this.startArray.length * 2)
      const grow = (old: Uint32Array) => {
        const next = new Uint32Array(capacity)
        next.set(old.subarray(0, this.size))
        return next
      }
      this.startArray = grow(this.startArray)
      this.endArray = grow(this.endArray)
    }
    this.startArray.set(starts, this.size)
    this.endArray.set(ends, this.size)
    this.size = needed
  }

  /** The first hit that ends after `offset` (`count` when there is none). */
  firstEndingAfter(offset: number): number {
    let low = 0
    let high = this.size
    while (low < high) {
      const middle = (low + high) >> 1
      if (this.endArray[middle] <= offset) low = middle + 1
      else high = middle
    }
    return low
  }

  /** The first hit that starts at or after `offset` (`count` when there is none). */
  firstStartingFrom(offset: number): number {
    let low = 0
    let high = this.size
    while (low < high) {
      const middle = (low + high) >> 1
      if (this.startArray[middle] < offset) low = middle + 1
      else high = middle
    }
    return low
  }
}

export interface HitBatch {
  starts: Uint32Array
  ends: Uint32Array
}

/** How long hits found may wait before they are handed on, in milliseconds. */
export const BATCH_INTERVAL_MS = 16

/**
 * How many hits the first batch holds: the first hit alone, handed on at once, so that it is marked without
 * waiting for more, and kept even when the search then runs into a match that never ends.
 */
export const FIRST_BATCH_HITS = 1

/**
 * Calls `onBatch` with the hits of `source` in `text` as they are found: the first `firstBatch`, then every
 * `batchSize` hits, whenever `BATCH_INTERVAL_MS` passed since the last batch, and at the end with the rest (none
 * when nothing is left). A slow pattern thus hands on what it found before a match that never ends. Empty
 * matches are no hits. Throws a SyntaxError for a source that the engine cannot read.
 */
export function findHits(
  text: string,
  source: string,
  onBatch: (batch: HitBatch) => void,
  { batchSize = 4096, firstBatch = FIRST_BATCH_HITS, now = () => performance.now() } = {},
): void {
  const pattern = new RegExp(source, HIT_FLAGS)
  const starts = new Uint32Array(batchSize)
  const ends = new Uint32Array(batchSize)
  let size = 0
  let full = Math.min(firstBatch, batchSize)
  let handedOn = now()
  const flush = () => {
    onBatch({ starts: starts.slice(0, size), ends: ends.slice(0, size) })
    size = 0
    full = batchSize
    handedOn = now()
  }
  for (let match = pattern.exec(text); match !== null; match = pattern.exec(text)) {
    if (match[0].length === 0) {
      // Past the empty match, not between the halves of a surrogate pair.
      const code = text.charCodeAt(match.index)
      pattern.lastIndex = match.index + (code >= 0xd800 && code <= 0xdbff ? 2 : 1)
      continue
    }
    starts[size] = match.index
    ends[size] = match.index + match[0].length
    size++
    if (size === full || now() - handedOn >= BATCH_INTERVAL_MS) flush()
  }
  if (size > 0) flush()
}
