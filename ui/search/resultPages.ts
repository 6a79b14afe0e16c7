// Each result page's facts, one row a page: its option table, the endpoint its runs and its export ask, the keys
// of its display settings, its export's file name, the key of its history list, the file name of its presets'
// export, the order in which its keys try their actions, its search field's id and the catalogue keys of the
// texts the shared parts show for it. A row's name is the page type its presets carry. A further result view is
// one more row.
import type { ShortcutAction } from '@/files'
import type { MessageKey } from '@/frame/i18n'
import type { ApiClient, RequestOptions } from '@/service/apiClient'
import type { ContentSearchRequest, QuickLauncherRequest, ResultPage, SearchRequest } from '@/service/types'
import { CONTENT_SEARCH_FIELDS, ContentViewKeys, type ContentSearchOptions } from './options/contentSearchOptions'
import { FILE_SEARCH_FIELDS, FileSearchViewKeys, type FileSearchOptions } from './options/fileSearchOptions'
import { LAUNCHER_SEARCH_FIELDS, LauncherViewKeys, type LauncherSearchOptions } from './options/launcherSearchOptions'
import type { OptionTable } from './options/optionFields'
import { GENERIC_ACTIONS } from './resultView/resultKeys'

/** The catalogue keys of the texts the shared parts of a result page show, by the name they look each up with. */
export interface PageTexts {
  searchContent: MessageKey
  searchContentPlaceholder: MessageKey
  reset: MessageKey
  searchFailed: MessageKey
  /** The standard columns' headers (Extensions only where the page shows that column). */
  name: MessageKey
  server: MessageKey
  extensions?: MessageKey
  fullPath: MessageKey
  size: MessageKey
  modified: MessageKey
  /** The footer. */
  total: MessageKey
  pageSelection: MessageKey
  pageSize: MessageKey
  fontSize: MessageKey
  rowHeight: MessageKey
  /** The export's button, its cancel button and its messages. */
  export: MessageKey
  cancel: MessageKey
  exportSuccess: MessageKey
  exportFailed: MessageKey
  /** The export's six headers, in column order. */
  exportHeaders: readonly [MessageKey, MessageKey, MessageKey, MessageKey, MessageKey, MessageKey]
}

/** A text of a page by its name. */
export type PageText = Exclude<keyof PageTexts, 'exportHeaders'>

export interface ResultPageRow<T, Body> {
  fields: OptionTable<T, Body>
  send: (api: ApiClient, body: Body, options: RequestOptions) => Promise<ResultPage>
  /** Where the page keeps its page selection and display settings. */
  viewKeys: { pageSelection: string; pageSize: string; fontSize: string; rowHeight: string }
  /** The export's file name before its time stamp. */
  exportName: string
  historyKey: string
  /** The download name of the presets' "Export All". */
  presetsFile: string
  keyOrder: readonly ShortcutAction[]
  fieldId: string
  texts: PageTexts
}

const FILE_SEARCH_PAGE: ResultPageRow<FileSearchOptions, SearchRequest> = {
  fields: FILE_SEARCH_FIELDS,
  send: (api, body, options) => api.search(body, options),
  viewKeys: FileSearchViewKeys,
  exportName: 'search_results',
  historyKey: 'search_history_file',
  presetsFile: 'presets-file-search.json',
  // The generic actions, then its plugin and kind keys.
  keyOrder: [...GENERIC_ACTIONS, 'togglePlugin1', 'togglePlugin2', 'togglePlugin3', 'cycleKind'],
  fieldId: 'search-content',
  texts: {
    searchContent: 'search.searchContent',
    searchContentPlaceholder: 'search.searchContentPlaceholder',
    reset: 'search.reset',
    searchFailed: 'search.searchFailed',
    name: 'search.name',
    server: 'search.server',
    extensions: 'search.extensions',
    fullPath: 'search.fullPath',
    size: 'search.size',
    modified: 'search.modified',
    total: 'search.total',
    pageSelection: 'search.pageSelection',
    pageSize: 'search.pageSize',
    fontSize: 'search.fontSize',
    rowHeight: 'search.rowHeight',
    export: 'search.export',
    cancel: 'search.cancel',
    exportSuccess: 'search.exportSuccess',
    exportFailed: 'search.exportFailed',
    exportHeaders: [
      'search.exportHeaderName',
      'search.exportHeaderServer',
      'search.exportHeaderExt',
      'search.exportHeaderFullPath',
      'search.exportHeaderSize',
      'search.exportHeaderModified',
    ],
  },
}

const CONTENT_SEARCH_PAGE: ResultPageRow<ContentSearchOptions, ContentSearchRequest> = {
  fields: CONTENT_SEARCH_FIELDS,
  send: (api, body, options) => api.contentSearch(body, options),
  viewKeys: ContentViewKeys,
  exportName: 'content_search_results',
  historyKey: 'search_history_content',
  presetsFile: 'presets-content-search.json',
  // No plugin or kind keys.
  keyOrder: [
    'focusSearch',
    'prevPage',
    'nextPage',
    'openItem',
    'navigateUp',
    'navigateDown',
    'openMenu',
    'closeMenu',
    'copy',
    'cut',
    'toggleAdvanced',
    'preview',
    'locateFile',
    'pageUp',
    'pageDown',
  ],
  fieldId: 'content-search-content',
  // The export carries the file-name page's texts.
  texts: {
    ...FILE_SEARCH_PAGE.texts,
    searchContent: 'contentSearch.searchContent',
    searchContentPlaceholder: 'contentSearch.searchContentPlaceholder',
    reset: 'contentSearch.reset',
    searchFailed: 'contentSearch.searchFailed',
    name: 'contentSearch.name',
    server: 'contentSearch.server',
    extensions: undefined,
    fullPath: 'contentSearch.fullPath',
    size: 'contentSearch.size',
    modified: 'contentSearch.modified',
    total: 'contentSearch.total',
    pageSelection: 'contentSearch.pageSelection',
    pageSize: 'contentSearch.pageSize',
    fontSize: 'contentSearch.fontSize',
    rowHeight: 'contentSearch.rowHeight',
  },
}

const LAUNCHER_PAGE: ResultPageRow<LauncherSearchOptions, QuickLauncherRequest> = {
  fields: LAUNCHER_SEARCH_FIELDS,
  send: (api, body, options) => api.quickLauncher(body, options),
  viewKeys: LauncherViewKeys,
  exportName: 'quick_launcher_results',
  historyKey: 'search_history_launcher',
  presetsFile: 'presets-quick-launcher.json',
  // The file-name page's without the advanced section, paging before copying.
  keyOrder: [
    'openItem',
    'focusSearch',
    'prevPage',
    'nextPage',
    'navigateUp',
    'navigateDown',
    'openMenu',
    'closeMenu',
    'preview',
    'locateFile',
    'pageUp',
    'pageDown',
    'copy',
    'cut',
    'togglePlugin1',
    'togglePlugin2',
    'togglePlugin3',
    'cycleKind',
  ],
  fieldId: 'quick-launcher-content',
  texts: {
    searchContent: 'launcher.quick.searchContent',
    searchContentPlaceholder: 'launcher.quick.searchContentPlaceholder',
    reset: 'launcher.quick.reset',
    searchFailed: 'launcher.quick.searchFailed',
    name: 'launcher.quick.name',
    server: 'launcher.quick.server',
    extensions: 'launcher.quick.extensions',
    fullPath: 'launcher.quick.fullPath',
    size: 'launcher.quick.size',
    modified: 'launcher.quick.modified',
    total: 'launcher.quick.total',
    pageSelection: 'launcher.quick.pageSelection',
    pageSize: 'launcher.quick.pageSize',
    fontSize: 'launcher.quick.fontSize',
    rowHeight: 'launcher.quick.rowHeight',
    export: 'launcher.quick.export',
    cancel: 'launcher.quick.cancel',
    exportSuccess: 'launcher.quick.exportSuccess',
    exportFailed: 'launcher.quick.exportFailed',
    exportHeaders: [
      'launcher.quick.name',
      'launcher.quick.server',
      'launcher.quick.extension',
      'launcher.quick.fullPath',
      'launcher.quick.size',
      'launcher.quick.modified',
    ],
  },
}

export const RESULT_PAGES = {
  search: FILE_SEARCH_PAGE,
  contentSearch: CONTENT_SEARCH_PAGE,
  quickLauncher: LAUNCHER_PAGE,
}

export type PageType = keyof typeof RESULT_PAGES
export const PAGE_TYPES = Object.keys(RESULT_PAGES) as PageType[]

/** The option record of a page. */
export type PageOptions<P extends PageType> =
  (typeof RESULT_PAGES)[P] extends ResultPageRow<infer T, infer _Body> ? T : never
/** The request body of a page. */
export type PageRequest<P extends PageType> =
  (typeof RESULT_PAGES)[P] extends ResultPageRow<infer _T, infer Body> ? Body : never

/** The row of a page, typed over its own record and request. */
export function resultPage<P extends PageType>(pageType: P): ResultPageRow<PageOptions<P>, PageRequest<P>> {
  return RESULT_PAGES[pageType] as unknown as ResultPageRow<PageOptions<P>, PageRequest<P>>
}

/** One value per page, worked out from its row. */
export function perPage<V>(of: <P extends PageType>(row: ResultPageRow<PageOptions<P>, PageRequest<P>>) => V): {
  [P in PageType]: V
} {
  return Object.fromEntries(PAGE_TYPES.map((pageType) => [pageType, of(resultPage(pageType))])) as {
    [P in PageType]: V
  }
}
