import { describe, expect, it } from 'vitest'
import { defaultLauncherSearchOptions } from '@/search/options/launcherSearchOptions'
import { mergeRemembered, OPENED_BEFORE_LIMIT, RECENTLY_OPENED_LIMIT, rememberedFor } from './rememberedRows'
import type { RememberedEntry } from './rememberedStore'

const remembered = (full_path: string, server_name = 'srv'): RememberedEntry => ({
  server_name,
  full_path,
  name: full_path.split('/').pop() ?? '',
  folder: false,
  count: 1,
  uses: [1],
})
const row = (full_path: string, server_name = 'srv') => ({ server_name, full_path, size: 7 })
const asRow = (entry: RememberedEntry) => ({ server_name: entry.server_name, full_path: entry.full_path, size: 0 })

describe('the remembered entries a search shows', () => {
  const ranked = Array.from({ length: 12 }, (_, i) => remembered(i % 2 ? `/docs/${i}` : `/other/${i}`))

  it('shows the best matches of a text, at most five, in rank order', () => {
    const shown = rememberedFor(ranked, { ...defaultLauncherSearchOptions(), search_content: 'DOCS' })
    expect(shown.map((entry) => entry.full_path)).toEqual(['/docs/1', '/docs/3', '/docs/5', '/docs/7', '/docs/9'])
    expect(shown).toHaveLength(OPENED_BEFORE_LIMIT)
  })

  it('shows the ten highest-ranked for an empty text', () => {
    const shown = rememberedFor(ranked, { ...defaultLauncherSearchOptions(), search_content: '  ' })
    expect(shown).toEqual(ranked.slice(0, RECENTLY_OPENED_LIMIT))
  })
})

describe("merging the remembered entries with the service's rows", () => {
  // remembered (in rank order), the service's rows, the limit; the merged list as server:path, size
  it.each([
    ['remembered first, then the rows', ['/a'], ['/x', '/y'], 10, ['srv:/a 0', 'srv:/x 7', 'srv:/y 7']],
    [
      'a remembered row the service returned shows once, as its row',
      ['/y'],
      ['/x', '/y'],
      10,
      ['srv:/y 7', 'srv:/x 7'],
    ],
    ['the limit counts both', ['/a', '/b'], ['/x', '/y'], 3, ['srv:/a 0', 'srv:/b 0', 'srv:/x 7']],
    ['a row the service repeats is its own business', [], ['/x', '/x'], 10, ['srv:/x 7', 'srv:/x 7']],
    ['a remembered row the service repeats shows once', ['/x'], ['/x', '/x', '/y'], 10, ['srv:/x 7', 'srv:/y 7']],
    ['another server is another entry', ['other:/x'], ['/x'], 10, ['other:/x 0', 'srv:/x 7']],
    ['nothing remembered keeps the service order', [], ['/y', '/x'], 10, ['srv:/y 7', 'srv:/x 7']],
  ])('%s', (_name, kept, rows, limit, expected) => {
    const split = (text: string): [string, string] =>
      text.includes(':') ? [text.split(':')[1], text.split(':')[0]] : [text, 'srv']
    const merged = mergeRemembered(
      kept.map((text) => remembered(...split(text))),
      rows.map((path) => row(path)),
      limit,
      asRow,
    )
    expect(merged.map((r) => `${r.server_name}:${r.full_path} ${r.size}`)).toEqual(expected)
  })
})
