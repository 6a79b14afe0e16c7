import { computed, shallowRef, toValue, type ComputedRef, type MaybeRefOrGetter, type ShallowRef } from 'vue'
import type { SearchWindow } from '../scheduler/searchScheduler'
import {
  DEFAULT_BAR_HEIGHT,
  clamp,
  maxStartOf,
  navigate as navigateStep,
  offsetForStart,
  pageCountOf,
  pageOfStart,
  rowIndexFor,
  startForOffset,
  virtualHeight as virtualHeightOf,
  type NavigationDirection,
} from './windowMath'

/** The element the position bar scrolls; a plain object in tests. */
export interface ScrollTarget {
  scrollTop: number
}

export interface UseResultWindowOptions {
  total: MaybeRefOrGetter<number>
  rowCount: MaybeRefOrGetter<number>
  pageSize: MaybeRefOrGetter<number>
  pageSelection: MaybeRefOrGetter<boolean>
  /** Fetches the current page (no window) or the given window through the view's scheduler. */
  fetch: (window?: SearchWindow) => void
  /**
   * How the wheel moves the window: "immediate" moves the start and the bar at once and fetches 100 ms
   * after the last wheel event (file-name view); "settled" moves it 50 ms after the last event.
   */
  wheelMode?: 'immediate' | 'settled'
  /** Where the selection window ends when restoring: a full page, or the rows shown. */
  windowEnd?: 'pageSize' | 'rows'
}

export interface UseResultWindowReturn {
  page: ShallowRef<number>
  /** Window start S. */
  start: ShallowRef<number>
  /** Global selected index G. */
  selected: ShallowRef<number>
  /** Row index R within the shown rows. */
  rowIndex: ShallowRef<number>
  barHeight: ShallowRef<number>
  barOffset: ShallowRef<number>
  maxStart: ComputedRef<number>
  virtualHeight: ComputedRef<number>
  barVisible: ComputedRef<boolean>
  pageCount: ComputedRef<number>
  /** The bar's scroll element, set by the bar component. */
  bar: ShallowRef<ScrollTarget | null>
  /** Makes `page` current, moves the window and the bar to it and fetches it. */
  goToPage: (page: number) => void
  /** Position for a new search: page 1, no selection (the caller runs or clears the search). */
  resetPosition: () => void
  /** One page back (-1) or on (+1) when that page exists; gives whether it moved. */
  stepPage: (delta: -1 | 1) => boolean
  /** `navigateUp` / `navigateDown`; gives whether the key was used. */
  navigate: (direction: NavigationDirection) => boolean
  /** Handles a scroll event of the position bar. */
  onBarScroll: () => void
  /** Handles a wheel event over the table. */
  onWheel: (event: Pick<WheelEvent, 'deltaY' | 'preventDefault'>) => void
  /** The table's current row changed (a click). */
  selectRow: (index: number) => void
  /** After a reply was shown: highlight the selected result if it is in the window. */
  restoreSelection: () => void
  /** The measured geometry of the table: distance to the first row and body height (null: not measured). */
  setGeometry: (barOffset: number, bodyHeight: number | null) => void
  /** Stops the view's timers. */
  stop: () => void
}

const POLL_MS = 100
const DRAG_END_MS = 1000
const WHEEL_ROWS = 3

export function useResultWindow(options: UseResultWindowOptions): UseResultWindowReturn {
  const wheelMode = options.wheelMode ?? 'immediate'
  const windowEndMode = options.windowEnd ?? 'pageSize'
  const total = () => Math.max(0, toValue(options.total) || 0)
  const pageSize = () => Math.max(1, toValue(options.pageSize) || 1)

  const page = shallowRef(1)
  const start = shallowRef(0)
  const selected = shallowRef(-1)
  const rowIndex = shallowRef(-1)
  const barHeight = shallowRef(DEFAULT_BAR_HEIGHT)
  const barOffset = shallowRef(0)
  const bar = shallowRef<ScrollTarget | null>(null)

  const maxStart = computed(() => maxStartOf(total(), pageSize()))
  const virtualHeight = computed(() => virtualHeightOf(barHeight.value, total(), pageSize()))
  const barVisible = computed(() => total() > pageSize())
  const pageCount = computed(() => pageCountOf(total(), pageSize()))

  let ignoreNextBarEvent = false
  let dragging = false
  let lastRequestedStart = -1
  let lastBarStart = 0
  let pollTimer: ReturnType<typeof setInterval> | undefined
  let dragEndTimer: ReturnType<typeof setTimeout> | undefined
  let wheelTimer: ReturnType<typeof setTimeout> | undefined
  let wheelTarget = 0

  function followPage(): void {
    page.value = pageOfStart(start.value, pageSize())
  }

  function requestWindow(from: number): void {
    lastRequestedStart = from
    options.fetch({ start: from, end: from + pageSize() - 1 })
  }

  /** Moves the bar to mirror a start; gives whether its offset changed (so a scroll event follows). */
  function moveBar(to: number, ignoreOwnEvent: boolean): boolean {
    const el = bar.value
    if (!el) return false
    const before = el.scrollTop
    el.scrollTop = offsetForStart(Math.min(to, maxStart.value), virtualHeight.value, barHeight.value, maxStart.value)
    const moved = el.scrollTop !== before
    if (moved && ignoreOwnEvent) ignoreNextBarEvent = true
    return moved
  }

  function stopDrag(): void {
    if (pollTimer !== undefined) clearInterval(pollTimer)
    if (dragEndTimer !== undefined) clearTimeout(dragEndTimer)
    pollTimer = dragEndTimer = undefined
    dragging = false
  }

  function goToPage(target: number): void {
    stopDrag()
    page.value = target
    start.value = (target - 1) * pageSize()
    selected.value = -1
    rowIndex.value = -1
    moveBar(start.value, true)
    lastRequestedStart = start.value
    options.fetch()
  }

  function resetPosition(): void {
    stopDrag()
    page.value = 1
    start.value = 0
    selected.value = -1
    rowIndex.value = -1
    lastRequestedStart = 0
    moveBar(0, true)
  }

  function stepPage(delta: -1 | 1): boolean {
    const target = page.value + delta
    if (target < 1 || target > pageCount.value) return false
    goToPage(target)
    return true
  }

  function windowEnd(): number {
    return windowEndMode === 'rows' ? start.value + toValue(options.rowCount) - 1 : start.value + pageSize() - 1
  }

  function restoreSelection(): void {
    rowIndex.value = rowIndexFor(selected.value, start.value, total(), windowEnd())
  }

  function navigate(direction: NavigationDirection): boolean {
    const step = navigateStep(
      {
        total: total(),
        pageSize: pageSize(),
        start: start.value,
        selected: selected.value,
        rowIndex: rowIndex.value,
        rowCount: toValue(options.rowCount),
        pageSelection: toValue(options.pageSelection),
      },
      direction,
    )
    if (!step) return total() > 0
    selected.value = step.selected
    if (step.kind === 'select') {
      if (toValue(options.pageSelection)) rowIndex.value = step.rowIndex
      else restoreSelection()
      return true
    }
    start.value = step.start
    followPage()
    if (step.kind === 'wrap') {
      lastRequestedStart = step.start
      options.fetch(step.window)
      moveBar(step.start, true)
      return true
    }
    // The bar's own scroll event fetches the window, as a drag would; without a bar (or when the bar
    // cannot move) the window is fetched here.
    if (!barVisible.value || !moveBar(step.start, false)) requestWindow(step.start)
    return true
  }

  function onBarScroll(): void {
    if (ignoreNextBarEvent) {
      ignoreNextBarEvent = false
      return
    }
    const el = bar.value
    if (!el) return
    start.value = startForOffset(el.scrollTop, virtualHeight.value, barHeight.value, maxStart.value)
    lastBarStart = start.value
    followPage()
    if (!dragging) {
      dragging = true
      pollTimer = setInterval(() => {
        if (start.value !== lastRequestedStart) requestWindow(start.value)
      }, POLL_MS)
    }
    if (dragEndTimer !== undefined) clearTimeout(dragEndTimer)
    dragEndTimer = setTimeout(() => {
      stopDrag()
      if (lastBarStart !== lastRequestedStart) requestWindow(lastBarStart)
    }, DRAG_END_MS)
  }

  function onWheel(event: Pick<WheelEvent, 'deltaY' | 'preventDefault'>): void {
    if (!barVisible.value || event.deltaY === 0) return
    const down = event.deltaY > 0
    const current = start.value
    if ((!down && current === 0) || (down && current >= maxStart.value)) return
    event.preventDefault()
    const target = clamp(current + (down ? WHEEL_ROWS : -WHEEL_ROWS), 0, maxStart.value)
    if (wheelTimer !== undefined) clearTimeout(wheelTimer)
    if (wheelMode === 'immediate') {
      if (target !== current) {
        start.value = target
        moveBar(target, false)
      }
      wheelTarget = target
      wheelTimer = setTimeout(() => {
        wheelTimer = undefined
        followPage()
        if (wheelTarget !== lastRequestedStart) requestWindow(wheelTarget)
      }, POLL_MS)
    } else {
      wheelTarget = target
      wheelTimer = setTimeout(() => {
        wheelTimer = undefined
        if (wheelTarget === start.value) return
        start.value = wheelTarget
        followPage()
        moveBar(wheelTarget, true)
        requestWindow(wheelTarget)
      }, 50)
    }
  }

  function selectRow(index: number): void {
    rowIndex.value = index
    selected.value = index < 0 ? -1 : start.value + index
  }

  function setGeometry(offset: number, bodyHeight: number | null): void {
    barOffset.value = offset
    barHeight.value = bodyHeight && bodyHeight > 0 ? bodyHeight : DEFAULT_BAR_HEIGHT
  }

  function stop(): void {
    stopDrag()
    if (wheelTimer !== undefined) clearTimeout(wheelTimer)
    wheelTimer = undefined
  }

  return {
    page,
    start,
    selected,
    rowIndex,
    barHeight,
    barOffset,
    maxStart,
    virtualHeight,
    barVisible,
    pageCount,
    bar,
    goToPage,
    resetPosition,
    stepPage,
    navigate,
    onBarScroll,
    onWheel,
    selectRow,
    restoreSelection,
    setGeometry,
    stop,
  }
}
