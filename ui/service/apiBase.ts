// The service base address that the frame publishes to every view (`$apiBaseUrl`, `$updateApiBaseUrl`).
import { getCurrentInstance, inject, shallowRef, type App, type InjectionKey, type ShallowRef } from 'vue'
import { ApiClient, type ApiClientDeps } from './apiClient'
import type { ServiceSession } from './session'

export interface ApiBase {
  /** The current base address. */
  readonly url: Readonly<ShallowRef<string>>
  /** Stores the address under "apiBaseUrl" and makes it the current one at once. */
  update(url: string): void
  /** The address the client was started with, while it stands in for a stored one (see `ServiceSession`). */
  startUrlInUse(): string | null
}

export const apiBaseKey: InjectionKey<ApiBase> = Symbol('apiBase')

declare module 'vue' {
  interface ComponentCustomProperties {
    $apiBaseUrl: string
    $updateApiBaseUrl: (url: string) => void
  }
}

export function createApiBase(session: ServiceSession): ApiBase {
  const url = shallowRef(session.baseUrl)
  return {
    url,
    update(next: string) {
      session.setBaseUrl(next)
      url.value = next
    },
    startUrlInUse: () => session.startUrlInUse,
  }
}

/** Publishes the base address to every component of `app`, both injected and as global properties. */
export function installApiBase(app: App, apiBase: ApiBase): void {
  app.provide(apiBaseKey, apiBase)
  Object.defineProperty(app.config.globalProperties, '$apiBaseUrl', {
    get: () => apiBase.url.value,
    configurable: true,
  })
  app.config.globalProperties.$updateApiBaseUrl = apiBase.update
}

export function useApiBase(): ApiBase {
  const apiBase = getCurrentInstance() ? inject(apiBaseKey, null) : null
  if (!apiBase) throw new Error('useApiBase() needs the frame to provide the base address')
  return apiBase
}

/**
 * A client for the base address as it is when the calling view is created; a view that already exists
 * keeps that address even when the base address changes later.
 */
export function useApiClient(deps?: ApiClientDeps): ApiClient {
  return new ApiClient(useApiBase().url.value, deps)
}
