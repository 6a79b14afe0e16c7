// The system configuration card: fetched when the page opens, checked and sent on submit, followed by the
// restart question. While the form shows fallback values (the fetch failed), sending asks first whether those
// values are meant to replace the service's configuration.
import { shallowRef, type ShallowRef } from 'vue'
import type { Notify } from '@/frame/notify'
import type { ApiClient } from '@/service/apiClient'
import {
  configFromForm,
  fallbackForm,
  formFromConfig,
  formProblem,
  startingForm,
  type ConfigForm,
  type FormProblem,
} from './configForm'
import type { Translate } from '@/frame/i18n'
import { explainedFailure, type RestartFlow } from '../management/useManagement'

export interface UseSystemConfigOptions extends RestartFlow {
  api: Pick<ApiClient, 'getConfig' | 'updateConfig'>
  t: Translate
  notify: Notify
  /** A warning confirmation that the shown fallback values replace the service's configuration; true to go on. */
  confirmFallback: () => Promise<boolean>
  logError?: (...parts: unknown[]) => void
}

export interface UseSystemConfigReturn {
  form: ShallowRef<ConfigForm>
  /** The card's busy overlay: from creation until the first fetch ends, and while an update is sent. */
  loading: ShallowRef<boolean>
  /** True while the form holds the fallback values rather than the service's configuration. */
  showingFallback: ShallowRef<boolean>
  load: () => Promise<void>
  /** Changes one field of the form. */
  set: <K extends keyof ConfigForm>(field: K, value: ConfigForm[K]) => void
  addHotKey: () => void
  removeHotKey: (index: number) => void
  setHotKey: (index: number, field: 'name' | 'hot_key' | 'param', value: string) => void
  submit: () => Promise<void>
}

export function problemText(problem: FormProblem, t: Translate): string {
  if (problem.field === 'currentPassword') return t('settings.currentPasswordRequired')
  return t('settingsPage.outOfRange', { field: t(`settings.${problem.field}`), min: problem.min, max: problem.max })
}

export function useSystemConfig(options: UseSystemConfigOptions): UseSystemConfigReturn {
  const { api, t, notify, logError = (...parts: unknown[]) => console.error(...parts) } = options
  const form = shallowRef<ConfigForm>(startingForm())
  const loading = shallowRef(true)
  const showingFallback = shallowRef(false)

  async function load(): Promise<void> {
    loading.value = true
    try {
      form.value = formFromConfig(await api.getConfig(), form.value)
      showingFallback.value = false
    } catch (error) {
      logError('Error fetching config:', error)
      notify('error', t('settings.fetchConfigFailed'))
      form.value = fallbackForm(form.value)
      showingFallback.value = true
    } finally {
      loading.value = false
    }
  }

  function set<K extends keyof ConfigForm>(field: K, value: ConfigForm[K]): void {
    form.value = { ...form.value, [field]: value }
  }

  function setHotKeys(hotKeys: ConfigForm['hotKeys']): void {
    form.value = { ...form.value, hotKeys }
  }

  async function submit(): Promise<void> {
    const problem = formProblem(form.value)
    if (problem) {
      notify('error', problemText(problem, t))
      return
    }
    if (showingFallback.value && !(await options.confirmFallback())) return
    const sent = form.value
    loading.value = true
    try {
      await api.updateConfig(configFromForm(sent), sent.currentPassword)
    } catch (error) {
      const text = explainedFailure(error, t('settings.configUpdateFailed'))
      if (text !== null) notify('error', text)
      return
    } finally {
      loading.value = false
    }
    // What was sent is now the service's configuration.
    showingFallback.value = false
    notify('success', t('settings.configUpdatedSuccess'))
    form.value = { ...form.value, currentPassword: '' }
    if (await options.askRestart(t('settings.configUpdatedRestart'))) await options.relaunch()
  }

  return {
    form,
    loading,
    showingFallback,
    load,
    set,
    addHotKey: () => setHotKeys([...form.value.hotKeys, { name: '', hot_key: '', param: '' }]),
    removeHotKey: (index) => setHotKeys(form.value.hotKeys.filter((_, i) => i !== index)),
    setHotKey: (index, field, value) =>
      setHotKeys(form.value.hotKeys.map((item, i) => (i === index ? { ...item, [field]: value } : item))),
    submit,
  }
}
