// What the preview marks as hits: one regular expression, worked out from what made the file a hit of a search
// (the strings marked in its snippet, else its query read by the search's mode), or from the text typed into the
// find field. Only text is read here: a snippet's markup is taken apart as a string, never parsed into nodes.

/** The content search's modes, as the view's option record names them. */
export type HitMode = 'regular' | 'prefix' | 'wildcard' | 'regex' | 'fuzzy'

/** What a content hit's preview knows of the search that found it. */
export interface SearchHitSource {
  /** The query as it was sent, in the query syntax (operator tokens included). */
  query: string
  mode: HitMode
  /** The row's snippet, as the service marked it up. */
  snippet?: string
}

/** The expression that finds every hit, in the flags `HIT_FLAGS`; null when nothing is to be found. */
export interface HitPattern {
  source: string
  /** Terms of a regex query that the browser cannot read (they mark nothing). */
  unreadable: string[]
  /**
   * Whether the pattern is literal text and words only, which the engine matches in time proportional to the
   * text (no regular expression or wildcard of the user's, which may backtrack for ever).
   */
  linear: boolean
}

/** Every hit pattern is global, case-insensitive and reads Unicode; `^` and `$` match at line ends. */
export const HIT_FLAGS = 'gimu'

const OPERATOR = /<(and|or|not|left|right)>/g
const SNIPPET_MARK = /<(b|strong|em|mark)(?:\s[^>]*)?>([\s\S]*?)<\/\1\s*>/gi
const TAG = /<[^>]*>/g
const WORD_CHAR = '[\\p{L}\\p{N}_]'
const WORD_START = `(?<!${WORD_CHAR})`
const WORD_END = `(?!${WORD_CHAR})`

/** `text` as an expression that matches it literally (in Unicode mode, which refuses needless escapes). */
export function escapePattern(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')
}

const NAMED_ENTITIES: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' }

/** The text of an HTML-escaped string: character references resolved, tags dropped. */
export function textOfMarkup(markup: string): string {
  return markup.replace(TAG, '').replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (whole, name: string) => {
    if (name[0] === '#') {
      const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10)
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole
    }
    return NAMED_ENTITIES[name.toLowerCase()] ?? whole
  })
}

/** The strings a snippet marks as matches, each once (case aside), longest first. */
export function snippetMarks(snippet: string): string[] {
  const seen = new Map<string, string>()
  for (const match of snippet.matchAll(SNIPPET_MARK)) {
    const text = textOfMarkup(match[2]).trim()
    if (text && !seen.has(text.toLowerCase())) seen.set(text.toLowerCase(), text)
  }
  return [...seen.values()].sort((a, b) => b.length - a.length)
}

/**
 * The terms of a query in the query syntax that are text to find: operator tokens split it, and terms under
 * "<not>" (a term, or a group) are left out, since a file holds them only if it is not a hit for them.
 */
export function queryTerms(query: string): string[] {
  const terms: string[] = []
  let negateNext = false
  /** For each open group, whether it is negated (or inside a negated one). */
  const groups: boolean[] = []
  const negated = () => groups.at(-1) === true
  let at = 0
  const take = (end: number) => {
    const term = query.slice(at, end).trim()
    if (term) {
      if (!negateNext && !negated()) terms.push(term)
      negateNext = false
    }
  }
  for (const token of query.matchAll(OPERATOR)) {
    take(token.index)
    at = token.index + token[0].length
    switch (token[1]) {
      case 'not':
        negateNext = !negateNext
        break
      case 'left':
        groups.push(negateNext || negated())
        negateNext = false
        break
      case 'right':
        groups.pop()
        break
      default:
        break
    }
  }
  take(query.length)
  return terms
}

const words = (term: string) => term.split(/\s+/).filter(Boolean)

/** The expression of one term in one mode; throws a SyntaxError for a regex the browser cannot read. */
function termSource(term: string, mode: HitMode): string[] {
  switch (mode) {
    case 'regular':
    case 'fuzzy':
      return words(term).map((word) => `${WORD_START}${escapePattern(word)}${WORD_END}`)
    case 'prefix':
      return words(term).map((word) => `${WORD_START}${escapePattern(word)}${WORD_CHAR}*`)
    case 'wildcard': {
      // Leading and trailing stars change nothing about where a term is found; within it, a star stays in its line.
      const inner = term.replace(/^\*+|\*+$/g, '')
      if (!inner.replace(/[*?]/g, '')) return []
      return [[...inner].map((c) => (c === '*' ? '[^\\n]*?' : c === '?' ? '[^\\n]' : escapePattern(c))).join('')]
    }
    case 'regex':
      new RegExp(term, HIT_FLAGS)
      return [term]
  }
}

/** One expression of alternatives, longest literal first so that a longer hit wins over its own start. */
function joined(sources: string[], unreadable: string[], linear: boolean): HitPattern | null {
  const unique = [...new Set(sources)]
  if (unique.length === 0) return unreadable.length ? { source: '', unreadable, linear } : null
  return { source: unique.map((s) => `(?:${s})`).join('|'), unreadable, linear }
}

/** The hits of a content search's preview: the snippet's marked strings, else the query by its mode. */
export function searchHitPattern(hit: SearchHitSource): HitPattern | null {
  const marked = hit.snippet ? snippetMarks(hit.snippet) : []
  if (marked.length) return joined(marked.map(escapePattern), [], true)
  const sources: string[] = []
  const unreadable: string[] = []
  for (const term of queryTerms(hit.query)) {
    try {
      sources.push(...termSource(term, hit.mode))
    } catch {
      unreadable.push(term)
    }
  }
  // Longer literal alternatives first; a regex's order is its own.
  if (hit.mode !== 'regex') sources.sort((a, b) => b.length - a.length)
  return joined(sources, unreadable, hit.mode !== 'regex' && hit.mode !== 'wildcard')
}

/** The hits of the find field: its text, plainly, case aside. */
export function fieldHitPattern(text: string): HitPattern | null {
  return text ? { source: escapePattern(text), unreadable: [], linear: true } : null
}
