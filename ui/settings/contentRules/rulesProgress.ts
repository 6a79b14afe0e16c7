// The state of a content-rules update as the progress dialog shows it, and the arithmetic of following it:
// which progress records count, the percentage, the poll back-off and the elapsed-time text.
import type { RulesProgressReply } from '@/service/types'

export interface RulesProgress {
  isRunning: boolean
  isError: boolean
  showModal: boolean
  /** 0 to 100. */
  percentage: number
  currentFileCount: number
  totalFileCount: number
  message: string
  /** Seconds since 1970 at which the service's run started. */
  startTime: number
  /** Seconds since 1970 at which the client sent the update. */
  requestStartTime: number
  consecutiveErrors: number
}

export function idleProgress(): RulesProgress {
  return {
    isRunning: false,
    isError: false,
    showModal: false,
    percentage: 0,
    currentFileCount: 0,
    totalFileCount: 0,
    message: '',
    startTime: 0,
    requestStartTime: 0,
    consecutiveErrors: 0,
  }
}

export const POLL_INTERVAL_MS = 1000
/** Failed polls in a row that end the following of an update. */
export const MAX_POLL_ERRORS = 5
const MAX_BACK_OFF_MS = 10000
/**
 * The time limit of one poll. Without it a service that accepts the connection and never answers would leave
 * every poll pending: no poll would fail, and the dialog would show a running update for ever.
 */
export const POLL_TIME_LIMIT_MS = 5000
/**
 * Progress records of an earlier run in a row that end the following of an update. The service may take a few
 * polls to start the run; a service that never does (or whose clock is far behind) would otherwise keep the
 * dialog running, with no way to close it, for as long as the page is open.
 */
export const MAX_IGNORED_POLLS = 60
/** The difference between the client's and the service's clocks that a progress record may show. */
const CLOCK_SLACK_S = 2

/** The delay of the extra poll after the n-th failed poll in a row. */
export function backOffDelay(consecutiveErrors: number): number {
  return Math.min(POLL_INTERVAL_MS * 2 ** (consecutiveErrors - 1), MAX_BACK_OFF_MS)
}

/**
 * Applies a progress record to the state; a record of a run that started before the update was sent is
 * ignored. Gives whether the record was taken.
 */
export function applyProgressReply(progress: RulesProgress, reply: RulesProgressReply): boolean {
  if (progress.requestStartTime !== 0 && reply.start_time < progress.requestStartTime - CLOCK_SLACK_S) return false
  progress.isRunning = reply.is_running
  progress.startTime = reply.start_time
  if (reply.total_file_count > 0) progress.totalFileCount = reply.total_file_count
  const total = progress.totalFileCount
  progress.currentFileCount = total > 0 ? Math.min(reply.current_file_count, total) : reply.current_file_count
  if (reply.message !== '') progress.message = reply.message
  if (!progress.isRunning) progress.percentage = 100
  else progress.percentage = total > 0 ? Math.min(100, Math.floor((progress.currentFileCount / total) * 100)) : 0
  return true
}

/** Whole seconds as ‘45s’, or from one minute on as ‘2m 5s’. */
export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds))
  return whole >= 60 ? `${Math.floor(whole / 60)}m ${whole % 60}s` : `${whole}s`
}
