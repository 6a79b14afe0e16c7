// Wire records of the Quillmere service. Field names are exactly those sent and read over HTTP.

/** 100-nanosecond ticks since 1601-01-01 00:00 UTC; arrives as a JSON number or as a decimal text. */
export type FileTime = number | string

/** One result row. `server_name` "local" is the service the client talks to. */
export interface FileEntry {
  name: string
  server_name: string
  full_path: string
  ext: string
  size: number
  modified: FileTime
  folder: boolean
  /** Content search only. */
  score?: number
  /** Content search only, when snippets were asked for: an HTML fragment. */
  snippet?: string
}

export interface WildcardParam {
  match_prefix: boolean
  match_suffix: boolean
  match_whole_word: boolean
  match_diacritics: boolean
  ignore_punctuation: boolean
  ignore_whitespace: boolean
}

/** Body of a file-name search; also the stored form of a content rule and of a content search's file condition. */
export interface SearchRequest {
  search_content: string
  mode: string
  case_sensitive: boolean
  search_by: string
  sort_by: string
  sort_asc: boolean
  content_plugin: string[]
  kind: number
  start: number
  end: number
  path?: string
  path_mode?: string
  wildcard_param?: WildcardParam
  ext?: string[]
  modified_left?: number
  modified_right?: number
  size_left?: number
  size_right?: number
}

/** Body of the quick launcher's search: a reduced `SearchRequest`. */
export interface QuickLauncherRequest {
  search_content: string
  mode: 'wildcard'
  case_sensitive: false
  search_by: 'full_path'
  sort_by: 'modified'
  sort_asc: false
  content_plugin: string[]
  kind: number
  start: number
  end: number
}

export interface ContentSearchRequest {
  linear: boolean
  search_content: string
  mode: string
  fuzzy_distance: number
  score_top_k: number
  sort_by: string
  sort_asc: boolean
  snippet: boolean
  snippet_radius: number
  start: number
  end: number
  file_search_condition?: SearchRequest
}

/** Reply of the three search endpoints. */
export interface ResultPage<Row = FileEntry> {
  data: Row[]
  total: number
}

/** A launcher group as the service stores it: a name and path texts. */
export interface WireLauncherGroup {
  name: string
  items: string[]
}

export interface LauncherIcon {
  icon_base64: string
}

export interface LauncherGroupsReply {
  groups: WireLauncherGroup[]
  /** Keyed by path. */
  icons: Record<string, LauncherIcon>
}

export interface IconResult {
  status: string
  format?: string
  /** The image in base64 when `status` is "success". */
  data?: string
}

/** 1 copies, 2 cuts. */
export type ClipboardOperation = 1 | 2

export interface HotKeyItem {
  name: string
  hot_key: string
  param: string
}

/** The service's configuration record as read by "get_config" (missing lists read as empty). */
export interface ServiceConfig {
  server_name: string
  port_https: number
  port_http: number
  drive_list: string[]
  open_link_after_boot: boolean
  hide_console_on_startup: boolean
  max_batch: number
  hot_keys: HotKeyItem[]
}

/** Body of "update_config": empty lists travel as null. */
export interface UpdateConfigRequest extends Omit<ServiceConfig, 'drive_list' | 'hot_keys'> {
  drive_list: string[] | null
  hot_keys: HotKeyItem[] | null
  current_password: string
}

/** Protocol numbers of remote servers and call-backs: 1 "HTTP (1)", 2 "HTTPS (2)", 3 "HTTPS (3)". */
export type Protocol = 1 | 2 | 3
export const DEFAULT_PROTOCOL: Protocol = 3

export interface RemoteServerInfo {
  base_url: string
  protocol: number
}

/** Remote servers by name, in the member order of the reply. */
export type RemoteServerTokens = Record<string, RemoteServerInfo>

export interface RemoteServerEntry {
  name: string
  base_url: string
  protocol: number
  username: string
  password: string
}

export interface MountEntry {
  name: string
  success: boolean
}

export interface MountTarget {
  name: string
  monitor: boolean
}

export interface CallBack {
  base_url: string
  protocol: number
}

export interface MountRequest {
  server_names: MountTarget[]
  call_back: CallBack
}

export interface ExtensionHandler {
  ext: string
  handler: string
}

export interface ContentRules {
  rules: SearchRequest[]
  ext_handler_map: ExtensionHandler[]
}

export interface RulesProgressReply {
  is_running: boolean
  /** Seconds since 1970-01-01 UTC. */
  start_time: number
  total_file_count: number
  current_file_count: number
  message: string
}
