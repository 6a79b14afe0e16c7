import { describe, expect, test } from 'vitest'
import { fieldHitPattern, queryTerms, searchHitPattern, snippetMarks, type SearchHitSource } from './hitPatterns'
import { findHits } from './hitSearch'

/** The texts of the hits a search's pattern gives in `text`. */
function hitTexts(source: SearchHitSource, text: string): string[] {
  const pattern = searchHitPattern(source)
  if (!pattern?.source) return []
  const found: string[] = []
  findHits(text, pattern.source, ({ starts, ends }) => {
    starts.forEach((start, i) => found.push(text.slice(start, ends[i])))
  })
  return found
}

const TEXT =
  'The Quarterly report: quarterly figures, a quarter later. Reporting on reports, ' +
  'report-2024.txt and re port. Nothing (unreported) here; café CAFÉ. x*y? a+b\nquart\nerly'

describe('each mode and query to the hits it gives', () => {
  const cases: [string, SearchHitSource, string[]][] = [
    ['regular: whole words, case aside', { query: 'report', mode: 'regular' }, ['report', 'report']],
    [
      'regular: every term of an and',
      { query: 'quarterly<and>report', mode: 'regular' },
      ['Quarterly', 'report', 'quarterly', 'report'],
    ],
    ['regular: letters beyond ASCII are word letters', { query: 'café', mode: 'regular' }, ['café', 'CAFÉ']],
    ['fuzzy: its words exactly', { query: 'quarter', mode: 'fuzzy' }, ['quarter']],
    [
      'prefix: the words that start with it, whole',
      { query: 'report', mode: 'prefix' },
      ['report', 'Reporting', 'reports', 'report'],
    ],
    [
      'wildcard: a star is the shortest run within a line',
      { query: 're*ing', mode: 'wildcard' },
      ['report: quarterly figures, a quarter later. Reporting', 'reports, report-2024.txt and re port. Nothing'],
    ],
    ['wildcard: a question mark is one character', { query: 're?port', mode: 'wildcard' }, ['re port']],
    ['wildcard: outer stars change nothing', { query: '*café*', mode: 'wildcard' }, ['café', 'CAFÉ']],
    ['wildcard: no text at all finds nothing', { query: '*?*', mode: 'wildcard' }, []],
    ['wildcard: a star may stand for nothing', { query: 'quart*erly', mode: 'wildcard' }, ['Quarterly', 'quarterly']],
    ['wildcard: a question mark never takes a line break', { query: 'quart?erly', mode: 'wildcard' }, []],
    ['regex: as written, case aside', { query: 'REP[a-z]+s', mode: 'regex' }, ['reports']],
    ['regex: ^ and $ at line ends', { query: '^erly$', mode: 'regex' }, ['erly']],
    ['regex: the characters of a text are not operators', { query: 'x\\*y\\?', mode: 'regex' }, ['x*y?']],
    ['special characters of a word are text', { query: 'a+b', mode: 'regular' }, ['a+b']],
    ['or: either term', { query: 'café<or>Nothing', mode: 'regular' }, ['Nothing', 'café', 'CAFÉ']],
    ['not: a negated term is no hit', { query: 'report<and><not>quarterly', mode: 'regular' }, ['report', 'report']],
    [
      'not: a negated group is no hit, a group otherwise is',
      { query: '<not><left>report<or>quarterly<right><and><left>café<right>', mode: 'regular' },
      ['café', 'CAFÉ'],
    ],
    [
      'empty operands and stray tokens are skipped',
      { query: '<and><and>café<right><or>', mode: 'regular' },
      ['café', 'CAFÉ'],
    ],
    ['only operators: nothing', { query: '<and><or><left><right>', mode: 'regular' }, []],
  ]
  test.each(cases)('%s', (_, source, expected) => {
    expect(hitTexts(source, TEXT)).toEqual(expected)
  })
})

/** Every occurrence of "report" in TEXT, inside words too: a snippet's mark is found as a plain string. */
const ALL_REPORTS = ['report', 'Report', 'report', 'report', 'report']

describe('snippets', () => {
  test.each([
    ['marked strings come before the query', '…the <b>Quarterly</b> report…', ['Quarterly', 'quarterly']],
    ['each marked string is found', '<b>café</b> and <b>report</b>', [...ALL_REPORTS, 'café', 'CAFÉ']],
    ['references in marks are text', 'a <b>x*y?</b> and <b>&lt;no&gt; &#x61;+b</b>', ['x*y?']],
    ['inline markup inside a mark is no text of it', '<b>re<i>port</i></b>', ALL_REPORTS],
  ])('%s', (_, snippet, expected) => {
    expect(hitTexts({ query: 'ignored', mode: 'regex', snippet }, TEXT)).toEqual(expected)
  })

  test('a snippet without marks leaves the query to decide', () => {
    expect(hitTexts({ query: 'café', mode: 'regular', snippet: 'no marks in here' }, TEXT)).toEqual(['café', 'CAFÉ'])
  })

  test('markup of a hostile snippet is read as text, never run', () => {
    expect(snippetMarks('<b><img src=x onerror=alert(1)>evil</b><script>x</script><b>ok</b>')).toEqual(['evil', 'ok'])
  })

  test('the same string marked twice is found once, longest first', () => {
    expect(snippetMarks('<b>Report</b> <b>report</b> <b>quarterly report</b>')).toEqual(['quarterly report', 'Report'])
  })
})

describe('bad regular expressions', () => {
  test.each([
    ['an unclosed class', '[abc', []],
    ['a syntax of another engine', '\\Qfoo\\E', []],
    ['inline flags', '(?i)report', []],
  ])('%s marks nothing and is named', (_, query) => {
    expect(searchHitPattern({ query, mode: 'regex' })).toEqual({ source: '', unreadable: [query], linear: false })
  })

  test('the terms the browser reads still mark', () => {
    const pattern = searchHitPattern({ query: 'café<or>[abc', mode: 'regex' })
    expect(pattern?.unreadable).toEqual(['[abc'])
    expect(hitTexts({ query: 'café<or>[abc', mode: 'regex' }, TEXT)).toEqual(['café', 'CAFÉ'])
  })
})

test.each([
  ['regular', true],
  ['prefix', true],
  ['fuzzy', true],
  ['wildcard', false],
  ['regex', false],
] as const)('a %s query is linear: %s (a snippet and the field always are)', (mode, linear) => {
  expect(searchHitPattern({ query: 'a*b', mode })?.linear).toBe(linear)
  expect(searchHitPattern({ query: 'a*b', mode, snippet: '<b>x</b>' })?.linear).toBe(true)
  expect(fieldHitPattern('(a+)+$')?.linear).toBe(true)
})

test('the query terms, operators split and negations left out', () => {
  expect(queryTerms('a<and>b c<or><not>d<and><left>e<or><not><left>f<right><right>g')).toEqual(['a', 'b c', 'e', 'g'])
})

test('the find field finds its text plainly, case aside', () => {
  const pattern = fieldHitPattern('A+B (x)')!
  const found: number[] = []
  findHits('a+b (X) and a+b (x)', pattern.source, ({ starts }) => found.push(...starts))
  expect(found).toEqual([0, 12])
  expect(fieldHitPattern('')).toBeNull()
})
