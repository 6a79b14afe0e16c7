// Marks on shown text. Marking walks text nodes only: it reads their data and, where the CSS Custom Highlight API
// is missing, splits them around a `<mark>`; no markup is ever parsed. With the API (`CSS.highlights`) nothing
// in the document changes: each hit is a Range in one of two named highlights, the hits and the current hit.

/** The names of the two highlights (the CSS styles `::highlight(...)` of each). */
export const HIT_HIGHLIGHT = 'preview-find-hit'
export const CURRENT_HIGHLIGHT = 'preview-find-current'
/** The classes of the `<mark>` elements where the API is missing. */
export const HIT_CLASS = 'preview-find-hit'
export const CURRENT_CLASS = 'preview-find-current'

interface HighlightLike {
  add(range: Range): unknown
  delete(range: Range): unknown
  priority: number
}
interface HighlightRegistry {
  get(name: string): HighlightLike | undefined
  set(name: string, highlight: HighlightLike): unknown
}

function highlightRegistry(): HighlightRegistry | null {
  const css = (globalThis as { CSS?: { highlights?: HighlightRegistry } }).CSS
  const ctor = (globalThis as { Highlight?: new () => HighlightLike }).Highlight
  return css?.highlights && typeof ctor === 'function' ? css.highlights : null
}

/** Whether this engine draws highlights (else marks are `<mark>` elements). */
export function highlightsSupported(): boolean {
  return highlightRegistry() !== null
}

function namedHighlight(name: string, priority: number): HighlightLike {
  const registry = highlightRegistry()!
  let highlight = registry.get(name)
  if (!highlight) {
    const Ctor = (globalThis as unknown as { Highlight: new () => HighlightLike }).Highlight
    highlight = new Ctor()
    highlight.priority = priority
    registry.set(name, highlight)
  }
  return highlight
}

/** The text nodes under a root in document order, with where each starts in their joined text. */
export class TextIndex {
  readonly nodes: Text[] = []
  readonly starts: number[] = []
  readonly text: string

  /** Indexes the text under `root`, whose first character is at `base` of the text the hits are offsets into. */
  constructor(root: Node, base = 0) {
    const walker = root.ownerDocument!.createTreeWalker(root, NodeFilter.SHOW_TEXT)
    const parts: string[] = []
    let length = base
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node as Text
      if (!text.data) continue
      this.nodes.push(text)
      this.starts.push(length)
      parts.push(text.data)
      length += text.data.length
    }
    this.text = parts.join('')
  }

  /** The number of the node holding offset `offset` of the joined text (the last node for the end); -1 without nodes. */
  nodeAt(offset: number): number {
    let low = 0
    let high = this.nodes.length - 1
    while (low < high) {
      const middle = (low + high + 1) >> 1
      if (this.starts[middle] <= offset) low = middle
      else high = middle - 1
    }
    return high
  }

  /** Where node number `node` ends in the joined text. */
  endOf(node: number): number {
    return this.starts[node] + this.nodes[node].data.length
  }
}

/** One hit's marks: its ranges (highlights) or its elements (`<mark>`). */
export interface HitMark {
  ranges: Range[]
  elements: HTMLElement[]
}

/** What the marker needs of the hits: their number and offsets, and a search by offset. */
export interface HitOffsets {
  readonly count: number
  start(hit: number): number
  end(hit: number): number
  firstEndingAfter(offset: number): number
}

/**
 * Marks hits, given as offsets into the text of a `TextIndex`, one hit at a time (so a view marks only what it
 * shows), and moves the current mark. With highlights the indexed nodes stay as they are. With `<mark>` elements,
 * a text node is replaced once, by its text and the marks of every hit it holds, so the index's offsets stay
 * right for the nodes not yet touched; the hits must then be complete before the first is marked, and the
 * marker cleared before the text under the root is indexed again.
 */
export class TextMarker {
  private readonly marks = new Map<number, HitMark>()
  private readonly replacedNodes = new Set<number>()
  private current = -1

  constructor(
    private readonly index: TextIndex,
    private readonly hits: HitOffsets,
    private readonly useHighlights = highlightsSupported(),
  ) {}

  has(hit: number): boolean {
    return this.marks.has(hit)
  }

  /** How many hits are marked. */
  get count(): number {
    return this.marks.size
  }

  /** Marks hit number `hit`. */
  mark(hit: number): HitMark | undefined {
    if (hit < 0 || hit >= this.hits.count) return undefined
    const known = this.marks.get(hit)
    if (known && this.useHighlights) return known
    const start = this.hits.start(hit)
    const end = this.hits.end(hit)
    const first = this.index.nodeAt(start)
    if (first < 0) return undefined
    if (this.useHighlights) {
      const mark: HitMark = { ranges: [], elements: [] }
      const doc = this.index.nodes[first].ownerDocument
      const highlight = namedHighlight(HIT_HIGHLIGHT, 0)
      for (let node = first; node < this.index.nodes.length && this.index.starts[node] < end; node++) {
        const from = Math.max(0, start - this.index.starts[node])
        const to = Math.min(this.index.nodes[node].data.length, end - this.index.starts[node])
        if (to <= from) continue
        const range = doc.createRange()
        range.setStart(this.index.nodes[node], from)
        range.setEnd(this.index.nodes[node], to)
        mark.ranges.push(range)
        highlight.add(range)
      }
      this.marks.set(hit, mark)
    } else {
      for (let node = first; node < this.index.nodes.length && this.index.starts[node] < end; node++)
        this.replaceNode(node)
    }
    const mark = this.marks.get(hit)
    if (mark && hit === this.current) this.showCurrent(mark, true)
    return mark
  }

  /** Gives hit number `hit` the current mark, marking it first; -1 for none. */
  setCurrent(hit: number): HitMark | undefined {
    if (hit !== this.current) {
      const before = this.marks.get(this.current)
      if (before) this.showCurrent(before, false)
      this.current = hit
    }
    const now = this.mark(hit)
    if (now) this.showCurrent(now, true)
    return now
  }

  /** Removes every mark; `<mark>` elements give their text back, joined to its neighbours. */
  clear(): void {
    const registry = this.useHighlights ? highlightRegistry() : null
    const hits = registry?.get(HIT_HIGHLIGHT)
    const current = registry?.get(CURRENT_HIGHLIGHT)
    const parents = new Set<Node>()
    for (const mark of this.marks.values()) {
      for (const range of mark.ranges) {
        hits?.delete(range)
        current?.delete(range)
      }
      for (const element of mark.elements) {
        const parent = element.parentNode
        if (!parent) continue
        parents.add(parent)
        element.replaceWith(...element.childNodes)
      }
    }
    for (const parent of parents) parent.normalize()
    this.marks.clear()
    this.replacedNodes.clear()
    this.current = -1
  }

  /** Replaces text node number `node` by its text with every hit in it marked (once). */
  private replaceNode(node: number) {
    if (this.replacedNodes.has(node)) return
    this.replacedNodes.add(node)
    const text = this.index.nodes[node]
    const doc = text.ownerDocument
    const nodeStart = this.index.starts[node]
    const nodeEnd = this.index.endOf(node)
    const fragment = doc.createDocumentFragment()
    let at = 0
    for (let hit = this.hits.firstEndingAfter(nodeStart); hit < this.hits.count; hit++) {
      const from = Math.max(0, this.hits.start(hit) - nodeStart)
      if (from >= text.data.length || this.hits.start(hit) >= nodeEnd) break
      const to = Math.min(text.data.length, this.hits.end(hit) - nodeStart)
      if (from > at) fragment.append(text.data.slice(at, from))
      const element = doc.createElement('mark')
      element.className = HIT_CLASS
      element.textContent = text.data.slice(from, to)
      fragment.append(element)
      at = to
      let mark = this.marks.get(hit)
      if (!mark) this.marks.set(hit, (mark = { ranges: [], elements: [] }))
      mark.elements.push(element)
    }
    if (at === 0) return
    if (at < text.data.length) fragment.append(text.data.slice(at))
    text.replaceWith(fragment)
  }

  private showCurrent(mark: HitMark, on: boolean) {
    if (this.useHighlights) {
      const current = namedHighlight(CURRENT_HIGHLIGHT, 1)
      for (const range of mark.ranges) {
        if (on) current.add(range)
        else current.delete(range)
      }
    } else {
      for (const element of mark.elements) element.classList.toggle(CURRENT_CLASS, on)
    }
  }
}

/** The box of a mark on screen (its first piece). */
export function markBox(mark: HitMark): DOMRect | null {
  const first = mark.ranges[0] ?? mark.elements[0]
  return first ? first.getBoundingClientRect() : null
}

/** Scrolls `scroller` so that `box` (a box on screen) sits in its middle, unless it is in view already. */
export function scrollBoxIntoView(scroller: HTMLElement, box: DOMRect): void {
  const view = scroller.getBoundingClientRect()
  const margin = 24
  if (box.top < view.top + margin || box.bottom > view.bottom - margin)
    scroller.scrollTop += box.top - view.top - (view.height - box.height) / 2
  if (box.left < view.left + margin || box.right > view.right - margin)
    scroller.scrollLeft += box.left - view.left - (view.width - box.width) / 2
}
