// The routing table: path-based history, each view loaded on its first visit, and the login guard.
import { createRouter, createWebHistory, type RouteRecordRaw, type Router, type RouterHistory } from 'vue-router'
import type { PreferenceStore } from '@/service/preferenceStore'
import { SessionKeys } from '@/service/session'

declare module 'vue-router' {
  interface RouteMeta {
    requiresLogin?: boolean
    /** The view draws its own level-one heading; otherwise the frame adds a hidden one named after the view. */
    ownHeading?: boolean
  }
}

export const routes: RouteRecordRaw[] = [
  { path: '/', redirect: '/login' },
  {
    path: '/login',
    name: 'Login',
    component: () => import('@/service/login/LoginView.vue'),
    meta: { ownHeading: true },
  },
  {
    path: '/search',
    name: 'Search',
    component: () => import('@/search/fileSearch/FileSearchView.vue'),
    meta: { requiresLogin: true },
  },
  {
    path: '/content-search',
    name: 'ContentSearch',
    component: () => import('@/search/contentSearch/ContentSearchView.vue'),
    meta: { requiresLogin: true },
  },
  {
    path: '/quick-launcher',
    name: 'QuickLauncher',
    component: () => import('@/launchers/quickLauncher/QuickLauncherView.vue'),
    meta: { requiresLogin: true },
  },
  {
    path: '/launcher-panel',
    name: 'LauncherPanel',
    component: () => import('@/launchers/panel/LauncherPanelView.vue'),
    meta: { requiresLogin: true },
  },
  {
    path: '/settings',
    name: 'Settings',
    component: () => import('@/settings/SettingsView.vue'),
    meta: { requiresLogin: true, ownHeading: true },
  },
  // No catch-all: an unknown path shows the frame with an empty view area.
]

/** The guard's decision: the login route instead of a route that needs login while no token is stored. */
export function guardTarget(requiresLogin: boolean, store: PreferenceStore): true | { name: 'Login' } {
  return requiresLogin && !store.has(SessionKeys.accessToken) ? { name: 'Login' } : true
}

export function createAppRouter(store: PreferenceStore, history: RouterHistory = createWebHistory('/')): Router {
  const router = createRouter({ history, routes })
  router.beforeEach((to) =>
    guardTarget(
      to.matched.some((r) => r.meta.requiresLogin),
      store,
    ),
  )
  return router
}

/**
 * Starts loading the view the page is about to show (after redirects and the guard), so that its file arrives
 * while the frame is still booting instead of after the first navigation asks for it.
 */
export function preloadStartView(
  router: Router,
  store: PreferenceStore,
  location = router.options.history.location,
): void {
  let route = router.resolve(location)
  const redirect = route.matched.find((record) => record.redirect)?.redirect
  if (typeof redirect === 'string') route = router.resolve(redirect)
  if (
    guardTarget(
      route.matched.some((record) => record.meta.requiresLogin),
      store,
    ) !== true
  )
    route = router.resolve({ name: 'Login' })
  for (const record of route.matched) {
    for (const component of Object.values(record.components ?? {})) {
      // A lazy view is a loader function; loading it again later returns the same module.
      if (typeof component === 'function' && !('displayName' in component)) {
        void (component as () => Promise<unknown>)().catch(() => undefined)
      }
    }
  }
}
