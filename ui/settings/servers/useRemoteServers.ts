// The "Remote Servers" card: the list (shown from its cache first, then fetched), the add dialog with its
// history of recent servers, and the delete dialog with the removal account.
import { reactive, shallowRef, type ShallowRef } from 'vue'
import { failureText, type ApiClient, type RequestFailure } from '@/service/apiClient'
import type { Notify } from '@/frame/notify'
import type { PreferenceStore } from '@/service/preferenceStore'
import type { RemoteServerEntry } from '@/service/types'
import {
  REMOVAL_USER_KEY,
  completeEntries,
  emptyServerEntry,
  readCachedServers,
  removalEntries,
  showServerReply,
  type RemoteServerItem,
  type RemovalAccount,
} from './remoteServers'
import {
  readServerHistory,
  recordServers,
  saveServerHistory,
  type ServerHistoryDeps,
  type ServerHistoryEntry,
} from './serverHistory'

/** The add request's time limit. */
export const ADD_SERVER_TIMEOUT_MS = 3000

export interface UseRemoteServersOptions extends ServerHistoryDeps {
  api: Pick<ApiClient, 'remoteServers' | 'addRemoteServers' | 'removeRemoteServers'>
  store: PreferenceStore
  notify: Notify
  t: (key: string) => string
}

export interface UseRemoteServersReturn {
  servers: ShallowRef<RemoteServerItem[]>
  busy: ShallowRef<boolean>
  history: ShallowRef<ServerHistoryEntry[]>
  addOpen: ShallowRef<boolean>
  /** The add dialog's entries, edited in place by its forms. */
  addEntries: RemoteServerEntry[]
  adding: ShallowRef<boolean>
  deleteOpen: ShallowRef<boolean>
  deleting: ShallowRef<boolean>
  /** The account of removal requests: the user name is kept in the store, the password only for this visit. */
  removalAccount: RemovalAccount
  showCached: () => void
  fetchServers: () => Promise<void>
  openAdd: () => void
  addEntry: () => void
  removeEntry: (index: number) => void
  chooseHistory: (entry: ServerHistoryEntry) => void
  removeHistory: (id: string) => void
  clearHistory: () => void
  confirmAdd: () => Promise<boolean>
  openDelete: () => void
  confirmDelete: (ticked: readonly RemoteServerItem[]) => Promise<boolean>
}

export function useRemoteServers(deps: UseRemoteServersOptions): UseRemoteServersReturn {
  const { api, store, notify, t } = deps
  const servers = shallowRef<RemoteServerItem[]>([])
  const busy = shallowRef(true)
  const history = shallowRef(readServerHistory(store, deps))
  const addOpen = shallowRef(false)
  const addEntries = reactive<RemoteServerEntry[]>([emptyServerEntry()])
  const adding = shallowRef(false)
  const deleteOpen = shallowRef(false)
  const deleting = shallowRef(false)
  const removalAccount = reactive<RemovalAccount>({ username: store.get(REMOVAL_USER_KEY) ?? '', password: '' })

  function showCached(): void {
    const cached = readCachedServers(store)
    if (cached) servers.value = cached
  }

  async function fetchServers(): Promise<void> {
    busy.value = true
    try {
      servers.value = showServerReply(store, await api.remoteServers())
    } catch (error) {
      const text = failureText(error, t('settingsPage.fetchRemoteServersFailed'))
      if (text) notify('error', text)
    } finally {
      busy.value = false
    }
  }

  function openAdd(): void {
    addEntries.splice(0, addEntries.length, emptyServerEntry())
    history.value = readServerHistory(store, deps)
    addOpen.value = true
  }

  function addEntry(): void {
    addEntries.push(emptyServerEntry())
  }

  function removeEntry(index: number): void {
    addEntries.splice(index, 1)
  }

  function chooseHistory(entry: ServerHistoryEntry): void {
    if (addEntries.length === 0) addEntries.push(emptyServerEntry())
    Object.assign(addEntries[0]!, {
      name: entry.name,
      base_url: entry.base_url,
      protocol: entry.protocol,
      username: entry.username,
      password: '',
    })
  }

  function removeHistory(id: string): void {
    history.value = history.value.filter((e) => e.id !== id)
    saveServerHistory(store, history.value, deps)
  }

  function clearHistory(): void {
    history.value = []
    saveServerHistory(store, [], deps)
  }

  async function confirmAdd(): Promise<boolean> {
    const entries = completeEntries(addEntries)
    if (entries.length === 0) {
      notify('error', t('search.fillRequiredFields'))
      return false
    }
    adding.value = true
    try {
      const tokens = await api.addRemoteServers(entries, { timeoutMs: ADD_SERVER_TIMEOUT_MS })
      servers.value = showServerReply(store, tokens)
      history.value = recordServers(store, entries, deps)
      addOpen.value = false
      notify('success', t('search.remoteServersAddedSuccess'))
      return true
    } catch (error) {
      const text =
        (error as RequestFailure | undefined)?.kind === 'timeout'
          ? t('settings.serverConnectTimeout')
          : failureText(error, t('settings.serverAddFailed'))
      if (text) notify('error', text)
      return false
    } finally {
      adding.value = false
    }
  }

  function openDelete(): void {
    deleteOpen.value = true
  }

  async function confirmDelete(ticked: readonly RemoteServerItem[]): Promise<boolean> {
    if (ticked.length === 0) {
      notify('error', t('search.noServersSelected'))
      return false
    }
    deleting.value = true
    try {
      store.set(REMOVAL_USER_KEY, removalAccount.username)
      servers.value = showServerReply(store, await api.removeRemoteServers(removalEntries(ticked, removalAccount)))
      deleteOpen.value = false
      notify('success', t('search.remoteServersDeletedSuccess'))
      return true
    } catch (error) {
      const text = failureText(error, t('settingsPage.deleteRemoteServersFailed'))
      if (text) notify('error', text)
      return false
    } finally {
      deleting.value = false
    }
  }

  return {
    servers,
    busy,
    history,
    addOpen,
    addEntries,
    adding,
    deleteOpen,
    deleting,
    removalAccount,
    showCached,
    fetchServers,
    openAdd,
    addEntry,
    removeEntry,
    chooseHistory,
    removeHistory,
    clearHistory,
    confirmAdd,
    openDelete,
    confirmDelete,
  }
}
