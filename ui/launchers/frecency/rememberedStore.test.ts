import { describe, expect, it, vi } from 'vitest'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import { MAX_REMEMBERED } from './frecency'
import {
  clearRemembered,
  forgetEntry,
  isLearning,
  LEARNING_KEY,
  readRemembered,
  recordOpen,
  recordTileOpen,
  REMEMBERED_KEY,
  setLearning,
  type OpenedEntry,
} from './rememberedStore'

const NOW = Date.UTC(2026, 0, 5)
const opened = (full_path: string, server_name = 'srv'): OpenedEntry => ({
  server_name,
  full_path,
  name: full_path.split('/').pop() ?? '',
  folder: false,
})
const good = { server_name: 'srv', full_path: '/a', name: 'a', folder: false, count: 2, uses: [NOW - 1, NOW - 2] }

function fresh(stored: Record<string, string> = {}) {
  const storage = createMemoryStorage(stored)
  const log = vi.fn()
  return { storage, log, deps: { store: new PreferenceStore(storage), now: () => NOW, log } }
}

describe('the remembered opens in the store', () => {
  it('counts each open and ranks the list', () => {
    const { deps } = fresh()
    for (const path of ['/one', '/two', '/two', '/three', '/three', '/three']) recordOpen(deps, opened(path))
    const list = readRemembered(deps)
    expect(list.map((entry) => [entry.full_path, entry.count])).toEqual([
      ['/three', 3],
      ['/two', 2],
      ['/one', 1],
    ])
    // the same path on another server is another entry
    recordOpen(deps, opened('/one', 'other'))
    expect(readRemembered(deps)).toHaveLength(4)
  })

  it(`keeps at most ${MAX_REMEMBERED}, dropping the lowest-ranked`, () => {
    const { deps } = fresh()
    const entries = Array.from({ length: MAX_REMEMBERED }, (_, i) => ({
      ...good,
      full_path: `/f${i}`,
      count: 1,
      uses: [NOW - (i + 1) * 1000],
    }))
    deps.store.setJson(REMEMBERED_KEY, entries)
    recordOpen(deps, opened('/new'))
    const list = readRemembered(deps)
    expect(list).toHaveLength(MAX_REMEMBERED)
    expect(list[0].full_path).toBe('/new')
    // the oldest single use went
    expect(list.some((entry) => entry.full_path === `/f${MAX_REMEMBERED - 1}`)).toBe(false)
    expect(list.at(-1)?.full_path).toBe(`/f${MAX_REMEMBERED - 2}`)
  })

  // Each case: what the store holds, which entries are read from it (by path).
  it.each([
    ['text that is not JSON', '[{"server_name"', []],
    ['an object instead of a list', JSON.stringify({ 0: good }), []],
    ['a string', '"x"', []],
    ['null', 'null', []],
    ['an entry that is not an object', JSON.stringify([1, 'x', null, [good], good]), ['/a']],
    ['wrong field types', JSON.stringify([{ ...good, full_path: 5 }, { ...good, folder: 'no' }, good]), ['/a']],
    ['an empty path', JSON.stringify([{ ...good, full_path: '' }]), []],
    [
      'uses that are not times',
      JSON.stringify([
        { ...good, uses: ['1'] },
        { ...good, uses: 1 },
      ]),
      [],
    ],
    ['no uses at all', JSON.stringify([{ ...good, uses: [] }]), []],
    ['a count below the uses', JSON.stringify([{ ...good, count: 1 }]), []],
    ['a count that is not whole', JSON.stringify([{ ...good, count: 2.5 }]), []],
    ['the same entry twice', JSON.stringify([good, { ...good, name: 'twice' }]), ['/a']],
    [
      '__proto__ keys',
      `[{"__proto__":{"full_path":"/polluted"},"server_name":"srv","full_path":"/b","name":"b","folder":false,"count":1,"uses":[1]}]`,
      ['/b'],
    ],
    [
      'more entries than kept',
      JSON.stringify(Array.from({ length: 600 }, (_, i) => ({ ...good, full_path: `/${i}`, count: 1, uses: [i] }))),
      500,
    ],
  ])('%s: reads what can be read, throws nothing', (_name, text, expected) => {
    const { deps, log } = fresh({ [REMEMBERED_KEY]: text })
    const list = readRemembered(deps)
    if (typeof expected === 'number') expect(list).toHaveLength(expected)
    else expect(list.map((entry) => entry.full_path)).toEqual(expected)
    expect(({} as Record<string, unknown>).full_path).toBeUndefined()
    // the next write repairs the list: read again, it is whole and nothing is left out
    recordOpen(deps, opened('/z'))
    log.mockClear()
    const repaired = readRemembered(deps)
    expect(repaired.map((entry) => entry.full_path)).toContain('/z')
    expect(JSON.parse(deps.store.get(REMEMBERED_KEY) ?? '')).toHaveLength(repaired.length)
    expect(log).not.toHaveBeenCalled()
  })

  it('keeps too many use times only as the newest ones', () => {
    const uses = Array.from({ length: 15 }, (_, i) => NOW - i)
    const { deps } = fresh({ [REMEMBERED_KEY]: JSON.stringify([{ ...good, count: 15, uses: [...uses].reverse() }]) })
    expect(readRemembered(deps)[0].uses).toEqual(uses.slice(0, 10))
  })

  it('reads the list again before each write, so that two pages keep both their opens', () => {
    const storage = createMemoryStorage()
    const page1 = { store: new PreferenceStore(storage), now: () => NOW }
    const page2 = { store: new PreferenceStore(storage), now: () => NOW }
    recordOpen(page1, opened('/from-1'))
    recordOpen(page2, opened('/from-2'))
    recordOpen(page1, opened('/from-1'))
    expect(readRemembered(page2).map((entry) => [entry.full_path, entry.count])).toEqual([
      ['/from-1', 2],
      ['/from-2', 1],
    ])
  })

  it('forgets one entry, clears all, and records nothing while learning is off', () => {
    const { deps, storage } = fresh()
    recordOpen(deps, opened('/a'))
    recordOpen(deps, opened('/b'))
    forgetEntry(deps, opened('/a'))
    expect(readRemembered(deps).map((entry) => entry.full_path)).toEqual(['/b'])

    expect(isLearning(deps.store)).toBe(true)
    setLearning(deps.store, false)
    expect(storage.data.get(LEARNING_KEY)).toBe('false')
    recordOpen(deps, opened('/c'))
    recordTileOpen(deps, { path: '/d', name: 'd', isFolder: false })
    // kept while off, until cleared
    expect(readRemembered(deps).map((entry) => entry.full_path)).toEqual(['/b'])
    setLearning(deps.store, true)
    recordTileOpen(deps, { path: '/Apps/', name: 'Apps', isFolder: true })
    expect(readRemembered(deps)[0]).toMatchObject({ server_name: 'local', full_path: '/Apps/', folder: true })

    clearRemembered(deps.store)
    expect(readRemembered(deps)).toEqual([])
    expect(storage.data.has(REMEMBERED_KEY)).toBe(false)
  })

  it('keeps the list in memory when the store refuses the write', () => {
    const { deps, log } = fresh()
    vi.spyOn(deps.store, 'setJson').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    expect(recordOpen(deps, opened('/a')).map((entry) => entry.full_path)).toEqual(['/a'])
    expect(log).toHaveBeenCalledTimes(1)
  })
})
