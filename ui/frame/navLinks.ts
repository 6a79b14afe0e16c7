// The views the navigation bar links to, with their names in the active language.
import { computed, type ComputedRef } from 'vue'
import { useI18n } from 'vue-i18n'

export interface NavLink {
  path: string
  label: string
}

export function useNavLinks(): ComputedRef<NavLink[]> {
  const { t } = useI18n()
  return computed(() => [
    { path: '/search', label: t('app.search') },
    { path: '/content-search', label: t('app.contentSearch') },
    { path: '/quick-launcher', label: t('nav.quickLauncher') },
    { path: '/launcher-panel', label: t('nav.launcherPanel') },
    { path: '/settings', label: t('app.settings') },
  ])
}
