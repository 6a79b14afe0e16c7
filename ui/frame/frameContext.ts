import { inject, type InjectionKey } from 'vue'
import { preferenceStore, type PreferenceStore } from '@/service/preferenceStore'
import type { ShellEvents } from './shellEvents'

/** What the root view needs from boot: the preference store and the shell's event channel. */
export interface FrameContext {
  store: PreferenceStore
  bridge: ShellEvents
}

export const frameContextKey: InjectionKey<FrameContext> = Symbol('frameContext')

/** The frame's preference store; a component mounted outside the frame gets the page's own. Call it in setup. */
export function useFrameStore(): PreferenceStore {
  return inject(frameContextKey, null)?.store ?? preferenceStore()
}
