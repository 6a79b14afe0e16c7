// Whether a remembered entry matches the quick launcher's search as the service would match it: the text and the
// match settings are read from the launcher's own request (wildcard on the full path, not case-sensitive), so a
// change of the launcher's request changes this rule too. The expression is the service's: "<and>", "<or>",
// "<not>" and "<left>"/"<right>" groups, forgiving of half-typed text; a term with "*" or "?" must match the whole
// text, any other term matches anywhere in it.
import type { LauncherSearchOptions } from '@/search/options/launcherSearchOptions'
import { buildLauncherRequest } from '@/search/options/requestBuilders'

export interface MatchTarget {
  name: string
  full_path: string
  folder: boolean
}

type Token = { op: 'and' | 'or' | 'not' | 'left' | 'right' } | { term: string }
type Test = (text: string) => boolean

const OPERATOR = /<(and|or|not|left|right)>/g

function tokenize(expression: string): Token[] {
  const tokens: Token[] = []
  let last = 0
  for (const found of expression.matchAll(OPERATOR)) {
    if (found.index > last) tokens.push({ term: expression.slice(last, found.index) })
    tokens.push({ op: found[1] as 'and' | 'or' | 'not' | 'left' | 'right' })
    last = found.index + found[0].length
  }
  if (last < expression.length) tokens.push({ term: expression.slice(last) })
  return tokens
}

function wildcardTest(term: string): Test {
  const pattern = term
    .replace(/[.+^${}()|[\]\\]/g, '\\$&')
    .replace(/\*/g, '.*')
    .replace(/\?/g, '.')
  const whole = new RegExp(`^${pattern}$`, 's')
  return (text) => whole.test(text)
}

function termTest(term: string): Test {
  return /[*?]/.test(term) ? wildcardTest(term) : (text) => text.includes(term)
}

const all =
  (tests: Test[]): Test =>
  (text) =>
    tests.every((test) => test(text))
const any =
  (tests: Test[]): Test =>
  (text) =>
    tests.some((test) => test(text))

/** The expression as one test; an expression without any term matches everything. */
function parseExpression(tokens: Token[]): Test {
  let at = 0
  const peek = () => tokens[at]
  const isOp = (op: string) => {
    const token = peek()
    return token !== undefined && 'op' in token && token.op === op
  }

  // or-list of and-lists; empty operands are skipped, text next to a group is and-ed with it.
  function orList(): Test | null {
    const alternatives: Test[] = []
    let operands: Test[] = []
    const closeAnd = () => {
      if (operands.length > 0) alternatives.push(all(operands))
      operands = []
    }
    while (at < tokens.length && !isOp('right')) {
      if (isOp('or')) {
        at++
        closeAnd()
      } else if (isOp('and')) {
        at++
      } else {
        const operand = unary()
        if (operand) operands.push(operand)
      }
    }
    closeAnd()
    return alternatives.length === 0 ? null : any(alternatives)
  }

  function unary(): Test | null {
    if (isOp('not')) {
      at++
      const operand = unary()
      return operand ? (text) => !operand(text) : null
    }
    if (isOp('left')) {
      at++
      const inner = orList()
      if (isOp('right')) at++
      return inner
    }
    const token = tokens[at++]
    return token !== undefined && 'term' in token ? termTest(token.term) : null
  }

  const groups: Test[] = []
  while (at < tokens.length) {
    const test = orList()
    if (test) groups.push(test)
    if (isOp('right')) at++ // a stray closing group is dropped
  }
  return groups.length === 0 ? () => true : all(groups)
}

/** The launcher's search as a test of one entry; the kind (folders, files) applies too. */
export function launcherMatcher(options: LauncherSearchOptions): (entry: MatchTarget) => boolean {
  const request = buildLauncherRequest(options, 0, 0)
  const fold = request.case_sensitive ? (text: string) => text : (text: string) => text.toLowerCase()
  const test = parseExpression(tokenize(fold(request.search_content)))
  const field = request.search_by === 'full_path' ? 'full_path' : 'name'
  return (entry) => {
    if (request.kind === 1 && !entry.folder) return false
    if (request.kind === 2 && entry.folder) return false
    return test(fold(entry[field]))
  }
}
