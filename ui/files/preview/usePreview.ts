// A host view's side of the preview: the target and the open flag, which its keys consult (Escape
// closes the preview first) and which its `FilePreview` shows.
import { shallowRef, type ShallowRef } from 'vue'
import type { PreviewFileInfo } from './useFilePreview'

export interface UsePreviewReturn {
  target: ShallowRef<PreviewFileInfo | null>
  isOpen: ShallowRef<boolean>
  /** Opens the preview on a file, or re-targets the open preview to it. */
  open(target: PreviewFileInfo): void
  close(): void
}

export function usePreview(): UsePreviewReturn {
  const target = shallowRef<PreviewFileInfo | null>(null)
  const isOpen = shallowRef(false)
  return {
    target,
    isOpen,
    open(next) {
      target.value = next
      isOpen.value = true
    },
    close() {
      isOpen.value = false
    },
  }
}
