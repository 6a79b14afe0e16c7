// The relaunch sequence every restart path uses: ask the service to restart (kept alive, not awaited yet), let
// it start for 150 ms, then have the shell end the client so that it is started again; the window is closed,
// or the process ended, when the shell cannot do it.

export const RELAUNCH_DELAY_MS = 150

export interface RelaunchDeps {
  /** GET "relaunch", kept alive. */
  requestRelaunch: () => Promise<unknown>
  /** The shell's command `exit_for_relaunch`; rejects when the channel is missing or the command fails. */
  exitForRelaunch: () => Promise<unknown>
  /** Closes the main window; throws, or returns false, when it cannot. */
  closeWindow: () => boolean
  /** Ends the process with status 0 where the page can; silent otherwise. */
  exitProcess: () => void
  /** Shown when the relaunch request is answered while the interface still runs. */
  onRestartInitiated: () => void
  sleep?: (ms: number) => Promise<void>
}

function quietly(step: () => boolean | void): boolean {
  try {
    return step() !== false
  } catch {
    return false
  }
}

/**
 * Runs the sequence; resolves once the relaunch request has settled (true when it was answered with success),
 * which is when a password change logs out. Nothing here reports a failure.
 */
export async function runRelaunch(deps: RelaunchDeps): Promise<boolean> {
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)))
  const answered = deps.requestRelaunch().then(
    () => true,
    () => false,
  )
  await sleep(RELAUNCH_DELAY_MS)
  // The shell ends the process and may never reply: the sequence goes on without waiting for it.
  void deps.exitForRelaunch().catch(() => {
    if (!quietly(deps.closeWindow)) quietly(deps.exitProcess)
  })
  const ok = await answered
  if (ok) deps.onRestartInitiated()
  return ok
}
