import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { RELAUNCH_DELAY_MS, runRelaunch, type RelaunchDeps } from './relaunch'

type Outcome = 'ok' | 'fails' | 'never'

function promiseOf(outcome: Outcome): Promise<unknown> {
  if (outcome === 'ok') return Promise.resolve(null)
  if (outcome === 'fails') return Promise.reject(new Error('refused'))
  return new Promise(() => {})
}

function harness(relaunch: Outcome, shell: Outcome, close: 'closes' | 'refuses' | 'throws') {
  const log: string[] = []
  const deps: RelaunchDeps = {
    requestRelaunch: vi.fn(() => {
      log.push('relaunch')
      return promiseOf(relaunch)
    }),
    exitForRelaunch: vi.fn(() => {
      log.push('exit_for_relaunch')
      return promiseOf(shell)
    }),
    closeWindow: vi.fn(() => {
      log.push('close')
      if (close === 'throws') throw new Error('no window')
      return close === 'closes'
    }),
    exitProcess: vi.fn(() => {
      log.push('exit')
    }),
    onRestartInitiated: vi.fn(() => {
      log.push('initiated')
    }),
  }
  return { deps, log }
}

describe('runRelaunch', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('asks the service first and the shell 150 ms later', async () => {
    const { deps, log } = harness('never', 'never', 'closes')
    void runRelaunch(deps)
    expect(log).toEqual(['relaunch'])
    await vi.advanceTimersByTimeAsync(RELAUNCH_DELAY_MS - 1)
    expect(log).toEqual(['relaunch'])
    await vi.advanceTimersByTimeAsync(1)
    expect(log).toEqual(['relaunch', 'exit_for_relaunch'])
  })

  it.each<[string, Outcome, Outcome, 'closes' | 'refuses' | 'throws', string[], boolean]>([
    ['the shell ends the client', 'ok', 'never', 'closes', ['relaunch', 'exit_for_relaunch', 'initiated'], true],
    [
      'the shell answers null before it ends',
      'ok',
      'ok',
      'closes',
      ['relaunch', 'exit_for_relaunch', 'initiated'],
      true,
    ],
    [
      'no shell: the window is closed',
      'ok',
      'fails',
      'closes',
      ['relaunch', 'exit_for_relaunch', 'initiated', 'close'],
      true,
    ],
    [
      'no shell, the window stays: the process ends',
      'ok',
      'fails',
      'refuses',
      ['relaunch', 'exit_for_relaunch', 'initiated', 'close', 'exit'],
      true,
    ],
    [
      'no shell, closing throws: the process ends',
      'ok',
      'fails',
      'throws',
      ['relaunch', 'exit_for_relaunch', 'initiated', 'close', 'exit'],
      true,
    ],
    [
      'a failed relaunch request is not announced',
      'fails',
      'never',
      'closes',
      ['relaunch', 'exit_for_relaunch'],
      false,
    ],
  ])('%s', async (_label, relaunch, shell, close, steps, result) => {
    const { deps, log } = harness(relaunch, shell, close)
    const done = runRelaunch(deps)
    await vi.advanceTimersByTimeAsync(RELAUNCH_DELAY_MS)
    await expect(done).resolves.toBe(result)
    await vi.advanceTimersByTimeAsync(0)
    // The fallbacks and the announcement run side by side: their order is not fixed.
    expect(log.slice(0, 2)).toEqual(steps.slice(0, 2))
    expect([...log].sort()).toEqual([...steps].sort())
  })

  it('the answer is awaited after the shell was asked, however early it came', async () => {
    const { deps, log } = harness('ok', 'never', 'closes')
    let settled = false
    void runRelaunch(deps).then(() => (settled = true))
    await vi.advanceTimersByTimeAsync(RELAUNCH_DELAY_MS - 1)
    expect(settled).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect(settled).toBe(true)
    expect(log).toEqual(['relaunch', 'exit_for_relaunch', 'initiated'])
  })

  it('a failing process end is silent', async () => {
    const { deps } = harness('ok', 'fails', 'refuses')
    deps.exitProcess = () => {
      throw new Error('cannot')
    }
    const done = runRelaunch(deps)
    await vi.advanceTimersByTimeAsync(RELAUNCH_DELAY_MS)
    await expect(done).resolves.toBe(true)
  })
})
