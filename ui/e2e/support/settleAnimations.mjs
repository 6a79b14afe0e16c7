/**
 * A function for a page's evaluate (Playwright's, or the window tests' WebDriver page): resolves once no finite
 * animation or transition runs, so that a check does not measure a popup half-way through fading in or out.
 * Endless ones (spinners) are left alone. It runs in the page, so it uses nothing from this module's scope.
 */
export async function settleAnimations() {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()))
  for (let round = 0; round < 10; round++) {
    await frame()
    await frame()
    const running = document
      .getAnimations()
      .filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().endTime !== Infinity)
    if (running.length === 0) return
    await Promise.all(running.map((a) => a.finished.catch(() => undefined)))
  }
}
