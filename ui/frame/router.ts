// The routing table: path-based history, each view loaded on its first visit, and the login guard.
import { createRouter, createWebHistory, type RouteRecordRaw, type Router, type RouterHistory } from 'vue-router'
import type { PreferenceStore } from '@/service/preferenceStore'
import { SessionKeys } from '@/service/session'

declare module 'vue-router' {
  interface RouteMeta {
    requiresLogin?: boolean
  }
}

const EmptyView = () => import('./views/EmptyView.vue')

export const routes: RouteRecordRaw[] = [
  { path: '/', redirect: '/login' },
  { path: '/login', name: 'Login', component: () => import('@/service/login/LoginView.vue') },
  { path: '/search', name: 'Search', component: () => import('@/search/SearchView.vue'), meta: { requiresLogin: true } },
  { path: '/content-search', name: 'ContentSearch', component: EmptyView, meta: { requiresLogin: true } },
  { path: '/quick-launcher', name: 'QuickLauncher', component: EmptyView, meta: { requiresLogin: true } },
  { path: '/launcher-panel', name: 'LauncherPanel', component: EmptyView, meta: { requiresLogin: true } },
  { path: '/settings', name: 'Settings', component: EmptyView, meta: { requiresLogin: true } },
  // No catch-all: an unknown path shows the frame with an empty view area.
]

/** The guard's decision: the login route instead of a route that needs login while no token is stored. */
export function guardTarget(requiresLogin: boolean, store: PreferenceStore): true | { name: 'Login' } {
  return requiresLogin && !store.has(SessionKeys.accessToken) ? { name: 'Login' } : true
}

export function createAppRouter(store: PreferenceStore, history: RouterHistory = createWebHistory('/')): Router {
  const router = createRouter({ history, routes })
  router.beforeEach((to) => guardTarget(to.matched.some((r) => r.meta.requiresLogin), store))
  return router
}
