/**
 * The file preview shared by every list of files.
 *
 * A host view holds `const preview = usePreview()`; its Preview action calls `preview.open(target)`
 * (which also re-targets an open preview), its escape shortcut `preview.close()` while
 * `preview.isOpen.value`, and its template fills its preview slot with
 * `<FilePreview v-model:open="preview.isOpen.value" :file-info="preview.target.value" @download="…" />`.
 *
 * - `classifyName(name)` → extension, kind, highlighting language and media type.
 * - `useFilePreview(options)`: the dialog's state and numbered loads, usable without the dialog.
 * - `readTextHead(api, address, server)`: the bounded text read (`TEXT_LIMIT`, 2 MiB).
 * - `useVideoPlayer()`: the player's state, control rules, keys and timers.
 * - `providePreviewSearch(search)`: a search view's query and mode, whose hits the previews below it mark.
 */
export { default as FilePreview } from './FilePreview.vue'
export { usePreview } from './usePreview'
export type { UsePreviewReturn } from './usePreview'
export { useFilePreview, previewAddress } from './useFilePreview'
export type { PreviewFileInfo, UseFilePreviewReturn } from './useFilePreview'
export { classifyName, codeLanguageOf, mediaTypeOf, previewExtension, previewKindOf } from './kinds'
export type { PreviewKind } from './kinds'
export { readTextHead, TEXT_LIMIT } from './boundedText'
export { LoadSequence } from './loads'
export { useVideoPlayer } from './video/useVideoPlayer'
export { providePreviewSearch } from './find/previewSearch'
export type { PreviewSearch } from './find/previewSearch'
