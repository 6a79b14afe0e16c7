import { describe, expect, it } from 'vitest'
import { reactive } from 'vue'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import { defaultLauncherSearchOptions } from '@/search/options/launcherSearchOptions'
import type { FileEntry } from '@/service/types'
import { entryKey, readRemembered, REMEMBERED_KEY, setLearning } from './rememberedStore'
import { useRememberedGroup } from './useRememberedGroup'

const NOW = Date.UTC(2026, 0, 5)
const row = (full_path: string): FileEntry => ({
  name: full_path.split('/').pop() ?? '',
  server_name: 'srv',
  full_path,
  ext: '',
  size: 1,
  modified: 0,
  folder: false,
})
const stored = (full_path: string, count: number) => ({
  ...row(full_path),
  count,
  uses: Array.from({ length: count }, () => NOW),
})

function group(entries: unknown[] = [], text = '') {
  const store = new PreferenceStore(createMemoryStorage({ [REMEMBERED_KEY]: JSON.stringify(entries) }))
  const options = reactive({ ...defaultLauncherSearchOptions(), search_content: text })
  return { store, options, ...useRememberedGroup({ store, options, now: () => NOW }) }
}
const paths = (g: ReturnType<typeof group>) => g.rows.value.map((r) => r.full_path)

describe("the quick launcher's group", () => {
  it('follows the search text: recently opened without one, matches opened before with one', () => {
    const g = group([stored('/a/one', 1), stored('/b/two', 3)])
    expect(g.heading.value).toBe('launcher.frecency.recentlyOpened')
    expect(paths(g)).toEqual(['/b/two', '/a/one'])
    g.options.search_content = 'A/'
    expect(g.heading.value).toBe('launcher.frecency.openedBefore')
    expect(paths(g)).toEqual(['/a/one'])
  })

  it('counts a successful open, marks a failed one of a remembered entry, and clears the mark on success', () => {
    const g = group([stored('/a/one', 1)])
    g.lead.opened?.(row('/a/one'), false)
    expect([...g.failed.value]).toEqual([entryKey(row('/a/one'))])
    g.lead.opened?.(row('/not/remembered'), false)
    expect(g.failed.value.size).toBe(1)
    g.lead.opened?.(row('/a/one'), true)
    g.lead.opened?.(row('/c/new'), true)
    expect(g.failed.value.size).toBe(0)
    expect(readRemembered({ store: g.store, now: () => NOW }).map((e) => [e.full_path, e.count])).toEqual([
      ['/a/one', 2],
      ['/c/new', 1],
    ])
    expect(paths(g)).toEqual(['/a/one', '/c/new'])
  })

  it('forgets an entry, and offers Forget only on remembered ones', () => {
    const g = group([stored('/a/one', 1), stored('/b/two', 1)])
    expect(g.lead.forgettable?.(row('/a/one'))).toBe(true)
    expect(g.lead.forgettable?.(row('/x'))).toBe(false)
    expect(g.lead.forgettable?.({ name: 'x', path: '/a/one', isFolder: false, needsPath: false })).toBe(false)
    g.lead.forget?.(row('/a/one'))
    expect(paths(g)).toEqual(['/b/two'])
    expect(g.lead.forgettable?.(row('/a/one'))).toBe(false)
  })

  it('shows nothing and records nothing while learning is off', () => {
    const storage = createMemoryStorage({ [REMEMBERED_KEY]: JSON.stringify([stored('/a/one', 1)]) })
    const store = new PreferenceStore(storage)
    setLearning(store, false)
    const options = reactive(defaultLauncherSearchOptions())
    const g = useRememberedGroup({ store, options, now: () => NOW })
    expect(g.rows.value).toEqual([])
    g.lead.opened?.(row('/c/new'), true)
    expect(readRemembered({ store }).map((e) => e.full_path)).toEqual(['/a/one'])
  })

  it('clears the selection when the shown entries change', async () => {
    const g = group([stored('/a/one', 1), stored('/b/two', 1)])
    g.lead.select(1)
    expect(g.selected.value).toBe(1)
    g.options.search_content = 'two'
    await Promise.resolve()
    expect(g.selected.value).toBe(-1)
  })
})
