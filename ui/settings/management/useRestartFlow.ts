// The restart question and the relaunch sequence as the page's cards use them, over the service client, the
// shell's command and the window; and the logout that follows a password change.
import { useRouter } from 'vue-router'
import { useFrameStore } from '@/frame/frameContext'
import { showNotice } from '@/frame/notify'
import { invoke } from '@/frame/shellBridge'
import type { ApiClient } from '@/service/apiClient'
import { ServiceSession } from '@/service/session'
import { confirmWarning } from '../notices'
import { runRelaunch } from './relaunch'
import type { Translate } from '@/frame/i18n'
import type { RestartFlow } from './useManagement'

export function useRestartFlow(api: ApiClient, t: Translate): RestartFlow & { logout: () => void } {
  const router = useRouter()
  const store = useFrameStore()
  return {
    askRestart: (text) =>
      confirmWarning(t('search.restartConfirmation'), text, t('settings.restart'), t('search.cancel')),
    relaunch: () =>
      runRelaunch({
        requestRelaunch: () => api.relaunch(),
        exitForRelaunch: () => invoke('exit_for_relaunch'),
        closeWindow: () => {
          window.close()
          return window.closed
        },
        // A page has no process of its own to end: outside the shell nothing more can be done.
        exitProcess: () => {},
        onRestartInitiated: () => showNotice('success', t('search.serverRestartInitiated')),
      }),
    logout: () => {
      new ServiceSession(store).clearLogin()
      void router.push('/login')
    },
  }
}
