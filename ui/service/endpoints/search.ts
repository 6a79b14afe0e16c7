// The three searches, each answered with a page of rows.
import type { ApiTransport, RequestOptions } from '../transport'
import type { ContentSearchRequest, QuickLauncherRequest, ResultPage, SearchRequest } from '../types'

export const searchEndpoints = {
  search(this: ApiTransport, request: SearchRequest, options: RequestOptions = {}): Promise<ResultPage> {
    return this.resultPage('search', request, options)
  },

  contentSearch(this: ApiTransport, request: ContentSearchRequest, options: RequestOptions = {}): Promise<ResultPage> {
    return this.resultPage('content_search', request, options)
  },

  quickLauncher(this: ApiTransport, request: QuickLauncherRequest, options: RequestOptions = {}): Promise<ResultPage> {
    return this.resultPage('quick_launcher', request, options)
  },
}
