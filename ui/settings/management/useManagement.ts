// The management card: the password form, Restart and the count of searchable files.
import { reactive, shallowRef, type ShallowRef } from 'vue'
import type { Notify } from '@/frame/notify'
import { failureText, type ApiClient } from '@/service/apiClient'
import type { Translate } from '@/frame/i18n'

/** The restart question and the relaunch sequence, shared by every restart path of the page. */
export interface RestartFlow {
  /** The warning confirmation titled "Restart Confirmation" with Restart and Cancel; true for Restart. */
  askRestart: (text: string) => Promise<boolean>
  /** The relaunch sequence; resolves once the relaunch request has settled. */
  relaunch: () => Promise<unknown>
}

export interface UseManagementOptions extends RestartFlow {
  api: Pick<ApiClient, 'changePassword' | 'contentStatus'>
  t: Translate
  notify: Notify
  /** Ends the session and shows the login page. */
  logout: () => void
}

export interface UseManagementReturn {
  passwordForm: { oldPassword: string; newPassword: string }
  busy: ShallowRef<boolean>
  changePassword: () => Promise<void>
  restart: () => Promise<void>
  showSearchableFiles: () => Promise<void>
}

/** A failure's text: the view's own, followed by the service's explanation when it gave one. */
export function explainedFailure(error: unknown, own: string): string | null {
  const text = failureText(error, own)
  if (text === null || text === own) return text
  return `${own}: ${text}`
}

export function useManagement(options: UseManagementOptions): UseManagementReturn {
  const { api, t, notify } = options
  const passwordForm = reactive({ oldPassword: '', newPassword: '' })
  const busy = shallowRef(false)

  async function changePassword(): Promise<void> {
    busy.value = true
    try {
      await api.changePassword(passwordForm.oldPassword, passwordForm.newPassword)
    } catch (error) {
      const text = explainedFailure(error, t('search.passwordChangeFailed'))
      if (text !== null) notify('error', text)
      return
    } finally {
      busy.value = false
    }
    notify('success', t('search.passwordChangedSuccess'))
    if (!(await options.askRestart(t('search.passwordChangedRestart')))) return
    // The old session ends with the old password: once the relaunch request is answered, log out.
    await options.relaunch()
    options.logout()
  }

  async function restart(): Promise<void> {
    if (await options.askRestart(t('search.restartServerConfirm'))) await options.relaunch()
  }

  async function showSearchableFiles(): Promise<void> {
    try {
      const count = await api.contentStatus()
      notify('info', `${t('settings.searchableFiles')}: ${count}`)
    } catch (error) {
      const text = failureText(error, t('settingsPage.fetchSearchableFilesFailed'))
      if (text !== null) notify('error', text)
    }
  }

  return { passwordForm, busy, changePassword, restart, showSearchableFiles }
}
