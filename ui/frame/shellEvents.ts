// Turns the shell's events into route changes and keystrokes.
import { isNavigationFailure, NavigationFailureType, type LocationQueryRaw, type Router } from 'vue-router'
import { parseNavigatePayload } from './navigatePayload'

/** The part of the shell bridge the frame uses (`@/frame/shellBridge` in the page, a fake in tests). */
export interface ShellEvents {
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void>
}

export type FrameLog = Pick<Console, 'log' | 'info' | 'warn'>

/** Delay before the synthetic Alt+"/" after "trigger-text-select". */
export const TEXT_SELECT_DELAY_MS = 200
/** Delay between a completed hotkey navigation and focusing the view's search input. */
export const FOCUS_DELAY_MS = 100

const SEARCH_INPUT_SELECTOR = 'input[autofocus], .search-input input, input[aria-label="Search Content"]'

/** The first input, in document order, that a view marks as its search input; none when there is none. */
export function findSearchInput(doc: Document): HTMLInputElement | null {
  return doc.querySelector<HTMLInputElement>(SEARCH_INPUT_SELECTOR)
}

/** Alt+"/" on the document: the default focus-search binding of the search views. */
export function dispatchTextSelect(doc: Document): void {
  const KeyboardEventCtor = doc.defaultView?.KeyboardEvent ?? KeyboardEvent
  doc.dispatchEvent(
    new KeyboardEventCtor('keydown', {
      key: '/',
      code: 'Slash',
      altKey: true,
      ctrlKey: false,
      shiftKey: false,
      metaKey: false,
      bubbles: true,
      cancelable: true,
    }),
  )
}

/**
 * Pushes a location and warns when the router refuses it (a guard aborts it or it throws). A navigation
 * superseded by a newer one is not a refusal: both listeners push on the same "navigate" event.
 */
async function pushWithWarning(router: Router, to: Parameters<Router['push']>[0], log: FrameLog): Promise<void> {
  try {
    const failure = await router.push(to)
    if (failure && isNavigationFailure(failure, NavigationFailureType.aborted)) log.warn('Navigation failed:', failure)
  } catch (error) {
    log.warn('Navigation failed:', error)
  }
}

/**
 * The application-level "navigate" listener: lives as long as the page and pushes the payload's path
 * with the query decoded from its Base64 JSON part. Resolves to false when the shell is not available.
 */
export async function installAppNavigateListener(
  bridge: ShellEvents,
  router: Router,
  log: FrameLog = console,
): Promise<boolean> {
  try {
    await bridge.listen<unknown>('navigate', (payload) => {
      log.log('navigate:', payload)
      if (typeof payload !== 'string') return
      const target = parseNavigatePayload(payload)
      if (target.error !== undefined) log.warn('Failed to parse route parameters:', target.error)
      void pushWithWarning(router, { path: target.path, query: target.query }, log)
    })
    return true
  } catch {
    return false
  }
}

export interface FrameListenerDeps {
  bridge: ShellEvents
  router: Router
  /** The path of the shown route, as the frame holds it. */
  currentPath: () => string
  document?: Document
  /** Reloads the whole page. */
  reload?: () => void
  log?: FrameLog
}

interface NavigateWithParams {
  route?: unknown
  params?: unknown
}

/**
 * Starts the root view's three shell-event listeners. Resolves to the function that removes them (and
 * drops their pending timers); without the shell it writes a note and resolves to a no-op.
 */
export async function startFrameListeners(deps: FrameListenerDeps): Promise<() => void> {
  const { bridge, router, currentPath, log = console } = deps
  const doc = deps.document ?? document
  const reload = deps.reload ?? (() => doc.defaultView?.location.reload())
  const timers = new Set<ReturnType<typeof setTimeout>>()
  const unlisteners: Array<() => void> = []
  let stopped = false

  const later = (ms: number, action: () => void) => {
    const timer = setTimeout(() => {
      timers.delete(timer)
      if (!stopped) action()
    }, ms)
    timers.add(timer)
  }
  const focusSearchInput = () => later(FOCUS_DELAY_MS, () => findSearchInput(doc)?.focus())
  // Focus once the navigation to `path` completes, whichever listener's push gets there.
  let stopWaitingForNavigation: (() => void) | undefined
  const pushAndFocus = (to: { path: string; query: LocationQueryRaw }) => {
    const path = router.resolve(to).path
    stopWaitingForNavigation?.()
    const remove = router.afterEach((route, _from, failure) => {
      if (failure && isNavigationFailure(failure, NavigationFailureType.cancelled)) return
      remove()
      stopWaitingForNavigation = undefined
      if (!failure && route.path === path) focusSearchInput()
    })
    stopWaitingForNavigation = remove
    void pushWithWarning(router, to, log)
  }

  const handlers: Record<string, (payload: unknown) => void> = {
    'trigger-text-select': () => later(TEXT_SELECT_DELAY_MS, () => dispatchTextSelect(doc)),
    navigate: (payload) => {
      if (typeof payload !== 'string' || payload === '' || payload === currentPath()) return
      // The same location as the application-level listener pushes, so whichever comes last wins nothing.
      const { path, query } = parseNavigatePayload(payload)
      pushAndFocus({ path, query })
    },
    'navigate-with-params': (payload) => {
      const { route, params } = (payload ?? {}) as NavigateWithParams
      if (typeof route !== 'string' || !route || typeof params !== 'string' || !params) return
      if (route !== currentPath()) {
        // The view reads its opening parameters from its own address, so the parameter travels with the push.
        pushAndFocus({ path: route, query: { [params]: '' } })
        return
      }
      const win = doc.defaultView
      if (!win) return
      const url = new URL(route, win.location.origin)
      url.searchParams.set(params, '')
      win.history.replaceState(win.history.state, '', url.toString())
      reload()
    },
  }

  try {
    for (const [event, handler] of Object.entries(handlers)) {
      const unlisten = await bridge.listen(event, handler)
      if (stopped) unlisten()
      else unlisteners.push(unlisten)
    }
  } catch (error) {
    unlisteners.splice(0).forEach((unlisten) => unlisten())
    log.info(
      'Shell events are not available; hotkey navigation is off:',
      error instanceof Error ? error.message : error,
    )
  }

  return () => {
    stopped = true
    stopWaitingForNavigation?.()
    unlisteners.splice(0).forEach((unlisten) => unlisten())
    timers.forEach(clearTimeout)
    timers.clear()
  }
}
