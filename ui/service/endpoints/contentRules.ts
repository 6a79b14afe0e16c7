// The content rules, their writing and its progress.
import { asArray, asObject, asText, statusFailure, type ApiTransport, type RequestOptions } from '../transport'
import type { ContentRules, RulesProgressReply, SearchRequest } from '../types'

export const contentRuleEndpoints = {
  async contentRules(this: ApiTransport, options: RequestOptions = {}): Promise<ContentRules> {
    const reply = await this.sendForJson('get_rules', options)
    return {
      // A rule is an object: anything else in the list could not be opened or sent back as a rule.
      rules: asArray<unknown>(reply.rules).filter(
        (rule): rule is SearchRequest => rule !== null && typeof rule === 'object' && !Array.isArray(rule),
      ),
      ext_handler_map: asArray<unknown>(reply.ext_handler_map).map((entry) => {
        const e = asObject(entry)
        return { ext: asText(e.ext), handler: asText(e.handler) }
      }),
    }
  },

  /** Writes the rules; a 400 reply carries the service's `error` in `serviceMessage`, the status tells 401. */
  async writeContentRules(this: ApiTransport, rules: ContentRules, options: RequestOptions = {}): Promise<void> {
    const reply = await this.send('write_rules', { ...options, method: 'POST', body: rules })
    if (reply.ok) return reply.release()
    let error: string | undefined
    if (reply.status === 400) {
      try {
        error = asText(asObject(await reply.json()).error) || undefined
      } catch {
        // no readable error member
      }
    } else {
      reply.release()
    }
    throw statusFailure(reply, error)
  },

  async contentRulesProgress(this: ApiTransport, options: RequestOptions = {}): Promise<RulesProgressReply> {
    const reply = await this.sendForJson('write_rules_progress', options)
    return {
      is_running: reply.is_running === true,
      start_time: Number(reply.start_time) || 0,
      total_file_count: Number(reply.total_file_count) || 0,
      current_file_count: Number(reply.current_file_count) || 0,
      message: asText(reply.message),
    }
  },
}
