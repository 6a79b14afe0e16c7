// The "Mount Servers" card: the mount list, the mount dialog with its rows and the unmount dialog. The list is
// fetched again after every mount and unmount.
import { reactive, shallowRef, type ShallowRef } from 'vue'
import { failureText, type ApiClient } from '@/service/apiClient'
import type { MessageKey } from '@/frame/i18n'
import type { Notify } from '@/frame/notify'
import type { MountEntry } from '@/service/types'
import { emptyMountRow, mountRequest, type MountRow } from './remoteServers'

export interface UseMountServersOptions {
  api: Pick<ApiClient, 'mounts' | 'mount' | 'unmount'>
  notify: Notify
  t: (key: string) => string
}

export interface UseMountServersReturn {
  mounts: ShallowRef<MountEntry[]>
  busy: ShallowRef<boolean>
  mountOpen: ShallowRef<boolean>
  /** The mount dialog's rows, edited in place by its forms. */
  mountRows: MountRow[]
  unmountOpen: ShallowRef<boolean>
  sending: ShallowRef<boolean>
  fetchMounts: () => Promise<void>
  openMount: () => void
  addRow: () => void
  removeRow: (index: number) => void
  confirmMount: () => Promise<boolean>
  openUnmount: () => void
  confirmUnmount: (ticked: readonly MountEntry[]) => Promise<boolean>
}

export function useMountServers(deps: UseMountServersOptions): UseMountServersReturn {
  const { api, notify, t } = deps
  const mounts = shallowRef<MountEntry[]>([])
  const busy = shallowRef(true)
  const mountOpen = shallowRef(false)
  const mountRows = reactive<MountRow[]>([emptyMountRow()])
  const unmountOpen = shallowRef(false)
  const sending = shallowRef(false)

  function report(error: unknown, text: string): void {
    const shown = failureText(error, text)
    if (shown) notify('error', shown)
  }

  async function fetchMounts(): Promise<void> {
    busy.value = true
    try {
      mounts.value = await api.mounts()
    } catch (error) {
      report(error, t('settingsPage.fetchMountServersFailed'))
    } finally {
      busy.value = false
    }
  }

  /** Sends one change; on success closes its dialog, shows the message and fetches the list again. */
  async function change(
    send: () => Promise<void>,
    dialog: ShallowRef<boolean>,
    success: MessageKey,
    failure: MessageKey,
  ): Promise<boolean> {
    sending.value = true
    try {
      await send()
    } catch (error) {
      report(error, t(failure))
      return false
    } finally {
      sending.value = false
    }
    dialog.value = false
    notify('success', t(success))
    await fetchMounts()
    return true
  }

  function openMount(): void {
    mountRows.splice(0, mountRows.length, emptyMountRow())
    mountOpen.value = true
  }

  function addRow(): void {
    mountRows.push(emptyMountRow())
  }

  function removeRow(index: number): void {
    mountRows.splice(index, 1)
  }

  function confirmMount(): Promise<boolean> {
    const request = mountRequest(mountRows)
    if (!request) {
      notify('error', t('search.fillRequiredFields'))
      return Promise.resolve(false)
    }
    return change(() => api.mount(request), mountOpen, 'search.serversMountedSuccess', 'settingsPage.mountFailed')
  }

  function openUnmount(): void {
    unmountOpen.value = true
  }

  function confirmUnmount(ticked: readonly MountEntry[]): Promise<boolean> {
    if (ticked.length === 0) {
      notify('error', t('search.noServersSelected'))
      return Promise.resolve(false)
    }
    const names = ticked.map((m) => m.name)
    return change(() => api.unmount(names), unmountOpen, 'search.serversUnmountedSuccess', 'settingsPage.unmountFailed')
  }

  return {
    mounts,
    busy,
    mountOpen,
    mountRows,
    unmountOpen,
    sending,
    fetchMounts,
    openMount,
    addRow,
    removeRow,
    confirmMount,
    openUnmount,
    confirmUnmount,
  }
}
