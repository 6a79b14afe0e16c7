// The session: the version probe, the user agreement and the login.
import { asText, unreadable, type ApiTransport, type RequestOptions } from '../transport'

export const sessionEndpoints = {
  /** GET "ver" without token; the reply's `ver`, empty when it is missing. */
  async version(this: ApiTransport, options: RequestOptions & { noCache?: boolean } = {}): Promise<string> {
    const reply = await this.sendForJson('ver', { ...options, authenticated: false })
    return asText(reply.ver)
  },

  /** True when "ver" answers with a 2xx status within the time limit; never throws. */
  async probe(this: ApiTransport, timeoutMs: number, signal?: AbortSignal): Promise<boolean> {
    try {
      const reply = await this.send('ver', { authenticated: false, timeoutMs, signal })
      reply.release()
      return reply.ok
    } catch {
      return false
    }
  },

  /** The user agreement as an HTML fragment; empty when missing. */
  async agreement(this: ApiTransport, options: RequestOptions = {}): Promise<string> {
    const reply = await this.sendForJson('agreement', { ...options, authenticated: false })
    return asText(reply.agreement)
  },

  /** POST "login"; the access token of the reply. */
  async login(this: ApiTransport, username: string, password: string, options: RequestOptions = {}): Promise<string> {
    const reply = await this.sendForJson('login', {
      ...options,
      method: 'POST',
      authenticated: false,
      body: { username, password },
    })
    if (typeof reply.access_token !== 'string' || reply.access_token === '') throw unreadable('no access_token')
    return reply.access_token
  },
}
