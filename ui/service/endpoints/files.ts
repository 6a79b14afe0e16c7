// The actions on one file: open, locate, download, icons and the clipboard of the service's machine.
import { containingFolder } from '../paths'
import {
  asArray,
  asObject,
  asText,
  encodeComponent,
  statusFailure,
  type ApiTransport,
  type RequestOptions,
} from '../transport'
import type { ClipboardOperation, IconResult } from '../types'

export const fileEndpoints = {
  openFile(this: ApiTransport, path: string, admin: boolean, options: RequestOptions = {}): Promise<void> {
    return this.sendOk('openfile', {
      ...options,
      method: 'POST',
      body: { path, work_folder: containingFolder(path), admin },
    })
  },

  /** Shows the item in the file manager of the service's machine. */
  locate(this: ApiTransport, path: string, options: RequestOptions = {}): Promise<void> {
    return this.sendOk(`locate/?path=${encodeComponent(path)}`, options)
  },

  /**
   * The download address of a file. The token travels in the query (a new browsing target cannot carry
   * headers); it is percent-encoded like the other query values.
   */
  downloadUrl(this: ApiTransport, fullPath: string, server?: string | null, withStamp = false): string {
    let url = `${this.url('download/')}${encodeComponent(fullPath)}?Authorization=${encodeComponent(this.token ?? '')}`
    if (server) url += `&x-proxy=${encodeComponent(server)}`
    if (withStamp) url += `&t=${this.now()}`
    return url
  },

  /** POST "icons_vec"; the `icons` of the reply in the order of `paths`. */
  async icons(this: ApiTransport, paths: string[], size: number, options: RequestOptions = {}): Promise<IconResult[]> {
    const reply = await this.sendForJson('icons_vec', { ...options, method: 'POST', body: { paths, size } })
    return asArray<IconResult>(reply.icons)
  },

  /** Places one file on the clipboard of the service's machine; a failure carries the service's message. */
  async clipboard(
    this: ApiTransport,
    fullPath: string,
    operation: ClipboardOperation,
    options: RequestOptions = {},
  ): Promise<void> {
    const reply = await this.send('clipboard', {
      ...options,
      server: undefined,
      method: 'POST',
      body: { files: [fullPath], operation },
    })
    if (reply.ok) return reply.release()
    let message = ''
    try {
      message = asText(asObject(await reply.json()).message)
    } catch {
      // a body that is not JSON carries no message
    }
    throw statusFailure(reply, message || `Clipboard operation failed: ${reply.statusText}`)
  },
}
