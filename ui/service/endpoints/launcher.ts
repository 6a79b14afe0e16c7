// The launcher panel's board.
import { asArray, asObject, asText, type ApiTransport, type RequestOptions } from '../transport'
import type { LauncherGroupsReply, WireLauncherGroup } from '../types'

export const launcherEndpoints = {
  async launcherGroups(this: ApiTransport, options: RequestOptions = {}): Promise<LauncherGroupsReply> {
    const reply = await this.sendForJson('launcher_groups', options)
    const groups = asArray<unknown>(reply.groups).map((group) => {
      const g = asObject(group)
      return {
        name: asText(g.name),
        items: asArray<unknown>(g.items).filter((i): i is string => typeof i === 'string'),
      }
    })
    return { groups, icons: asObject(reply.icons) as LauncherGroupsReply['icons'] }
  },

  saveLauncherGroups(this: ApiTransport, groups: WireLauncherGroup[], options: RequestOptions = {}): Promise<void> {
    return this.sendOk('launcher_groups', { ...options, method: 'POST', body: { groups } })
  },
}
