// Numbered loads: each load of the preview gets the next number and its own abort signal; starting a
// new one (or closing) aborts the one before, and only the newest may write its result.

export interface Load {
  readonly number: number
  readonly signal: AbortSignal
  /** True while no later load has started and the sequence has not been stopped. */
  isCurrent(): boolean
}

export class LoadSequence {
  private count = 0
  private controller: AbortController | null = null

  /** Starts load number n + 1 and aborts load n. */
  begin(): Load {
    this.controller?.abort()
    const controller = new AbortController()
    this.controller = controller
    const number = ++this.count
    return {
      number,
      signal: controller.signal,
      isCurrent: () => this.count === number && !controller.signal.aborted,
    }
  }

  /** Aborts the current load; no load is current afterwards. */
  stop(): void {
    this.controller?.abort()
    this.controller = null
    this.count++
  }

  get current(): number {
    return this.count
  }
}
