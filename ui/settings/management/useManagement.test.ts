import { describe, expect, it, vi } from 'vitest'
import { RequestFailure } from '@/service/apiClient'
import { useManagement } from './useManagement'

function management(
  api: { changePassword?: () => Promise<void>; contentStatus?: () => Promise<number> },
  restart = true,
) {
  const log: string[] = []
  let answerRelaunch: () => void = () => {}
  const m = useManagement({
    api: {
      changePassword: vi.fn(api.changePassword ?? (async () => {})),
      contentStatus: vi.fn(api.contentStatus ?? (async () => 0)),
    },
    t: (key) => key,
    notify: (kind, text) => log.push(`${kind}: ${text}`),
    askRestart: async (text) => {
      log.push(`ask: ${text}`)
      return restart
    },
    relaunch: () => {
      log.push('relaunch')
      return new Promise<void>((resolve) => (answerRelaunch = resolve))
    },
    logout: () => log.push('logout'),
  })
  return { m, log, answerRelaunch: () => answerRelaunch() }
}

describe('changing the password', () => {
  it('sends both fields as typed; a confirmed restart logs out once the relaunch request is answered', async () => {
    const changePassword = vi.fn(async () => {})
    const { m, log, answerRelaunch } = management({ changePassword })
    m.passwordForm.oldPassword = ' old '
    m.passwordForm.newPassword = 'new'
    const done = m.changePassword()
    await vi.waitFor(() => expect(log).toContain('relaunch'))
    expect(changePassword).toHaveBeenCalledWith(' old ', 'new')
    expect(log).not.toContain('logout')
    answerRelaunch()
    await done
    expect(log).toEqual([
      'success: search.passwordChangedSuccess',
      'ask: search.passwordChangedRestart',
      'relaunch',
      'logout',
    ])
  })

  it('a declined restart keeps the session and the typed passwords', async () => {
    const { m, log } = management({}, false)
    m.passwordForm.oldPassword = 'old'
    m.passwordForm.newPassword = 'new'
    await m.changePassword()
    expect(log).toEqual(['success: search.passwordChangedSuccess', 'ask: search.passwordChangedRestart'])
    expect(m.passwordForm).toEqual({ oldPassword: 'old', newPassword: 'new' })
  })

  it.each([
    ['a refusal', new RequestFailure('status', 'HTTP 403', { status: 403 }), ['error: search.passwordChangeFailed']],
    [
      'a refusal the service explains',
      new RequestFailure('status', 'HTTP 400', { status: 400, serviceMessage: 'too long' }),
      ['error: search.passwordChangeFailed: too long'],
    ],
    ['a cancelled request', new RequestFailure('cancelled', 'aborted'), []],
  ])('%s is shown and asks nothing', async (_label, failure, shown) => {
    const { m, log } = management({ changePassword: () => Promise.reject(failure) })
    await m.changePassword()
    expect(log).toEqual(shown)
    expect(m.busy.value).toBe(false)
  })
})

describe('Restart and Searchable Files', () => {
  it.each([
    [true, ['ask: search.restartServerConfirm', 'relaunch']],
    [false, ['ask: search.restartServerConfirm']],
  ])('Restart confirmed: %s', async (confirmed, steps) => {
    const { m, log, answerRelaunch } = management({}, confirmed)
    const done = m.restart()
    await vi.waitFor(() => expect(log.length).toBe(steps.length))
    answerRelaunch()
    await done
    expect(log).toEqual(steps)
  })

  it.each([
    ['a count', async () => 1234, ['info: settings.searchableFiles: 1234']],
    [
      'a refusal',
      () => Promise.reject(new RequestFailure('status', 'HTTP 500', { status: 500 })),
      ['error: settingsPage.fetchSearchableFilesFailed'],
    ],
    ['no service', () => Promise.reject(new RequestFailure('network', 'Failed to fetch')), ['error: Failed to fetch']],
  ])('%s', async (_label, contentStatus, shown) => {
    const { m, log } = management({ contentStatus })
    await m.showSearchableFiles()
    expect(log).toEqual(shown)
  })
})
