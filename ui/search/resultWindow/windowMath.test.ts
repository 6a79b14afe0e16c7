import { describe, expect, it } from 'vitest'
import {
  barStep,
  maxStartOf,
  navigate,
  offsetForStart,
  pageOfStart,
  rowIndexFor,
  startForOffset,
  virtualHeight,
  type NavigationState,
} from './windowMath'

describe('bar geometry', () => {
  it.each([
    // total, page size, H, maxStart, step, V
    [25, 10, 400, 15, 267, 4405],
    [100, 10, 400, 90, 45, 4450],
    [1010, 10, 400, 1000, 4, 4400],
    [100010, 10, 400, 100000, 2, 200400],
    [10, 10, 400, 0, 2, 400],
    [3, 10, 400, 0, 2, 400],
    [0, 10, 400, 0, 2, 0],
  ])('total %i, page size %i, H %i: maxStart %i, step %i, V %i', (total, pageSize, h, maxStart, step, v) => {
    expect(maxStartOf(total, pageSize)).toBe(maxStart)
    if (maxStart > 0) expect(barStep(h, maxStart)).toBe(step)
    expect(virtualHeight(h, total, pageSize)).toBe(v)
  })

  it('maps every start to an offset that rounds back to the same start', () => {
    for (const maxStart of [15, 90, 1000, 100000]) {
      const v = 400 + maxStart * barStep(400, maxStart)
      for (const s of [0, 1, 2, Math.floor(maxStart / 3), maxStart - 1, maxStart]) {
        const offset = Math.round(offsetForStart(s, v, 400, maxStart))
        expect(startForOffset(offset, v, 400, maxStart)).toBe(s)
      }
    }
  })

  it.each([
    ['no scroll range', 100, 400, 400, 15, 0],
    ['maxStart 0', 100, 800, 400, 0, 0],
    ['beyond the end', 99999, 4405, 400, 15, 15],
    ['before the start', -50, 4405, 400, 15, 0],
  ])('start for offset keeps within bounds: %s', (_name, offset, v, h, maxStart, expected) => {
    expect(startForOffset(offset, v, h, maxStart)).toBe(expected)
  })

  it('offset is 0 without a scroll range', () => {
    expect(offsetForStart(5, 400, 400, 15)).toBe(0)
    expect(offsetForStart(5, 4405, 400, 0)).toBe(0)
    expect(offsetForStart(15, 4405, 400, 15)).toBe(4005)
  })
})

describe('selection restore', () => {
  it.each([
    [5, 0, 25, 9, 5],
    [10, 0, 25, 9, -1],
    [-1, 0, 25, 9, -1],
    [25, 20, 25, 29, -1],
    [24, 15, 25, 24, 9],
  ])('G %i, S %i, total %i, window end %i gives R %i', (g, s, total, end, r) => {
    expect(rowIndexFor(g, s, total, end)).toBe(r)
  })
})

describe('keyboard navigation', () => {
  const base: NavigationState = {
    total: 25,
    pageSize: 10,
    start: 0,
    selected: -1,
    rowIndex: -1,
    rowCount: 10,
    pageSelection: false,
  }
  it.each<[string, Partial<NavigationState>, 'up' | 'down', ReturnType<typeof navigate>]>([
    [
      'up from the first result wraps to the last window',
      { selected: 0, rowIndex: 0 },
      'up',
      { kind: 'wrap', selected: 24, start: 15, window: { start: 15, end: 24 } },
    ],
    [
      'down from the last result wraps to the first window',
      { start: 15, selected: 24, rowIndex: 9 },
      'down',
      { kind: 'wrap', selected: 0, start: 0, window: { start: 0, end: 9 } },
    ],
    [
      'down from the last row moves the window by one',
      { selected: 9, rowIndex: 9 },
      'down',
      { kind: 'scroll', selected: 10, start: 1 },
    ],
    ['and again', { start: 1, selected: 10, rowIndex: 9 }, 'down', { kind: 'scroll', selected: 11, start: 2 }],
    [
      'up from the first row moves the window back by one',
      { start: 10, selected: 10, rowIndex: 0 },
      'up',
      { kind: 'scroll', selected: 9, start: 9 },
    ],
    [
      'down within the window only selects',
      { selected: 3, rowIndex: 3 },
      'down',
      { kind: 'select', selected: 4, rowIndex: 4 },
    ],
    ['up with no selection goes to the last result', {}, 'up', { kind: 'scroll', selected: 24, start: 15 }],
    ['down with no selection selects the first row', {}, 'down', { kind: 'select', selected: 0, rowIndex: 0 }],
    [
      'down from a selection far before a wheeled window jumps back to it',
      { start: 12, selected: 3, rowIndex: -1 },
      'down',
      { kind: 'scroll', selected: 4, start: 0 },
    ],
    [
      'up from a selection after the window goes to that selection',
      { start: 0, selected: 20, rowIndex: -1 },
      'up',
      { kind: 'scroll', selected: 19, start: 15 },
    ],
    [
      'page selection wraps within the shown rows and fetches nothing',
      { pageSelection: true, start: 10, selected: 19, rowIndex: 9 },
      'down',
      { kind: 'select', selected: 10, rowIndex: 0 },
    ],
    [
      'page selection up from the first row goes to the last row',
      { pageSelection: true, start: 10, selected: 10, rowIndex: 0 },
      'up',
      { kind: 'select', selected: 19, rowIndex: 9 },
    ],
    ['nothing with a total of 0', { total: 0 }, 'down', null],
    ['nothing with page selection and no rows', { pageSelection: true, rowCount: 0 }, 'down', null],
  ])('%s', (_name, overrides, direction, expected) => {
    expect(navigate({ ...base, ...overrides }, direction)).toEqual(expected)
  })

  it('keeps the selected row last while walking down, and the page follows the start', () => {
    let state: NavigationState = { ...base, selected: 9, rowIndex: 9 }
    const starts: number[] = []
    for (let i = 0; i < 10; i++) {
      const step = navigate(state, 'down')
      if (step?.kind !== 'scroll') throw new Error('expected the window to move')
      expect(step.selected - step.start).toBe(9)
      starts.push(step.start)
      state = { ...state, start: step.start, selected: step.selected }
    }
    expect(starts).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])
    expect(pageOfStart(9, 10)).toBe(1)
    expect(pageOfStart(10, 10)).toBe(2)
    // the window never passes maxStart: at the end the selection walks down inside it
    state = { ...base, start: 15, selected: 23, rowIndex: 8 }
    expect(navigate(state, 'down')).toEqual({ kind: 'select', selected: 24, rowIndex: 9 })
  })
})
