// The typed operators in the service's query syntax, and the unit sizes are sent in.

export const BYTES_PER_MEGABYTE = 1024 * 1024

/**
 * White space and "&" become "<and>", "|" "<or>", "!" "<not>", "(" "<left>", ")" "<right>".
 * Leading and trailing white space is cut first; an empty text stays empty.
 */
export function rewriteExpression(text: string): string {
  if (text === '') return text
  return text
    .trim()
    .replace(/\s+|&/g, '<and>')
    .replace(/\|/g, '<or>')
    .replace(/!/g, '<not>')
    .replace(/\(/g, '<left>')
    .replace(/\)/g, '<right>')
}

export interface ExpressionSettings {
  /** Send the texts exactly as typed, in the service's own syntax. */
  advancedExpression?: boolean
}

/** A search text or path as it is sent: rewritten unless advanced expression is on. */
export function expression(text: string, settings: ExpressionSettings): string {
  return settings.advancedExpression ? text : rewriteExpression(text)
}
