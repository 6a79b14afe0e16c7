// The preview's find: what is looked for (the search's hits, or the find field's text), the hits found in the
// shown text, the current hit and the steps. The views mark and scroll; this holds no page.
import { computed, onScopeDispose, shallowRef, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { stepHit } from './findKeys'
import { HitFinder, type FindOutcome } from './hitFinder'
import { fieldHitPattern, searchHitPattern, type HitPattern, type SearchHitSource } from './hitPatterns'
import { findHits, HitList } from './hitSearch'

/**
 * A text up to this long is found at once, in the page, when its pattern is linear: the first screenful of a
 * text shows with its marks in its first frame. Any other search runs in the worker, with its time limit.
 */
export const FOUND_AT_ONCE_CHARS = 64 * 1024

export type FindStatus = 'idle' | 'finding' | 'complete' | 'timedOut' | 'failed'

export interface UseFindOptions {
  /** The search whose hit the preview shows; null for a preview that no content search opened. */
  search: MaybeRefOrGetter<SearchHitSource | null>
  finder?: HitFinder
}

export function useFind(options: UseFindOptions) {
  const finder = options.finder ?? new HitFinder()
  const fieldOpen = shallowRef(false)
  const fieldText = shallowRef('')
  /** The hits of the current text and pattern, growing while they are found (`revision` counts additions). */
  const hits = shallowRef<HitList | null>(null)
  const revision = shallowRef(0)
  /** The current hit's number; -1 for none. */
  const current = shallowRef(-1)
  /** Counts requests to scroll the current hit into view (a step, or the first hit found). */
  const reveals = shallowRef(0)
  const status = shallowRef<FindStatus>('idle')
  const failure = shallowRef('')

  /** The text looked in, and whether it is the whole text since it was first set (it may grow). */
  let text = ''
  let runs = 0

  const pattern = computed<HitPattern | null>(() => {
    if (fieldOpen.value && fieldText.value) return fieldHitPattern(fieldText.value)
    const search = toValue(options.search)
    return search ? searchHitPattern(search) : null
  })
  const unreadable = computed(() => pattern.value?.unreadable ?? [])
  const count = computed(() => {
    void revision.value
    return hits.value?.count ?? 0
  })

  /**
   * Finds the pattern in the text. A search of the same pattern in a text that grew keeps the current hit (by
   * where it starts) and scrolls nowhere; any other opens at the first hit.
   */
  async function run(keepPosition: boolean): Promise<void> {
    const run = ++runs
    const source = pattern.value?.source ?? ''
    const list = new HitList()
    failure.value = ''
    if (!source || !text) {
      finder.cancel()
      hits.value = null
      current.value = -1
      status.value = 'idle'
      revision.value++
      return
    }
    let swapped = false
    /** Shows the new hits: at the hit where the current one starts (steps taken meanwhile count), or the first. */
    const swap = () => {
      swapped = true
      const anchor = keepPosition && hits.value && current.value >= 0 ? hits.value.start(current.value) : -1
      hits.value = list
      current.value = list.count ? Math.min(anchor < 0 ? 0 : list.firstEndingAfter(anchor), list.count - 1) : -1
      if (anchor < 0 && list.count) reveals.value++
    }
    if (pattern.value!.linear && text.length <= FOUND_AT_ONCE_CHARS) {
      finder.cancel()
      findHits(text, source, (batch) => list.add(batch.starts, batch.ends))
      swap()
      revision.value++
      status.value = 'complete'
      return
    }
    status.value = 'finding'
    const outcome: FindOutcome = await finder.find(text, source, (batch) => {
      if (run !== runs) return
      list.add(batch.starts, batch.ends)
      // The old hits stay until the new ones reach the current one, so a count of a grown text does not flicker.
      const reached =
        !keepPosition || !hits.value || current.value < 0 || list.end(list.count - 1) > hits.value.start(current.value)
      if (!swapped && reached) swap()
      revision.value++
    })
    if (run !== runs || outcome.kind === 'cancelled') return
    if (!swapped) swap()
    revision.value++
    if (outcome.kind === 'failed') failure.value = outcome.message
    status.value = outcome.kind === 'complete' ? 'complete' : outcome.kind
  }

  /** The shown text changed: `grown` when it is the text before with more after it. */
  function setText(next: string, grown = false): Promise<void> {
    const keep = grown && next.startsWith(text)
    text = next
    return run(keep)
  }

  function step(direction: 1 | -1) {
    const next = stepHit(current.value, count.value, direction)
    if (next < 0) return
    current.value = next
    reveals.value++
  }

  watch(pattern, (next, before) => {
    if (next?.source !== before?.source) void run(false)
  })

  onScopeDispose(() => finder.dispose())

  return {
    fieldOpen,
    fieldText,
    hits,
    revision,
    current,
    count,
    reveals,
    status,
    failure,
    unreadable,
    pattern,
    setText,
    next: () => step(1),
    previous: () => step(-1),
    openField() {
      fieldOpen.value = true
    },
    /** Closes the field (the search's hits, if any, come back); false when it was not open. */
    closeField(): boolean {
      if (!fieldOpen.value) return false
      fieldOpen.value = false
      fieldText.value = ''
      return true
    },
    /** A new file: no text, no hits, the field closed. */
    reset() {
      fieldOpen.value = false
      fieldText.value = ''
      void setText('')
    },
  }
}

export type UseFindReturn = ReturnType<typeof useFind>
