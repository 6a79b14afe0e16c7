// Starts the interface layer: router, catalogue, base address, root view, then the page-wide listener.
import { createApp, type App as VueApp } from 'vue'
import { provideGlobalConfig } from 'element-plus'
import type { Router } from 'vue-router'
import App from './App.vue'
import { frameContextKey } from './frameContext'
import { createCatalogue } from './i18n'
import { registerIcons } from './icons'
import { createAppRouter, preloadStartView } from './router'
import * as shellBridge from './shellBridge'
import { installAppNavigateListener, type ShellEvents } from './shellEvents'
import { installDesktopQueries } from '@/launchers/quickLauncher/desktopQueries'
import { createApiBase, installApiBase } from '@/service/apiBase'
import { ApiClient } from '@/service/apiClient'
import { preferenceStore, type PreferenceStore } from '@/service/preferenceStore'
import { ServiceSession } from '@/service/session'
import { readStartServiceUrl } from '@/service/startService'

/** Pop-ups of the UI kit start above the navigation bar (2000) and the theme button (3000). */
export const POPUP_Z_INDEX = 10000

export interface BootOptions {
  store?: PreferenceStore
  bridge?: ShellEvents
  mountTarget?: string | Element
  /** The service address the shell was started with; read from the start page when not given. */
  startServiceUrl?: string | null
}

export function bootFrame(options: BootOptions = {}): { app: VueApp; router: Router } {
  const store = options.store ?? preferenceStore()
  const bridge = options.bridge ?? shellBridge

  const router = createAppRouter(store)
  preloadStartView(router, store)
  const i18n = createCatalogue(store)
  const startServiceUrl = options.startServiceUrl !== undefined ? options.startServiceUrl : readStartServiceUrl()
  const apiBase = createApiBase(new ServiceSession(store, undefined, startServiceUrl))
  console.log('API base URL:', apiBase.url.value)

  const app = createApp(App)
  installApiBase(app, apiBase)
  app.provide(frameContextKey, { store, bridge })
  app.use(router)
  // Global as well, so transient messages and message boxes raised outside components use it too.
  provideGlobalConfig({ zIndex: POPUP_Z_INDEX }, app, true)
  app.use(i18n)
  registerIcons(app)
  app.mount(options.mountTarget ?? '#app')

  void installAppNavigateListener(bridge, router)
  // The desktop's searches (the query command, GNOME Shell, KRunner) through the quick launcher's request.
  void installDesktopQueries({ bridge: shellBridge, store, api: () => new ApiClient(apiBase.url.value, { store }) })
  return { app, router }
}
