import type { InjectionKey } from 'vue'
import type { PreferenceStore } from '@/service/preferenceStore'
import type { ShellEvents } from './shellEvents'

/** What the root view needs from boot: the preference store and the shell's event channel. */
export interface FrameContext {
  store: PreferenceStore
  bridge: ShellEvents
}

export const frameContextKey: InjectionKey<FrameContext> = Symbol('frameContext')
