import { describe, expect, it } from 'vitest'
import type { ColourSlice } from '../colouredLines'
import { createHighlighterHere } from './highlighter'

/** WCAG contrast of two "#rrggbb" colours. */
function contrast(a: string, b: string): number {
  const luminance = (hex: string) => {
    const [r, g, bl] = [1, 3, 5].map((i) => {
      const c = parseInt(hex.slice(i, i + 2), 16) / 255
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
    })
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl
  }
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x)
  return (hi + 0.05) / (lo + 0.05)
}

// Samples that reach the light theme's token colours, its orange among them (list markers, plain variables).
const SAMPLES: Array<[string, string]> = [
  ['markdown', '# Title\n\n- item\n1. second\n\n> quote with `code` and [a link](x)\n'],
  ['javascript', 'const answer = `x${value}` // note\nfunction f(a, b) { return a + b }\n'],
  ['python', 'def f(x):\n    return [x, "s", 1.5, None]\n'],
  ['bash', 'echo "$HOME" ${PATH} $1\n'],
]

describe('the light code colours', () => {
  it('every colour the light theme gives reaches 4.5:1 on the white code background', async () => {
    const highlighter = await createHighlighterHere()
    const colours = new Set<string>()
    for (const [language, text] of SAMPLES) {
      expect(await highlighter.ensureLanguage(language)).toBe(true)
      const slices: ColourSlice[] = []
      await highlighter.colour(
        text,
        language,
        false,
        (slice) => slices.push(slice),
        () => false,
      )
      for (const style of slices.flatMap((slice) => slice.styles)) {
        for (const [, colour] of style.matchAll(/(?:^|;)\s*color:\s*(#[0-9a-f]{6})/gi))
          colours.add(colour.toLowerCase())
      }
    }
    expect(colours.size).toBeGreaterThan(4)
    const faint = [...colours].filter((colour) => contrast(colour, '#ffffff') < 4.5)
    expect(faint).toEqual([])
  }, 30000)
})
