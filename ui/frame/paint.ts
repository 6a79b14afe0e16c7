// Waiting for the page's next paint, for work that should not hold up what is about to be shown.

/** Resolves once the page has painted its next frame (at once where nothing paints, as in tests). */
export function afterNextPaint(): Promise<void> {
  if (typeof requestAnimationFrame !== 'function') return Promise.resolve()
  // The frame is drawn after the animation-frame callbacks; a timer set there runs after that paint.
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
}
