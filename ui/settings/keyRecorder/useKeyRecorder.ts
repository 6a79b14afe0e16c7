// The recording state both recorders share: a click (or Enter or Space while focused) starts a recording; while
// it runs every key press is consumed and read by `capture`; Escape ends it with nothing; losing the focus ends
// it 100 ms later with nothing.
import { getCurrentScope, onScopeDispose, shallowRef, type ShallowRef } from 'vue'
import type { KeyPress } from '@/files/shortcuts/keys'
import type { CaptureStep, Modifier, RefusalReason } from './keyCapture'

/** The members of a key event the recorder reads and stops; a DOM KeyboardEvent fits. */
export interface RecorderKeyEvent extends KeyPress {
  preventDefault(): void
  stopPropagation(): void
}

export interface UseKeyRecorderOptions<T> {
  capture: (event: KeyPress) => CaptureStep<T>
  /** Called with the combination a recording ends with. */
  onCapture: (value: T) => void
  /** Called when a press is refused; the recording goes on. */
  onRefuse?: (reason: RefusalReason, shown: string) => void
  /** Puts the focus on the recorder's element. */
  focus?: () => void
  setTimer?: (run: () => void, ms: number) => unknown
  clearTimer?: (handle: unknown) => void
}

export interface UseKeyRecorderReturn {
  recording: ShallowRef<boolean>
  focused: ShallowRef<boolean>
  /** The modifiers held so far in this recording. */
  pendingModifiers: ShallowRef<Modifier[]>
  start: () => void
  onKeydown: (event: RecorderKeyEvent) => void
  onFocus: () => void
  onBlur: () => void
}

export const BLUR_END_MS = 100

export function useKeyRecorder<T>(options: UseKeyRecorderOptions<T>): UseKeyRecorderReturn {
  const setTimer = options.setTimer ?? ((run: () => void, ms: number) => setTimeout(run, ms))
  const clearTimer = options.clearTimer ?? ((handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>))
  const recording = shallowRef(false)
  const focused = shallowRef(false)
  const pendingModifiers = shallowRef<Modifier[]>([])
  let blurTimer: unknown = null

  function cancelBlurTimer(): void {
    if (blurTimer !== null) clearTimer(blurTimer)
    blurTimer = null
  }

  function stop(): void {
    recording.value = false
    pendingModifiers.value = []
  }

  function start(): void {
    cancelBlurTimer()
    pendingModifiers.value = []
    recording.value = true
    options.focus?.()
  }

  function onKeydown(event: RecorderKeyEvent): void {
    if (!recording.value) {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault()
        event.stopPropagation()
        start()
      }
      return
    }
    event.preventDefault()
    event.stopPropagation()
    const step = options.capture(event)
    switch (step.kind) {
      case 'cancel':
        stop()
        return
      case 'wait':
        pendingModifiers.value = step.modifiers
        return
      case 'refuse':
        options.onRefuse?.(step.reason, step.shown)
        return
      case 'capture':
        stop()
        options.onCapture(step.value)
    }
  }

  function onFocus(): void {
    focused.value = true
    cancelBlurTimer()
  }

  function onBlur(): void {
    focused.value = false
    cancelBlurTimer()
    blurTimer = setTimer(() => {
      blurTimer = null
      if (recording.value) stop()
    }, BLUR_END_MS)
  }

  if (getCurrentScope()) onScopeDispose(cancelBlurTimer)

  return { recording, focused, pendingModifiers, start, onKeydown, onFocus, onBlur }
}
