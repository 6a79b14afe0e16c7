// The management and configuration requests of the settings page.
import { asArray, asObject, asText, unreadable, type ApiTransport, type RequestOptions } from '../transport'
import type { ServiceConfig, UpdateConfigRequest } from '../types'

export const settingsEndpoints = {
  changePassword(
    this: ApiTransport,
    oldPassword: string,
    newPassword: string,
    options: RequestOptions = {},
  ): Promise<void> {
    return this.sendOkExplained('change_password', {
      ...options,
      method: 'POST',
      body: { old_password: oldPassword, new_password: newPassword },
    })
  },

  /** Asks the service to restart; always kept alive so it completes when the window goes away. */
  relaunch(this: ApiTransport, options: RequestOptions = {}): Promise<void> {
    return this.sendOk('relaunch', { ...options, keepalive: true })
  },

  /** The number of files whose content is searchable. */
  async contentStatus(this: ApiTransport, options: RequestOptions = {}): Promise<number> {
    const reply = await this.sendForJson('content_status', { ...options, method: 'POST', jsonContentType: true })
    if (typeof reply.searchable_files !== 'number') throw unreadable('no searchable_files')
    return reply.searchable_files
  },

  /**
   * The service's configuration. Members of the wrong type read as missing: texts as empty, flags as off, lists
   * as empty (elements of the wrong shape left out), numbers as NaN, so the caller can put its own default there.
   */
  async getConfig(this: ApiTransport, options: RequestOptions = {}): Promise<ServiceConfig> {
    const reply = await this.sendForJson('get_config', options)
    const asNumber = (value: unknown) => (typeof value === 'number' ? value : Number.NaN)
    return {
      server_name: asText(reply.server_name),
      port_https: asNumber(reply.port_https),
      port_http: asNumber(reply.port_http),
      drive_list: asArray<unknown>(reply.drive_list).filter((d): d is string => typeof d === 'string'),
      open_link_after_boot: reply.open_link_after_boot === true,
      hide_console_on_startup: reply.hide_console_on_startup === true,
      max_batch: asNumber(reply.max_batch),
      hot_keys: asArray<unknown>(reply.hot_keys)
        .filter((item) => item !== null && typeof item === 'object' && !Array.isArray(item))
        .map((item) => {
          const fields = asObject(item)
          return { name: asText(fields.name), hot_key: asText(fields.hot_key), param: asText(fields.param) }
        }),
    }
  },

  /** Sends the configuration; empty lists travel as null. */
  updateConfig(
    this: ApiTransport,
    config: ServiceConfig,
    currentPassword: string,
    options: RequestOptions = {},
  ): Promise<void> {
    const body: UpdateConfigRequest = {
      ...config,
      drive_list: config.drive_list.length ? config.drive_list : null,
      hot_keys: config.hot_keys.length ? config.hot_keys : null,
      current_password: currentPassword,
    }
    return this.sendOkExplained('update_config', { ...options, method: 'POST', body })
  },
}
