import { shallowRef, type Ref } from 'vue'
import { wasAborted } from '@/service/apiClient'

/** An explicit window of result positions, both ends inclusive and counted from 0. */
export interface SearchWindow {
  start: number
  end: number
}

/** One search run of a view; it must settle when the run is over and honour the signal. */
export type SearchRunFunction = (signal: AbortSignal, window?: SearchWindow) => Promise<void>

export interface SearchSchedulerOptions {
  /** The view's own pending flag, so its run can see whether a newer run waits. */
  pendingSearchRef?: Ref<boolean>
  /** Where failures of a run are written; the diagnostic console by default. */
  logError?: (...args: unknown[]) => void
}

/**
 * Lets at most one search of a view be under way. Triggers that arrive meanwhile collapse into
 * one pending run carrying the newest arguments, started right after the running one ends.
 */
export class SearchScheduler {
  readonly isSearching: Ref<boolean> = shallowRef(false)
  readonly pendingSearch: Ref<boolean>

  private readonly run: SearchRunFunction
  private readonly logError: (...args: unknown[]) => void
  private pendingWindow: SearchWindow | undefined
  private controller: AbortController | null = null
  /** Identifies the current run, so a run that ends after a cancel cannot clear a newer one. */
  private currentRun = 0

  constructor(run: SearchRunFunction, options: SearchSchedulerOptions = {}) {
    this.run = run
    this.pendingSearch = options.pendingSearchRef ?? shallowRef(false)
    this.logError = options.logError ?? ((...args) => console.error(...args))
  }

  triggerSearch(window?: SearchWindow): void {
    if (this.isSearching.value) {
      this.pendingSearch.value = true
      this.pendingWindow = window
      return
    }
    this.start(window)
  }

  cancelSearch(): void {
    this.currentRun++
    this.controller?.abort()
    this.controller = null
    this.pendingSearch.value = false
    this.pendingWindow = undefined
    this.isSearching.value = false
  }

  private start(window: SearchWindow | undefined): void {
    const runId = ++this.currentRun
    const controller = new AbortController()
    this.isSearching.value = true
    this.pendingSearch.value = false
    this.controller = controller
    let outcome: Promise<void>
    try {
      outcome = Promise.resolve(this.run(controller.signal, window))
    } catch (error) {
      outcome = Promise.reject(error)
    }
    outcome
      .catch((error: unknown) => {
        if (!wasAborted(error, controller.signal)) this.logError('Search error:', error)
      })
      .finally(() => this.finish(runId))
  }

  private finish(runId: number): void {
    if (runId !== this.currentRun) return
    this.isSearching.value = false
    this.controller = null
    if (!this.pendingSearch.value) return
    const window = this.pendingWindow
    this.pendingWindow = undefined
    // Started before any later event, but after the current one has been handled.
    queueMicrotask(() => {
      if (runId !== this.currentRun || this.isSearching.value || !this.pendingSearch.value) return
      this.start(window)
    })
  }
}
