// The root view's state: theme, current path, logged-in flag and the service version display.
import { ref, shallowRef } from 'vue'
import { ApiClient, RequestFailure, type ApiClientDeps } from '@/service/apiClient'
import type { PreferenceStore } from '@/service/preferenceStore'
import { ServiceSession } from '@/service/session'
import { setDark, storedDark, applyDark } from './theme'

export interface FrameStateOptions {
  store: PreferenceStore
  /** The current base address (read at every version request). */
  apiBaseUrl: () => string
  root?: Element
  client?: ApiClientDeps
  log?: Pick<Console, 'error'>
}

export function useFrameState(options: FrameStateOptions) {
  const { store, apiBaseUrl, log = console } = options
  const session = new ServiceSession(store)
  const dark = ref(false)
  const currentPath = ref('')
  const loggedIn = ref(false)
  const version = shallowRef('')

  /** Applies a stored "dark" theme without storing anything. */
  function restoreTheme(): void {
    if (storedDark(store)) {
      dark.value = true
      applyDark(true, options.root)
    }
  }

  function toggleTheme(): void {
    dark.value = !dark.value
    setDark(dark.value, store, options.root)
  }

  // Counts logouts: a version request started before the latest one answers for a session that has ended.
  let logouts = 0

  async function requestVersion(): Promise<void> {
    const baseUrl = apiBaseUrl()
    if (!baseUrl) return
    const startedAfter = logouts
    try {
      const ver = await new ApiClient(baseUrl, { store, ...options.client }).version({ noCache: true })
      if (!ver) throw new RequestFailure('unreadable', 'the reply carries no ver')
      // A reply that arrives after a logout or after the base address changed is not this session's version.
      if (startedAfter !== logouts || apiBaseUrl() !== baseUrl) return
      session.setVersion(ver)
      version.value = ver
    } catch (error) {
      // A refused status is ignored; no reply or an unreadable one is noted. The display stays as it was.
      if (error instanceof RequestFailure && error.kind === 'status') return
      log.error('Failed to fetch /api/ver:', error)
    }
  }

  /** Logged in = a token is stored; version = the stored one; then asks the service for its version. */
  function refresh(): Promise<void> {
    loggedIn.value = session.isLoggedIn
    version.value = session.version
    return requestVersion()
  }

  function logout(): void {
    logouts++
    session.clearLogin()
    loggedIn.value = false
    version.value = ''
  }

  return { dark, currentPath, loggedIn, version, restoreTheme, toggleTheme, refresh, requestVersion, logout }
}
