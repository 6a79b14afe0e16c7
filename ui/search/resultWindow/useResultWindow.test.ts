import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { shallowRef } from 'vue'
import type { SearchWindow } from '../scheduler/searchScheduler'
import { useResultWindow, type UseResultWindowOptions } from './useResultWindow'

/**
 * A window over a result set of `total` rows with a fake bar element; `scrollEvents` counts the bar
 * moves that would fire a scroll event, which `flushBar` delivers as the browser would.
 */
function setup(total: number, overrides: Partial<UseResultWindowOptions> = {}) {
  const fetches: (SearchWindow | 'page')[] = []
  const totalRef = shallowRef(total)
  const pageSelection = shallowRef(false)
  const w = useResultWindow({
    total: totalRef,
    rowCount: () => Math.min(10, totalRef.value),
    pageSize: 10,
    pageSelection,
    fetch: (window) => fetches.push(window ?? 'page'),
    ...overrides,
  })
  let pendingScroll = 0
  let scrollTop = 0
  w.bar.value = {
    get scrollTop() {
      return scrollTop
    },
    set scrollTop(value: number) {
      const next = Math.round(Math.min(Math.max(0, value), w.virtualHeight.value - w.barHeight.value))
      if (next !== scrollTop) pendingScroll++
      scrollTop = next
    },
  }
  const flushBar = () => {
    while (pendingScroll > 0) {
      pendingScroll--
      w.onBarScroll()
    }
  }
  /** The user drags the thumb to an offset. */
  const drag = (offset: number) => {
    w.bar.value!.scrollTop = offset
    flushBar()
  }
  return { w, fetches, pageSelection, totalRef, flushBar, drag }
}

describe('result window', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('choosing a page moves the window and fetches it with the selection cleared; the bar mirror fetches nothing', async () => {
    const { w, fetches, flushBar } = setup(100)
    w.selectRow(3)
    w.goToPage(3)
    flushBar()
    await vi.advanceTimersByTimeAsync(2000)
    expect([w.start.value, w.page.value, w.selected.value, w.rowIndex.value]).toEqual([20, 3, -1, -1])
    expect(fetches).toEqual(['page'])
    w.selectRow(0)
    expect(w.selected.value).toBe(20)
  })

  it('page keys stop at the first and last page', () => {
    const { w, fetches } = setup(25)
    expect(w.stepPage(-1)).toBe(false)
    expect(w.stepPage(1)).toBe(true)
    expect(w.stepPage(1)).toBe(true)
    expect(w.stepPage(1)).toBe(false)
    expect(w.page.value).toBe(3)
    expect(fetches).toEqual(['page', 'page'])
  })

  it('a drag polls every 100 ms and ends with the final window', async () => {
    const { w, fetches, drag } = setup(100010) // maxStart 100000, V 200400
    drag(1000) // start 500
    expect([w.start.value, w.page.value]).toEqual([500, 51])
    await vi.advanceTimersByTimeAsync(100)
    expect(fetches).toEqual([{ start: 500, end: 509 }])
    drag(1010)
    drag(1020)
    await vi.advanceTimersByTimeAsync(100)
    expect(fetches.at(-1)).toEqual({ start: 510, end: 519 })
    // nothing new while the thumb stands still
    await vi.advanceTimersByTimeAsync(300)
    expect(fetches).toHaveLength(2)
    await vi.advanceTimersByTimeAsync(1000)
    expect(fetches).toHaveLength(2)
  })

  it('releasing the bar requests the final window when the polling has not', async () => {
    const { w, fetches, drag } = setup(100010)
    drag(1000)
    await vi.advanceTimersByTimeAsync(100)
    drag(3000) // start 1500, between two polls
    // a new page request in between would leave polling running; let the drag end instead
    await vi.advanceTimersByTimeAsync(50)
    expect(fetches).toEqual([{ start: 500, end: 509 }])
    await vi.advanceTimersByTimeAsync(1000)
    expect(fetches).toEqual([
      { start: 500, end: 509 },
      { start: 1500, end: 1509 },
    ])
    expect(w.page.value).toBe(151)
  })

  it('the file-name wheel moves by three rows at once and fetches once after the last event', async () => {
    const { w, fetches, flushBar } = setup(100)
    const wheel = (deltaY: number) => {
      const event = { deltaY, preventDefault: vi.fn() }
      w.onWheel(event)
      flushBar()
      return event.preventDefault.mock.calls.length > 0
    }
    expect(wheel(-100)).toBe(false) // up at the start keeps its default effect
    expect(wheel(100)).toBe(true)
    expect(wheel(100)).toBe(true)
    expect(w.start.value).toBe(6)
    await vi.advanceTimersByTimeAsync(100)
    expect(fetches).toEqual([{ start: 6, end: 15 }])
    await vi.advanceTimersByTimeAsync(1000)
    expect(fetches).toEqual([{ start: 6, end: 15 }])
    // at maxStart (90) wheeling down is left alone
    w.goToPage(10)
    expect(wheel(100)).toBe(false)
  })

  it('the settled wheel moves the window once per burst', async () => {
    const { w, fetches, flushBar } = setup(100, { wheelMode: 'settled', windowEnd: 'rows' })
    for (let i = 0; i < 4; i++) w.onWheel({ deltaY: 50, preventDefault: () => {} })
    flushBar()
    expect(w.start.value).toBe(0)
    await vi.advanceTimersByTimeAsync(50)
    flushBar()
    expect(w.start.value).toBe(3)
    await vi.advanceTimersByTimeAsync(2000)
    expect(fetches).toEqual([{ start: 3, end: 12 }])
  })

  it('no bar and no wheel for a single page', () => {
    const { w } = setup(10)
    const event = { deltaY: 100, preventDefault: vi.fn() }
    w.onWheel(event)
    expect(w.barVisible.value).toBe(false)
    expect(event.preventDefault).not.toHaveBeenCalled()
  })

  it('arrow keys walk across window boundaries through the bar', async () => {
    const { w, fetches, flushBar } = setup(25)
    w.selectRow(0)
    // up from the first result: the last window at once, the bar mirrors it silently
    w.navigate('up')
    flushBar()
    expect([w.selected.value, w.start.value, w.page.value]).toEqual([24, 15, 2])
    expect(fetches).toEqual([{ start: 15, end: 24 }])
    w.restoreSelection()
    expect(w.rowIndex.value).toBe(9)
    // down from the last result: back to the first window
    w.navigate('down')
    flushBar()
    expect([w.selected.value, w.start.value, w.page.value]).toEqual([0, 0, 1])
    expect(fetches.at(-1)).toEqual({ start: 0, end: 9 })
    // down past the last row: the bar moves and its drag polling fetches the window
    for (let i = 0; i < 9; i++) w.navigate('down')
    expect(w.rowIndex.value).toBe(9)
    w.navigate('down')
    flushBar()
    expect([w.selected.value, w.start.value]).toEqual([10, 1])
    await vi.advanceTimersByTimeAsync(100)
    expect(fetches.at(-1)).toEqual({ start: 1, end: 10 })
    await vi.advanceTimersByTimeAsync(1000)
    expect(fetches).toHaveLength(3)
  })

  it('without a bar the keyboard fetches the window itself', () => {
    const { w, fetches } = setup(25)
    w.bar.value = null
    w.selectRow(9)
    w.navigate('down')
    expect(fetches).toEqual([{ start: 1, end: 10 }])
  })

  it('page selection keeps the keys inside the shown rows', () => {
    const { w, fetches, pageSelection } = setup(25)
    pageSelection.value = true
    w.selectRow(9)
    w.navigate('down')
    expect([w.selected.value, w.rowIndex.value]).toEqual([0, 0])
    expect(fetches).toEqual([])
  })

  it('restores the selection only inside the window; a new search clears it', () => {
    const { w } = setup(100)
    w.goToPage(3)
    w.selectRow(4)
    w.goToPage(3)
    w.restoreSelection()
    expect(w.rowIndex.value).toBe(-1)
    w.selectRow(4)
    w.restoreSelection()
    expect(w.rowIndex.value).toBe(4)
    w.resetPosition()
    expect([w.page.value, w.start.value, w.selected.value, w.rowIndex.value]).toEqual([1, 0, -1, -1])
  })

  it('measuring falls back to 400 pixels without rows', () => {
    const { w } = setup(100)
    w.setGeometry(32, null)
    expect([w.barOffset.value, w.barHeight.value]).toEqual([32, 400])
    w.setGeometry(40, 400)
    expect(w.virtualHeight.value).toBe(4450)
  })
})
