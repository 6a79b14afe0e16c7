// Every request the client sends, as the client (`service/apiClient.ts`: its core `transport.ts` and the endpoint
// modules under `endpoints/`) and its callers send them: the endpoint, the method,
// who sends it, and which failure tables cover it. Both tables check that they cover their part of this list, and
// the first checks this list against the client's source, so an endpoint added there without a row here fails.
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'

export const CLIENT_ENDPOINTS = [
  {
    endpoint: 'ver',
    method: 'GET',
    table: 'views',
    callers: 'frame (version display), login view (address probe, version), port scan (port probe, time limit)',
  },
  { endpoint: 'agreement', method: 'GET', table: 'views', callers: 'login view' },
  { endpoint: 'login', method: 'POST', table: 'views', callers: 'login view (time limit)' },
  {
    endpoint: 'search',
    method: 'POST',
    table: ['views', 'settings'],
    callers: 'file-name search view, its export; settings: the rule dialog',
  },
  { endpoint: 'content_search', method: 'POST', table: 'views', callers: 'content search view, its export' },
  { endpoint: 'quick_launcher', method: 'POST', table: 'views', callers: 'quick launcher view, its export' },
  { endpoint: 'launcher_groups', method: 'GET', table: 'views', callers: 'launcher panel (board read, icon refresh)' },
  { endpoint: 'launcher_groups', method: 'POST', table: 'views', callers: 'launcher panel (board write)' },
  { endpoint: 'openfile', method: 'POST', table: 'views', callers: 'file actions: Open, Open as Admin' },
  { endpoint: 'locate/', method: 'GET', table: 'views', callers: 'file actions: Show in Folder' },
  {
    endpoint: 'download/',
    method: 'GET',
    table: 'views',
    callers: 'file actions: Download (new window); preview (text fetch, documents)',
  },
  { endpoint: 'icons_vec', method: 'POST', table: 'views', callers: 'result views (row icons)' },
  { endpoint: 'clipboard', method: 'POST', table: 'views', callers: 'file actions: Copy, Cut' },
  { endpoint: 'change_password', method: 'POST', table: 'settings', callers: 'settings: management card' },
  { endpoint: 'relaunch', method: 'GET', table: 'settings', callers: 'settings: every restart path' },
  { endpoint: 'content_status', method: 'POST', table: 'settings', callers: 'settings: Searchable Files' },
  { endpoint: 'get_config', method: 'GET', table: 'settings', callers: 'settings: configuration card' },
  { endpoint: 'update_config', method: 'POST', table: 'settings', callers: 'settings: configuration card' },
  { endpoint: 'login_remote', method: 'GET', table: 'settings', callers: 'settings: remote servers card' },
  { endpoint: 'login_remote', method: 'POST', table: 'settings', callers: 'settings: add server (time limit)' },
  { endpoint: 'login_remote', method: 'DELETE', table: 'settings', callers: 'settings: delete server' },
  { endpoint: 'mount', method: 'GET', table: 'settings', callers: 'settings: mount servers card' },
  { endpoint: 'mount', method: 'POST', table: 'settings', callers: 'settings: mount dialog' },
  { endpoint: 'unmount', method: 'POST', table: 'settings', callers: 'settings: unmount dialog' },
  { endpoint: 'get_rules', method: 'GET', table: 'settings', callers: 'settings: content rules card' },
  { endpoint: 'write_rules', method: 'POST', table: 'settings', callers: 'settings: Update Content Rules' },
  {
    endpoint: 'write_rules_progress',
    method: 'GET',
    table: 'settings',
    callers: 'settings: progress poll (time limit)',
  },
]

const key = ({ endpoint, method }) => `${method ?? '*'} ${endpoint}`

/**
 * The entries of `table` that `rows` leave out, and the rows that name no entry of it. A row without a method
 * stands for the only method of its endpoint.
 */
export function coverageGaps(table, rows) {
  const listed = CLIENT_ENDPOINTS.filter((e) => [e.table].flat().includes(table))
  const methodOf = (row) => row.method ?? listed.find((e) => e.endpoint === row.endpoint)?.method
  const covered = new Set(rows.map((row) => key({ endpoint: row.endpoint, method: methodOf(row) })))
  return {
    uncovered: listed.filter((e) => !covered.has(key(e))).map(key),
    unlisted: [...covered].filter((k) => !listed.some((e) => key(e) === k)),
  }
}

/** The client's source: its core and the endpoint modules of every area, as one text. */
export function clientSource(uiDir) {
  const service = path.join(uiDir, 'service')
  const endpoints = readdirSync(path.join(service, 'endpoints'))
    .filter((name) => name.endsWith('.ts') && !name.endsWith('.test.ts'))
    .map((name) => path.join(service, 'endpoints', name))
  return [path.join(service, 'apiClient.ts'), path.join(service, 'transport.ts'), ...endpoints]
    .map((file) => readFileSync(file, 'utf8'))
    .join('\n')
}

/** The endpoint names the client's source sends requests to (`send('x'`, `sendOk('x'`, `url('x')` …). */
export function endpointsInSource(source) {
  const names = new Set()
  for (const m of source.matchAll(
    /this\.(?:send|sendOk|sendForJson|sendOkExplained|resultPage|url)\(\s*[`']([a-z_]+\/?)/g,
  ))
    names.add(m[1])
  return [...names].sort()
}
