// The login view's logic: opening, the base address, the version, the agreement, the port scan and login.
import { computed, reactive, ref } from 'vue'
import { ApiClient, RequestFailure, failureText, type ApiClientDeps } from '../apiClient'
import type { ApiBase } from '../apiBase'
import type { PreferenceStore } from '../preferenceStore'
import { SessionKeys } from '../session'
import { acceptAgreement, isAgreementAccepted } from './agreementAcceptance'
import { isValidBaseUrl } from './baseUrl'
import { afterNextPaint } from '@/frame/paint'
import { PortScan, createScanState, probeLoopbackPort, type PortProbe } from './portScan'
import { loadScanConfig } from './scanConfig'

export interface Notifier {
  success(message: string): void
  warning(message: string): void
  error(message: string): void
}

export interface LoginDeps {
  store: PreferenceStore
  apiBase: ApiBase
  router: { push(to: string): Promise<unknown>; replace(to: string): Promise<unknown> }
  t: (key: string, values?: Record<string, unknown>) => string
  notify: Notifier
  /** Fetch and storage of the clients the view creates (tests pass fakes). */
  client?: ApiClientDeps
  probe?: PortProbe
  /** Resolves after the page's next paint (tests pass an immediate one). */
  nextPaint?: () => Promise<void>
  /** Turns the service's agreement HTML into HTML safe to show. */
  sanitize?: (html: string) => string | Promise<string>
  log?: Pick<Console, 'error'>
}

export const AFTER_LOGIN_ROUTE = '/search'

/**
 * The time limit of the one probe of the address the client was started with. A scan's limit (a few hundred
 * milliseconds per port) is too short for the first request of a page that is still starting; no scan follows
 * this probe, and the form is usable meanwhile.
 */
export const START_PROBE_TIMEOUT_MS = 5000

/**
 * The time limit of the login request. Checking a password takes the service a moment; a request still
 * unanswered after this long never will be, and the form is given back with the login failure message.
 */
export const LOGIN_TIMEOUT_MS = 10000

export function createLoginController(deps: LoginDeps) {
  const { store, apiBase, router, t, notify, log = console } = deps
  // The sanitiser is loaded with the first agreement: most starts show none.
  const sanitize = deps.sanitize ?? (async (html: string) => (await import('./agreement')).sanitizeAgreement(html))
  const clientFor = (baseUrl: string) => new ApiClient(baseUrl, { store, ...deps.client })
  const probe: PortProbe =
    deps.probe ?? ((port, timeout, signal) => probeLoopbackPort(port, timeout, signal, deps.client))
  const nextPaint = deps.nextPaint ?? afterNextPaint

  const scanConfig = reactive(loadScanConfig(store, log))
  const form = reactive({ baseUrl: apiBase.url.value, username: '', password: '' })
  /** False until opening has decided between routing away and showing the form. */
  const ready = ref(false)
  const loggingIn = ref(false)
  const agreement = reactive({ visible: false, html: '', loading: false })
  const scanVisible = ref(false)
  const scanState = reactive(createScanState())
  const scanActive = computed(() => scanState.status === 'scanning' || scanState.status === 'paused')
  const scan = new PortScan(scanState, {
    probe,
    config: () => ({ ...scanConfig }),
    onError: () => notify.error(t('login.scanError')),
    beforeFirstBatch: nextPaint,
    log,
  })

  async function fetchVersion(): Promise<void> {
    try {
      const version = await clientFor(apiBase.url.value).version()
      if (version) store.set(SessionKeys.version, version)
    } catch (error) {
      log.error('Failed to get version info:', error)
    }
  }

  async function checkAgreement(): Promise<void> {
    const baseUrl = form.baseUrl
    if (!baseUrl || isAgreementAccepted(store, baseUrl)) return
    agreement.loading = true
    try {
      const html = await clientFor(apiBase.url.value).agreement()
      agreement.html = await sanitize(html)
      agreement.visible = true
    } catch (error) {
      // A refused status shows nothing; no reply (or one that cannot be read) is noted and warned about.
      if (!(error instanceof RequestFailure && error.kind === 'status')) {
        log.error('Failed to load user agreement:', error)
        notify.warning(t('login.agreementLoadFailed'))
      }
    } finally {
      agreement.loading = false
    }
  }

  function startScan(): Promise<void> {
    scanVisible.value = true
    return scan.start()
  }

  /**
   * Opening the view: a stored token moves on at once; otherwise probe the address, scan when it fails. The
   * address the client was started with is probed once and never followed by a scan: it was named on purpose.
   */
  async function open(): Promise<void> {
    if (store.has(SessionKeys.accessToken)) {
      await router.replace(AFTER_LOGIN_ROUTE)
      return
    }
    ready.value = true
    const baseUrl = form.baseUrl
    if (!baseUrl) return
    const given = baseUrl === apiBase.startUrlInUse()
    if (await clientFor(baseUrl).probe(given ? START_PROBE_TIMEOUT_MS : scanConfig.timeout)) {
      await fetchVersion()
      await checkAgreement()
    } else if (given) {
      log.error('The service the client was started with does not answer:', baseUrl)
    } else {
      // The form shows first; the scan dialog opens over it a frame later.
      await nextPaint()
      void startScan()
    }
  }

  /** The field's change (blur or Enter): a valid address becomes the session's base address. */
  function commitBaseUrl(): void {
    if (!isValidBaseUrl(form.baseUrl)) return
    apiBase.update(form.baseUrl)
    void fetchVersion()
    void checkAgreement()
  }

  function closeScan(): void {
    scan.close()
    scanVisible.value = false
  }

  async function useSelected(): Promise<void> {
    const url = scanState.selected
    if (!url) return
    form.baseUrl = url
    apiBase.update(url)
    closeScan()
    notify.success(t('login.portFound', { url }))
    await fetchVersion()
    await checkAgreement()
  }

  function accept(): void {
    acceptAgreement(store, form.baseUrl)
    agreement.visible = false
    notify.success(t('login.agreementAccepted'))
  }

  /** `validate` runs the form's rules and resolves to whether they all pass. */
  async function login(validate: () => Promise<boolean>): Promise<void> {
    if (!(await validate())) return
    loggingIn.value = true
    try {
      const baseUrl = apiBase.url.value
      const token = await clientFor(baseUrl).login(form.username, form.password, { timeoutMs: LOGIN_TIMEOUT_MS })
      // The start address becomes the stored one once a login to it succeeded (nothing was stored before).
      if (baseUrl === apiBase.startUrlInUse()) apiBase.update(baseUrl)
      store.set(SessionKeys.accessToken, token)
      await router.push(AFTER_LOGIN_ROUTE)
    } catch (error) {
      notify.error(failureText(error, t('login.loginFailed')) ?? t('login.loginFailed'))
    } finally {
      loggingIn.value = false
    }
  }

  return {
    form,
    ready,
    loggingIn,
    agreement,
    scanConfig,
    scanVisible,
    scanState,
    scanActive,
    open,
    commitBaseUrl,
    fetchVersion,
    checkAgreement,
    startScan,
    pauseScan: () => scan.pause(),
    resumeScan: () => scan.resume(),
    cancelScan: () => scan.cancel(),
    closeScan,
    useSelected,
    accept,
    login,
  }
}

export type LoginController = ReturnType<typeof createLoginController>
