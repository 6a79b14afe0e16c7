import { describe, expect, it } from 'vitest'
import { revealBidiControls } from './bidiControls'

describe('direction controls in names', () => {
  it.each([
    ['invoice\u202Efdp.exe', 'invoice⟨RLO⟩fdp.exe'],
    ['\u202A\u202B\u202C\u202D', '⟨LRE⟩⟨RLE⟩⟨PDF⟩⟨LRO⟩'],
    ['a\u2066b\u2067c\u2068d\u2069', 'a⟨LRI⟩b⟨RLI⟩c⟨FSI⟩d⟨PDI⟩'],
    ['\u200Ex\u200F', '⟨LRM⟩x⟨RLM⟩'],
    // Text of right-to-left scripts and the zero-width joiners stay as they are.
    ['مستند.txt', 'مستند.txt'],
    ['a\u200Db\u200Cc', 'a\u200Db\u200Cc'],
    ['', ''],
  ])('%j is shown as %j', (name, shown) => {
    expect(revealBidiControls(name)).toBe(shown)
  })

  it('gives the same answer when called again (no regular-expression state carried over)', () => {
    expect([revealBidiControls('a\u202Eb'), revealBidiControls('a\u202Eb'), revealBidiControls('c')]).toEqual([
      'a⟨RLO⟩b',
      'a⟨RLO⟩b',
      'c',
    ])
  })
})
