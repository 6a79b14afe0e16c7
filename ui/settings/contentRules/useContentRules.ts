// The "Content Rules" card: the extension-handler map and the rules as fetched and edited in place, the rule
// dialog over an embedded file-name view, and the update with its progress dialog, followed by polling.
import { computed, reactive, shallowRef, type ComputedRef, type ShallowRef } from 'vue'
import { RequestFailure, type ApiClient } from '@/service/apiClient'
import type { Notify } from '@/frame/notify'
import type { EmbeddedSearchFailure } from '@/search/fileSearch/embeddedSearch'
import type { ExtensionHandler, SearchRequest } from '@/service/types'
import { newExtensionHandler, newRule } from './contentRules'
import {
  MAX_IGNORED_POLLS,
  MAX_POLL_ERRORS,
  POLL_INTERVAL_MS,
  POLL_TIME_LIMIT_MS,
  applyProgressReply,
  backOffDelay,
  idleProgress,
  type RulesProgress,
} from './rulesProgress'

/** The wait between a refused update and the logout it leads to. */
export const LOGOUT_DELAY_MS = 2000

export interface UseContentRulesOptions {
  api: Pick<ApiClient, 'contentRules' | 'writeContentRules' | 'contentRulesProgress'>
  notify: Notify
  t: (key: string) => string
  /** Ends the session and shows the login view. */
  logout: () => void
  logError?: (prefix: string, error: unknown) => void
  /** Milliseconds since 1970 (default Date.now). */
  now?: () => number
}

export interface UseContentRulesReturn {
  rules: SearchRequest[]
  handlers: ExtensionHandler[]
  busy: ShallowRef<boolean>
  progress: RulesProgress
  /** The position (from 0) of the rule the dialog edits, or null while it is closed. */
  editing: ShallowRef<number | null>
  /** The rule the dialog edits. */
  editedRule: ComputedRef<SearchRequest | null>
  /** Whether the edited rule was stored before (its texts are in the query syntax), not just added. */
  editingStored: ComputedRef<boolean>
  ruleDialogOpen: ShallowRef<boolean>
  fetchRules: () => Promise<void>
  addHandler: () => void
  removeHandler: (index: number) => void
  addRule: () => void
  removeRule: (index: number) => void
  openRule: (index: number) => void
  /** Puts the rule the dialog built in place of the edited one; gives whether it did. */
  saveRule: (rule: SearchRequest) => boolean
  /** The dialog built no rule: says why. */
  ruleFailed: (failure: EmbeddedSearchFailure) => void
  updateRules: () => Promise<void>
  closeProgress: () => void
  /** Stops following the update (the view is left); the write request itself goes on. */
  stopPolling: () => void
}

export function useContentRules(deps: UseContentRulesOptions): UseContentRulesReturn {
  const { api, notify, t } = deps
  const now = deps.now ?? Date.now
  const logError = deps.logError ?? ((prefix, error) => console.error(prefix, error))
  const rules = reactive<SearchRequest[]>([])
  const handlers = reactive<ExtensionHandler[]>([])
  const busy = shallowRef(true)
  const progress = reactive(idleProgress())
  const editing = shallowRef<number | null>(null)
  const ruleDialogOpen = shallowRef(false)
  // Whether the rule being edited was just added: its text is typed, not yet in the query syntax.
  const editingNewRule = shallowRef(false)
  const editedRule = computed(() => (editing.value === null ? null : (rules[editing.value] ?? null)))
  const editingStored = computed(() => !editingNewRule.value)

  async function fetchRules(): Promise<void> {
    busy.value = true
    try {
      const fetched = await api.contentRules()
      rules.splice(0, rules.length, ...fetched.rules)
      handlers.splice(0, handlers.length, ...fetched.ext_handler_map)
    } catch (error) {
      if (!(error instanceof RequestFailure && error.kind === 'cancelled'))
        notify('error', t('settingsPage.fetchContentRulesFailed'))
    } finally {
      busy.value = false
    }
  }

  const addHandler = () => void handlers.push(newExtensionHandler())
  const removeHandler = (index: number) => void handlers.splice(index, 1)
  const removeRule = (index: number) => void rules.splice(index, 1)

  function open(index: number, added: boolean): void {
    editing.value = index
    editingNewRule.value = added
    ruleDialogOpen.value = true
  }

  function addRule(): void {
    rules.push(newRule())
    open(rules.length - 1, true)
  }

  function openRule(index: number): void {
    if (index >= 0 && index < rules.length) open(index, false)
  }

  function saveRule(rule: SearchRequest): boolean {
    const index = editing.value
    if (index === null) {
      notify('error', t('settings.unableToGetSearchFormData'))
      return false
    }
    rules[index] = rule
    ruleDialogOpen.value = false
    editing.value = null
    notify('success', t('search.ruleConfigSaved'))
    return true
  }

  function ruleFailed(failure: EmbeddedSearchFailure): void {
    if (failure.kind === 'viewMissing') {
      notify('error', t('settings.searchFormNotAvailable'))
    } else if (failure.kind === 'noOptions') {
      notify('error', t('settings.unableToGetSearchFormData'))
    } else {
      logError('Error saving rule config:', failure.error)
      notify('error', t('settings.failedToSaveRuleConfig'))
    }
  }

  // --- Following an update -------------------------------------------------------------------------

  // Every update is numbered; `followed` is the one being polled (0: none). A reply that comes back after its
  // update stopped being followed changes nothing, so no late reply can set a finished dialog running again.
  let updates = 0
  let followed = 0
  let ignoredPolls = 0
  let pollTimer: ReturnType<typeof setInterval> | undefined
  const backOffTimers = new Set<ReturnType<typeof setTimeout>>()

  function stopPolling(): void {
    followed = 0
    if (pollTimer !== undefined) clearInterval(pollTimer)
    pollTimer = undefined
    for (const timer of backOffTimers) clearTimeout(timer)
    backOffTimers.clear()
  }

  function follow(update: number): void {
    stopPolling()
    followed = update
    ignoredPolls = 0
    pollTimer = setInterval(() => void poll(update), POLL_INTERVAL_MS)
    void poll(update)
  }

  /** Stops following the update and leaves the dialog closable, showing `message`. */
  function endWithError(message: string): void {
    stopPolling()
    progress.isRunning = false
    progress.isError = true
    progress.message = message
  }

  function pollFailed(update: number, detail: string): void {
    progress.consecutiveErrors++
    if (progress.consecutiveErrors >= MAX_POLL_ERRORS) {
      endWithError(`${t('progress.error')}: ${detail}`)
      return
    }
    const timer = setTimeout(() => {
      backOffTimers.delete(timer)
      if (progress.isRunning && followed === update) void poll(update)
    }, backOffDelay(progress.consecutiveErrors))
    backOffTimers.add(timer)
  }

  async function poll(update: number): Promise<void> {
    try {
      const reply = await api.contentRulesProgress({ timeoutMs: POLL_TIME_LIMIT_MS })
      if (followed !== update) return
      const accepted = applyProgressReply(progress, reply)
      progress.consecutiveErrors = 0
      ignoredPolls = accepted ? 0 : ignoredPolls + 1
      if (accepted && !reply.is_running) stopPolling()
      else if (ignoredPolls >= MAX_IGNORED_POLLS)
        endWithError(`${t('progress.error')}: ${t('settingsPage.noRunStarted')}`)
    } catch (error) {
      if (followed !== update) return
      if (error instanceof RequestFailure && error.kind === 'status') {
        if (error.status === 401) {
          stopPolling()
          progress.isRunning = false
          notify('error', t('search.passwordChangeFailed'))
          deps.logout()
          return
        }
        pollFailed(update, `HTTP ${error.status}: ${error.statusText ?? ''}`)
        return
      }
      logError('Failed to fetch progress:', error)
      pollFailed(update, error instanceof Error ? error.message : String(error))
    }
  }

  /** The text a refused update shows: the service's own for a 400, the status for others. */
  function writeFailureText(error: unknown): string {
    if (!(error instanceof RequestFailure)) return error instanceof Error ? error.message : String(error)
    if (error.kind !== 'status') return error.message
    if (error.status === 401) return t('search.passwordChangeFailed')
    if (error.status === 400) return error.serviceMessage || t('search.passwordChangeFailed')
    return `${error.status} ${error.statusText ?? ''}`.trim()
  }

  async function updateRules(): Promise<void> {
    if (progress.isRunning) {
      notify('warning', t('search.updateInProgress'))
      return
    }
    const seconds = Math.floor(now() / 1000)
    Object.assign(progress, idleProgress(), {
      isRunning: true,
      showModal: true,
      message: t('progress.title'),
      startTime: seconds,
      requestStartTime: seconds,
    })
    const update = ++updates
    follow(update)
    try {
      await api.writeContentRules({ rules: [...rules], ext_handler_map: [...handlers] })
    } catch (error) {
      logError('Update content rules error:', error)
      // A later update owns the dialog now.
      if (update !== updates) return
      const text = writeFailureText(error)
      endWithError(text || t('progress.error'))
      if (text.includes(t('search.passwordChangeFailed'))) {
        notify('error', text)
        setTimeout(deps.logout, LOGOUT_DELAY_MS)
      } else {
        notify('error', `Error: ${text}`)
      }
    }
  }

  function closeProgress(): void {
    if (progress.isRunning) return
    progress.showModal = false
  }

  return {
    rules,
    handlers,
    busy,
    progress,
    editing,
    editedRule,
    editingStored,
    ruleDialogOpen,
    fetchRules,
    addHandler,
    removeHandler,
    addRule,
    removeRule,
    openRule,
    saveRule,
    ruleFailed,
    updateRules,
    closeProgress,
    stopPolling,
  }
}
