// The configuration form: the view's copy of the service's configuration record, filled from a reply, checked
// before it is sent, and turned back into the record.
import type { HotKeyItem, ServiceConfig } from '@/service/types'

export interface ConfigForm {
  serverName: string
  portHttps: number
  portHttp: number
  driveListText: string
  openLinkAfterBoot: boolean
  hideConsoleOnStartup: boolean
  maxBatch: number
  hotKeys: HotKeyItem[]
  currentPassword: string
}

export function startingForm(): ConfigForm {
  return {
    serverName: '',
    portHttps: 443,
    portHttp: 80,
    driveListText: '',
    openLinkAfterBoot: false,
    hideConsoleOnStartup: false,
    maxBatch: 1000,
    hotKeys: [],
    currentPassword: '',
  }
}

/** The values shown when the configuration cannot be fetched; the console switch keeps its value. */
export function fallbackForm(current: ConfigForm): ConfigForm {
  return {
    ...current,
    serverName: 'Quillmere Server',
    portHttps: 443,
    portHttp: 80,
    driveListText: 'C:\nD:\nE:',
    openLinkAfterBoot: true,
    maxBatch: 1000,
    hotKeys: [],
  }
}

/** The number when it is a whole number, else the starting value. */
function wholeOr(value: number, fallback: number): number {
  return Number.isInteger(value) ? value : fallback
}

/** The form filled from a reply; numbers that are not whole keep their starting values. */
export function formFromConfig(config: ServiceConfig, current: ConfigForm): ConfigForm {
  const start = startingForm()
  return {
    ...current,
    serverName: config.server_name,
    portHttps: wholeOr(config.port_https, start.portHttps),
    portHttp: wholeOr(config.port_http, start.portHttp),
    driveListText: config.drive_list.join('\n'),
    openLinkAfterBoot: config.open_link_after_boot,
    hideConsoleOnStartup: config.hide_console_on_startup,
    maxBatch: wholeOr(config.max_batch, start.maxBatch),
    hotKeys: config.hot_keys.map((item) => ({ ...item })),
  }
}

/** The drive list's lines, trimmed, without empty ones. */
export function driveLines(text: string): string[] {
  return text
    .split(/\r\n|\r|\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '')
}

export type FormProblem =
  { field: 'currentPassword' } | { field: 'portHttps' | 'portHttp' | 'maxBatch'; min: number; max: number }

const RANGES = [
  { field: 'portHttps', min: 1, max: 65535 },
  { field: 'portHttp', min: 1, max: 65535 },
  { field: 'maxBatch', min: 1, max: 10000 },
] as const

/** The first reason the form cannot be sent, or null. The current password is asked for first. */
export function formProblem(form: ConfigForm): FormProblem | null {
  if (form.currentPassword === '') return { field: 'currentPassword' }
  for (const range of RANGES) {
    const value = form[range.field]
    if (!Number.isInteger(value) || value < range.min || value > range.max) return { ...range }
  }
  return null
}

/** The record the form describes; every hot-key row goes, blank ones included. */
export function configFromForm(form: ConfigForm): ServiceConfig {
  return {
    server_name: form.serverName,
    port_https: form.portHttps,
    port_http: form.portHttp,
    drive_list: driveLines(form.driveListText),
    open_link_after_boot: form.openLinkAfterBoot,
    hide_console_on_startup: form.hideConsoleOnStartup,
    max_batch: form.maxBatch,
    hot_keys: form.hotKeys.map((item) => ({ name: item.name, hot_key: item.hot_key, param: item.param })),
  }
}
