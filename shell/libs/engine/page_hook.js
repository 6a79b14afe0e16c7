// The shell's hook in its own pages, run before any page script: the page's console messages and uncaught errors
// go to the shell, which prints them with access tokens redacted ("js: [level] text"; uncaught errors and
// unhandled rejections have the level "uncaught"). The engine prints nothing of its own.
;(() => {
  const handler = window.webkit?.messageHandlers?.quillmereConsole
  if (!handler) return

  const describe = (value) => {
    if (value instanceof Error) return value.stack ? `${value}\n${value.stack}` : String(value)
    if (typeof value === 'string') return value
    try {
      return JSON.stringify(value) ?? String(value)
    } catch {
      return String(value)
    }
  }
  // Once the page is being left, its loads are cancelled: WebKit reports each as a failed load, which it is not.
  let leaving = false
  window.addEventListener('beforeunload', () => (leaving = true))
  window.addEventListener('pagehide', () => (leaving = true))
  const post = (level, parts) => {
    if (leaving) return
    try {
      handler.postMessage({ level, text: parts.map(describe).join(' ') })
    } catch {
      // A message that cannot be posted is dropped; the page goes on.
    }
  }

  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level]
    console[level] = function (...args) {
      post(level, args)
      return original.apply(this, args)
    }
  }
  // Capture phase: a failed image, script or style reports on its element, which does not bubble.
  window.addEventListener(
    'error',
    (event) => {
      const element = event.target
      if (element instanceof Element) {
        post('error', [`Failed to load ${element.currentSrc || element.src || element.href || element.tagName}`])
        return
      }
      post('uncaught', [event.error ?? `${event.message} at ${event.filename}:${event.lineno}`])
    },
    true,
  )
  window.addEventListener('unhandledrejection', (event) => post('uncaught', ['Unhandled rejection:', event.reason]))
  document.addEventListener('securitypolicyviolation', (event) =>
    post('error', [`Refused by the page's policy (${event.violatedDirective}): ${event.blockedURI}`]),
  )
})()
