import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ApiClient, RequestFailure } from '@/service/apiClient'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import { defaultFileSearchOptions, type FileSearchOptions } from '@/search/options/fileSearchOptions'
import type { RulesProgressReply, SearchRequest } from '@/service/types'
import { loadIntoView, readFromView, type EmbeddedFileSearch } from '@/search/fileSearch/embeddedSearch'
import { embeddedFieldsOfRule, newRule, RULE_IN_VIEW, ruleFromEmbeddedView } from './contentRules'
import { applyProgressReply, backOffDelay, formatElapsed, idleProgress } from './rulesProgress'
import { useContentRules } from './useContentRules'

const t = (key: string) => `<${key}>`
const reply = (over: Partial<RulesProgressReply> = {}): RulesProgressReply => ({
  is_running: true,
  start_time: 1000,
  total_file_count: 0,
  current_file_count: 0,
  message: '',
  ...over,
})

describe('applying a progress record', () => {
  it.each([
    ['3 s before the update was sent: ignored', { start_time: 997 }, false, 0],
    ['1 s before: accepted', { start_time: 999 }, true, 0],
    ['no total while running: 0 %', { current_file_count: 40 }, true, 0],
    ['250 of 1000', { total_file_count: 1000, current_file_count: 250 }, true, 25],
    ['999 of 1000', { total_file_count: 1000, current_file_count: 999 }, true, 99],
    ['more than the total', { total_file_count: 10, current_file_count: 11 }, true, 100],
    ['not running, no total', { is_running: false }, true, 100],
    ['not running, 1 of 4', { is_running: false, total_file_count: 4, current_file_count: 1 }, true, 100],
  ])('%s', (_case, over, accepted, percentage) => {
    const progress = { ...idleProgress(), requestStartTime: 1000, isRunning: true }
    expect(applyProgressReply(progress, reply(over))).toBe(accepted)
    expect(progress.percentage).toBe(percentage)
  })

  it('keeps the earlier total and message when a record has none, and caps the count', () => {
    const progress = { ...idleProgress(), requestStartTime: 0 }
    applyProgressReply(progress, reply({ total_file_count: 8, current_file_count: 2, message: 'reading' }))
    applyProgressReply(progress, reply({ total_file_count: 0, current_file_count: 30, message: '' }))
    expect(progress).toMatchObject({ totalFileCount: 8, currentFileCount: 8, message: 'reading', percentage: 100 })
  })

  it.each([
    [1, 1000],
    [2, 2000],
    [4, 8000],
    [5, 10000],
  ])('back-off after %i failed polls: %i ms', (errors, delay) => {
    expect(backOffDelay(errors)).toBe(delay)
  })

  it.each([
    [0, '0s'],
    [45.9, '45s'],
    [59, '59s'],
    [60, '1m 0s'],
    [125, '2m 5s'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text)
  })
})

describe('a rule in the embedded view', () => {
  it('opening a rule clears the conditions it lacks and takes the ones it has', () => {
    const fields = embeddedFieldsOfRule({
      search_content: 'a<and>b',
      kind: 2,
      ext: ['txt', 'md'],
      size_left: 0,
      size_right: 2097152,
      modified_left: 0,
    })
    expect(fields).toMatchObject({
      search_content: 'a<and>b',
      kind: 2,
      extCategory: 'custom',
      customExts: 'txt,md',
      size_left: null,
      size_right: 2,
      modified_left: null,
      modified_right: null,
      wildcard_options: [],
      sort_asc: true,
    })
  })

  it.each([
    ['query-syntax tokens', { ...newRule(), search_content: 'report<and><left>a<or>b<right>', kind: 0 }],
    [
      'a path and wildcard options',
      {
        ...newRule(),
        path: '/docs',
        path_mode: 'regex',
        wildcard_param: {
          match_prefix: true,
          match_suffix: false,
          match_whole_word: false,
          match_diacritics: false,
          ignore_punctuation: false,
          ignore_whitespace: false,
        },
      },
    ],
    ['the new rule', newRule()],
  ])('a rule with %s comes back unchanged through the view in advanced expression', (_case, rule: SearchRequest) => {
    const options: FileSearchOptions = {
      ...defaultFileSearchOptions(),
      modified_left: new Date(),
      ...embeddedFieldsOfRule(rule),
    }
    const saved = ruleFromEmbeddedView(options, true)
    const expected = { ...rule }
    if (expected.path === '') {
      delete expected.path
      delete expected.path_mode
    }
    if (expected.kind === 2) expected.ext = []
    expect(saved).toEqual(expected)
  })
})

/** A stand-in for the client's rule calls; each poll and write waits for the test to answer it. */
function fakeRulesApi() {
  const polls: { resolve: (r: RulesProgressReply) => void; reject: (e: unknown) => void }[] = []
  const writes: { body: unknown; resolve: () => void; reject: (e: unknown) => void }[] = []
  const api = {
    contentRules: vi.fn(async () => ({ rules: [newRule()], ext_handler_map: [{ ext: 'txt', handler: 'text' }] })),
    contentRulesProgress: vi.fn(
      (_options?: unknown) => new Promise<RulesProgressReply>((resolve, reject) => polls.push({ resolve, reject })),
    ),
    writeContentRules: vi.fn(
      (body: unknown) => new Promise<void>((resolve, reject) => writes.push({ body, resolve, reject })),
    ),
  }
  return { api, polls, writes }
}

const statusFailure = (status: number, statusText: string, serviceMessage?: string) =>
  new RequestFailure('status', `HTTP ${status} ${statusText}`, { status, statusText, serviceMessage })

function rulesCard(api: Parameters<typeof useContentRules>[0]['api']) {
  const notify = vi.fn()
  const logout = vi.fn()
  const logError = vi.fn()
  const card = useContentRules({ api, notify, t, logout, logError, now: () => Date.now() })
  return { card, notify, logout, logError }
}

describe('Content Rules card', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(new Date(1_700_000_000_000))
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  it('an update is followed to its end; then the dialog can be closed and a new update starts', async () => {
    const { api, polls, writes } = fakeRulesApi()
    const { card, notify } = rulesCard(api)
    await card.fetchRules()
    card.addHandler()
    void card.updateRules()
    expect(card.progress).toMatchObject({
      isRunning: true,
      showModal: true,
      message: '<progress.title>',
      percentage: 0,
    })
    expect(writes[0]!.body).toEqual({
      rules: [newRule()],
      ext_handler_map: [
        { ext: 'txt', handler: 'text' },
        { ext: '', handler: '' },
      ],
    })
    expect(polls).toHaveLength(1)

    void card.updateRules()
    expect(notify).toHaveBeenCalledWith('warning', '<search.updateInProgress>')
    expect(writes).toHaveLength(1)

    card.closeProgress()
    expect(card.progress.showModal).toBe(true)
    const start = 1_700_000_000
    polls[0]!.resolve(reply({ start_time: start, total_file_count: 4, current_file_count: 1 }))
    writes[0]!.resolve()
    await vi.advanceTimersByTimeAsync(1000)
    expect(card.progress.percentage).toBe(25)
    polls[1]!.resolve(
      reply({ start_time: start, is_running: false, total_file_count: 4, current_file_count: 4, message: 'done' }),
    )
    await vi.advanceTimersByTimeAsync(5000)
    expect(polls).toHaveLength(2)
    expect(card.progress).toMatchObject({ isRunning: false, isError: false, percentage: 100, message: 'done' })

    card.closeProgress()
    expect(card.progress.showModal).toBe(false)
    void card.updateRules()
    expect(card.progress).toMatchObject({ isRunning: true, showModal: true, percentage: 0, totalFileCount: 0 })
  })

  it('a record of an earlier run is passed over and polling goes on', async () => {
    const { api, polls } = fakeRulesApi()
    const { card } = rulesCard(api)
    void card.updateRules()
    polls[0]!.resolve(reply({ start_time: 1_700_000_000 - 3, is_running: false }))
    await vi.advanceTimersByTimeAsync(1000)
    expect(card.progress.isRunning).toBe(true)
    expect(polls).toHaveLength(2)
  })

  it.each([
    ['records of an earlier run only', () => reply({ start_time: 1_700_000_000 - 3, is_running: false }), true],
    ['a run that has started', () => reply({ start_time: 1_700_000_000, is_running: true }), false],
  ])('a minute of %s: the dialog ends closable only when no run ever started', async (_name, record, ends) => {
    const { api } = fakeRulesApi()
    api.contentRulesProgress.mockImplementation(async () => record())
    const { card } = rulesCard(api)
    void card.updateRules()
    await vi.advanceTimersByTimeAsync(58000)
    expect(card.progress.isRunning).toBe(true)
    await vi.advanceTimersByTimeAsync(2000)
    if (ends) {
      expect(card.progress).toMatchObject({
        isRunning: false,
        isError: true,
        message: '<progress.error>: <settingsPage.noRunStarted>',
      })
      const polls = api.contentRulesProgress.mock.calls.length
      await vi.advanceTimersByTimeAsync(10000)
      expect(api.contentRulesProgress.mock.calls.length).toBe(polls)
      card.closeProgress()
      expect(card.progress.showModal).toBe(false)
    } else expect(card.progress).toMatchObject({ isRunning: true, isError: false })
  })

  it('five failed polls in a row end the following with the last failure; a good poll in between resets the count', async () => {
    const { api } = fakeRulesApi()
    let calls = 0
    api.contentRulesProgress.mockImplementation(async () => {
      calls++
      if (calls === 2) return reply({ start_time: 1_700_000_000 })
      throw calls === 1 ? new RequestFailure('network', 'Failed to fetch') : statusFailure(503, 'Service Unavailable')
    })
    const { card, logError } = rulesCard(api)
    void card.updateRules()
    await vi.advanceTimersByTimeAsync(0)
    expect(card.progress.consecutiveErrors).toBe(1)
    await vi.advanceTimersByTimeAsync(999)
    expect(calls).toBe(1)
    await vi.advanceTimersByTimeAsync(1) // the tick and the back-off poll after 1 s
    expect(calls).toBe(3)
    expect(card.progress.consecutiveErrors).toBe(1)
    expect(card.progress.isRunning).toBe(true)
    await vi.advanceTimersByTimeAsync(30000)
    expect(card.progress).toMatchObject({
      isRunning: false,
      isError: true,
      message: '<progress.error>: HTTP 503: Service Unavailable',
    })
    expect(calls).toBe(2 + 5)
    await vi.advanceTimersByTimeAsync(30000)
    expect(calls).toBe(7)
    expect(logError).toHaveBeenCalledWith('Failed to fetch progress:', expect.any(RequestFailure))
  })

  it('leaving the view stops every poll, back-off polls included', async () => {
    const { api } = fakeRulesApi()
    api.contentRulesProgress.mockRejectedValue(new RequestFailure('network', 'down'))
    const { card } = rulesCard(api)
    void card.updateRules()
    await vi.advanceTimersByTimeAsync(0)
    card.stopPolling()
    await vi.advanceTimersByTimeAsync(20000)
    expect(api.contentRulesProgress).toHaveBeenCalledTimes(1)
  })

  it('a late reply after the poll ended changes nothing', async () => {
    const { api, polls } = fakeRulesApi()
    const { card } = rulesCard(api)
    void card.updateRules()
    const late = polls[0]!
    // The first poll hangs; the ticks' polls fail until the following ends.
    api.contentRulesProgress.mockRejectedValue(new RequestFailure('network', 'gone'))
    await vi.advanceTimersByTimeAsync(30000)
    expect(card.progress).toMatchObject({ isRunning: false, isError: true })
    late.resolve(reply({ start_time: 1_700_000_000, is_running: true, total_file_count: 9 }))
    await vi.advanceTimersByTimeAsync(0)
    expect(card.progress).toMatchObject({ isRunning: false, isError: true, totalFileCount: 0 })
  })

  it('a service that stops answering ends the poll with a message and leaves the dialog closable', async () => {
    const fetch = vi.fn((_url: unknown, init: RequestInit) => {
      if (String(_url).endsWith('/write_rules')) return Promise.resolve(new Response('{}', { status: 200 }))
      return new Promise<Response>((_resolve, reject) =>
        init.signal!.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
      )
    })
    const api = new ApiClient('http://s', {
      fetch: fetch as unknown as typeof globalThis.fetch,
      store: new PreferenceStore(createMemoryStorage()),
    })
    const { card } = rulesCard(api)
    void card.updateRules()
    await vi.advanceTimersByTimeAsync(60000)
    expect(card.progress).toMatchObject({
      isRunning: false,
      isError: true,
      message: '<progress.error>: timed out after 5000 ms',
    })
    card.closeProgress()
    expect(card.progress.showModal).toBe(false)
    const polls = fetch.mock.calls.length
    await vi.advanceTimersByTimeAsync(60000)
    expect(fetch.mock.calls.length).toBe(polls)
  })

  it('a poll refused with 401 stops and logs out at once', async () => {
    const { api, polls } = fakeRulesApi()
    const { card, notify, logout } = rulesCard(api)
    void card.updateRules()
    polls[0]!.reject(statusFailure(401, 'Unauthorized'))
    await vi.advanceTimersByTimeAsync(0)
    expect(logout).toHaveBeenCalledTimes(1)
    expect(notify).toHaveBeenCalledWith('error', '<search.passwordChangeFailed>')
    await vi.advanceTimersByTimeAsync(10000)
    expect(polls).toHaveLength(1)
  })

  it.each([
    ['a 400 with its error', statusFailure(400, 'Bad Request', 'bad rule'), 'Error: bad rule', 'bad rule', false],
    [
      'a 400 without error',
      statusFailure(400, 'Bad Request'),
      '<search.passwordChangeFailed>',
      '<search.passwordChangeFailed>',
      true,
    ],
    [
      'a 401',
      statusFailure(401, 'Unauthorized'),
      '<search.passwordChangeFailed>',
      '<search.passwordChangeFailed>',
      true,
    ],
    [
      'a 503',
      statusFailure(503, 'Service Unavailable'),
      'Error: 503 Service Unavailable',
      '503 Service Unavailable',
      false,
    ],
    ['no reply', new RequestFailure('network', 'Failed to fetch'), 'Error: Failed to fetch', 'Failed to fetch', false],
  ])('a refused update: %s', async (_case, failure, shown, line, logsOut) => {
    const { api, polls, writes } = fakeRulesApi()
    const { card, notify, logout, logError } = rulesCard(api)
    await card.fetchRules()
    void card.updateRules()
    writes[0]!.reject(failure)
    await vi.advanceTimersByTimeAsync(0)
    expect(notify.mock.calls).toEqual([['error', shown]])
    expect(card.progress).toMatchObject({ isRunning: false, isError: true, message: line })
    expect(logError).toHaveBeenCalledWith('Update content rules error:', failure)
    expect(card.rules).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1999)
    expect(logout).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(logout).toHaveBeenCalledTimes(logsOut ? 1 : 0)
    expect(polls).toHaveLength(1)
  })

  it('a failed fetch shows its message and clears the busy mark', async () => {
    const { api } = fakeRulesApi()
    api.contentRules.mockRejectedValueOnce(statusFailure(500, 'x'))
    const { card, notify } = rulesCard(api)
    expect(card.busy.value).toBe(true)
    await card.fetchRules()
    expect(card.busy.value).toBe(false)
    expect(notify).toHaveBeenCalledWith('error', '<settingsPage.fetchContentRulesFailed>')
  })

  /** The rule dialog over a stand-in for its file-name view: what it loads when it has opened, and what Save gives. */
  function ruleDialog(card: ReturnType<typeof rulesCard>['card'], view: EmbeddedFileSearch | null) {
    return {
      opened: () => loadIntoView(view, card.editedRule.value, RULE_IN_VIEW, card.editingStored.value),
      save: () => {
        const read = readFromView(view, RULE_IN_VIEW)
        if ('record' in read) return card.saveRule(read.record)
        card.ruleFailed(read.failure)
        return false
      },
    }
  }

  it('the rule dialog: a stored rule opens in advanced expression, a new one does not; Save puts the rule in place', async () => {
    const { api } = fakeRulesApi()
    api.contentRules.mockResolvedValueOnce({ rules: [{ ...newRule(), search_content: 'a<or>b' }], ext_handler_map: [] })
    const { card, notify } = rulesCard(api)
    await card.fetchRules()
    const view = {
      options: defaultFileSearchOptions() as FileSearchOptions | null,
      advancedExpression: false as boolean,
      setFields: vi.fn((fields: Partial<FileSearchOptions>) => void Object.assign(view.options!, fields)),
    } satisfies EmbeddedFileSearch
    const dialog = ruleDialog(card, view)

    card.openRule(0)
    dialog.opened()
    expect(view.advancedExpression).toBe(true)
    expect(dialog.save()).toBe(true)
    expect(card.rules[0]!.search_content).toBe('a<or>b')
    expect(notify).toHaveBeenLastCalledWith('success', '<search.ruleConfigSaved>')
    expect(card.ruleDialogOpen.value).toBe(false)

    view.advancedExpression = false
    card.addRule()
    expect(card.editing.value).toBe(1)
    dialog.opened()
    expect(view.advancedExpression).toBe(false)
    expect(view.setFields).toHaveBeenCalledTimes(2)
    view.options!.search_content = 'x y'
    dialog.save()
    expect(card.rules[1]!.search_content).toBe('x<and>y')
  })

  it.each([
    ['no embedded view', null, '<settings.searchFormNotAvailable>'],
    ['a view without options', { options: null, setFields: () => {} }, '<settings.unableToGetSearchFormData>'],
    [
      'options that cannot be built',
      {
        options: {
          ...defaultFileSearchOptions(),
          get path(): string {
            throw new Error('unreadable')
          },
        },
        setFields: () => {},
      },
      '<settings.failedToSaveRuleConfig>',
    ],
  ])('saving with %s keeps the dialog open and the rule as it was', async (_case, view, message) => {
    const { api } = fakeRulesApi()
    const { card, notify, logError } = rulesCard(api)
    await card.fetchRules()
    card.openRule(0)
    expect(ruleDialog(card, view).save()).toBe(false)
    expect(notify).toHaveBeenCalledWith('error', message)
    expect(card.ruleDialogOpen.value).toBe(true)
    expect(card.rules[0]).toEqual(newRule())
    expect(logError).toHaveBeenCalledTimes(message === '<settings.failedToSaveRuleConfig>' ? 1 : 0)
  })
})

describe('replies of the wrong types fill what they can', () => {
  function clientAnswering(body: unknown) {
    const fetch = (async () =>
      new Response(JSON.stringify(body), { status: 200 })) as unknown as typeof globalThis.fetch
    return new ApiClient('http://s', { fetch, store: new PreferenceStore(createMemoryStorage()) })
  }

  it.each([
    ['members missing', {}, { rules: [], ext_handler_map: [] }],
    [
      'lists of other things',
      { rules: [1, null, 'x', [], { search_content: 'a' }], ext_handler_map: [{ ext: 1, handler: 'text' }, null] },
      {
        rules: [{ search_content: 'a' }],
        ext_handler_map: [
          { ext: '', handler: 'text' },
          { ext: '', handler: '' },
        ],
      },
    ],
  ])('rules: %s', async (_case, body, expected) => {
    expect(await clientAnswering(body).contentRules()).toEqual(expected)
  })

  it('progress: wrong types read as not running, zero and empty', async () => {
    expect(
      await clientAnswering({
        is_running: 'yes',
        start_time: 'soon',
        total_file_count: null,
        current_file_count: '7',
        message: 3,
      }).contentRulesProgress(),
    ).toEqual({
      is_running: false,
      start_time: 0,
      total_file_count: 0,
      current_file_count: 7,
      message: '',
    })
  })
})
