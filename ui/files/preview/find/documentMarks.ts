// The find's marks in a drawn document (Markdown, HTML, Word, presentation, PDF text layer): its text nodes are
// indexed when the document's text changes, the text goes to the find, and the hits that come back are marked,
// the current one first, the rest a bounded number per task so that no task grows with the number of hits.
import { HitList } from './hitSearch'
import { highlightsSupported, markBox, scrollBoxIntoView, TextIndex, TextMarker } from './textMarks'
import type { UseFindReturn } from './useFind'

/** How many hits are marked per task. */
export const MARKS_PER_TASK = 2000

/** The nearest element around `node` that scrolls (its content is taller or wider than it). */
function scrollerOf(node: Node | null): HTMLElement | null {
  for (let element = node instanceof HTMLElement ? node : (node?.parentElement ?? null); element;) {
    const style = getComputedStyle(element)
    const scrolls = (value: string) => value === 'auto' || value === 'scroll'
    if (
      (scrolls(style.overflowY) && element.scrollHeight > element.clientHeight) ||
      (scrolls(style.overflowX) && element.scrollWidth > element.clientWidth)
    )
      return element
    element = element.parentElement
  }
  return null
}

export class DocumentMarks {
  private root: HTMLElement | null = null
  private index: TextIndex | null = null
  private marker: TextMarker | null = null
  /** The hits the marker marks, and how many of them (from the first) are marked. */
  private markedHits: HitList | null = null
  private markedUpTo = 0
  private timer: ReturnType<typeof setTimeout> | undefined
  /** The current hit was to be scrolled into view before it could be marked. */
  private revealPending = false

  constructor(
    private readonly find: UseFindReturn,
    private readonly useHighlights = highlightsSupported(),
  ) {}

  /** The text under `root` changed (`grown`: more text after what was there); it is found again. */
  textChanged(root: HTMLElement, grown: boolean): void {
    this.root = null
    this.unmark()
    this.root = root
    this.index = new TextIndex(root)
    void this.find.setText(this.index.text, grown)
  }

  /** Marks the hits as they stand: the current hit at once, the others over the next tasks. */
  paint(): void {
    const hits = this.find.hits.value
    if (!this.root || !this.index || !hits) {
      this.unmark()
      return
    }
    // `<mark>` elements replace text nodes: a node is marked once, so its hits must all be known.
    if (!this.useHighlights && this.find.status.value === 'finding') return
    if (hits !== this.markedHits) {
      this.unmark()
      this.marker = new TextMarker(this.index, hits, this.useHighlights)
      this.markedHits = hits
    }
    if (this.revealPending) this.showCurrent(true)
    else this.marker!.setCurrent(this.find.current.value)
    this.continueMarking()
  }

  /** Moves the current mark; `reveal` also scrolls it into view. */
  showCurrent(reveal: boolean): void {
    const mark = this.marker?.setCurrent(this.find.current.value)
    if (reveal) this.revealPending = !mark
    if (!reveal || !mark) return
    const box = markBox(mark)
    const scroller = scrollerOf(mark.elements[0] ?? mark.ranges[0]?.startContainer ?? null)
    if (box && scroller) scrollBoxIntoView(scroller, box)
  }

  dispose(): void {
    this.unmark()
    this.root = null
    this.index = null
    this.revealPending = false
  }

  private continueMarking() {
    if (this.timer !== undefined) return
    const step = () => {
      this.timer = undefined
      const marker = this.marker
      const hits = this.markedHits
      if (!marker || !hits) return
      const end = Math.min(hits.count, this.markedUpTo + MARKS_PER_TASK)
      for (let hit = this.markedUpTo; hit < end; hit++) marker.mark(hit)
      this.markedUpTo = end
      if (end < hits.count) this.timer = setTimeout(step, 0)
    }
    this.timer = setTimeout(step, 0)
  }

  private unmark() {
    clearTimeout(this.timer)
    this.timer = undefined
    if (this.marker) {
      this.marker.clear()
      // Marks that were elements gave their text back as new nodes: the same text, indexed anew.
      if (!this.useHighlights && this.root) this.index = new TextIndex(this.root)
    }
    this.marker = null
    this.markedHits = null
    this.markedUpTo = 0
  }
}
