// The Score column's text.

/** A score with exactly two decimals; empty for a row without a score or with a score of 0. */
export function formatScore(score: unknown): string {
  return typeof score === 'number' && Number.isFinite(score) && score !== 0 ? score.toFixed(2) : ''
}
