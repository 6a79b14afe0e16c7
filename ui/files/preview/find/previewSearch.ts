// How a preview learns what search its file is a hit of: the view that searched provides its query (as sent) and
// mode; every preview below it marks the hits of that search, with the row's snippet when it has one.
import { inject, provide, type InjectionKey } from 'vue'
import type { HitMode } from './hitPatterns'

export interface PreviewSearch {
  /** The query as the view sends it, in the query syntax. */
  query: string
  mode: HitMode
}

const PREVIEW_SEARCH: InjectionKey<() => PreviewSearch | null> = Symbol('preview search')

/** Called by a search view: the previews it opens mark the hits of `search()` (null: none). */
export function providePreviewSearch(search: () => PreviewSearch | null): void {
  provide(PREVIEW_SEARCH, search)
}

/** The search of the view around the preview; null outside a view that provides one. */
export function injectPreviewSearch(): (() => PreviewSearch | null) | null {
  return inject(PREVIEW_SEARCH, null)
}
