// Writes of the whole board, one at a time. While a write is in flight, later boards wait and only the newest
// of them is sent when it ends, so an older board can never reach the service after a newer one.
import type { WireLauncherGroup } from '@/service/types'

export interface BoardWriter {
  /**
   * Queues the board. Resolves true once this board, or a newer one queued after it, was written; false
   * when that write failed.
   */
  write(groups: WireLauncherGroup[]): Promise<boolean>
  /** Whether a write is in flight. */
  readonly busy: boolean
}

export interface BoardWriterOptions {
  send: (groups: WireLauncherGroup[]) => Promise<void>
  /** Told once for every failed write. */
  onFailure?: (error: unknown) => void
}

interface Waiting {
  groups: WireLauncherGroup[]
  settle: Array<(ok: boolean) => void>
}

export function createBoardWriter(options: BoardWriterOptions): BoardWriter {
  let inFlight = false
  let waiting: Waiting | null = null

  async function drain(): Promise<void> {
    while (waiting) {
      const next = waiting
      waiting = null
      inFlight = true
      let ok = true
      try {
        await options.send(next.groups)
      } catch (error) {
        ok = false
        options.onFailure?.(error)
      }
      for (const settle of next.settle) settle(ok)
    }
    inFlight = false
  }

  return {
    write(groups) {
      return new Promise<boolean>((resolve) => {
        if (waiting) {
          waiting.groups = groups
          waiting.settle.push(resolve)
        } else {
          waiting = { groups, settle: [resolve] }
        }
        if (!inFlight) void drain()
      })
    },
    get busy() {
      return inFlight
    },
  }
}
