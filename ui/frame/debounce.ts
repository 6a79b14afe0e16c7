// A call made a moment after the last request for it: each request puts the pending call off again, with the
// newest arguments. `cancel` drops a pending call (a view that closes drops what it had not written yet).

export interface Debounced<A extends unknown[]> {
  (...args: A): void
  cancel(): void
}

export function debounce<A extends unknown[]>(run: (...args: A) => void, delayMs: number): Debounced<A> {
  let waiting: ReturnType<typeof setTimeout> | undefined
  const cancel = () => {
    clearTimeout(waiting)
    waiting = undefined
  }
  const debounced = (...args: A) => {
    cancel()
    waiting = setTimeout(() => {
      waiting = undefined
      run(...args)
    }, delayMs)
  }
  return Object.assign(debounced, { cancel })
}
