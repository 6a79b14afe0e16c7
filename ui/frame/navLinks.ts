// The views the navigation bar links to, with their names in the active language.
import { computed, type ComputedRef } from 'vue'
import { useI18n } from 'vue-i18n'

export interface NavLink {
  path: string
  label: string
}

export function useNavLinks(): ComputedRef<NavLink[]> {
  const { t, locale } = useI18n()
  // The two launcher labels are fixed texts in each language, not catalogue entries.
  return computed(() => {
    const zh = locale.value === 'zh'
    return [
      { path: '/search', label: t('app.search') },
      { path: '/content-search', label: t('app.contentSearch') },
      { path: '/quick-launcher', label: zh ? '快速启动器' : 'Quick Launcher' },
      { path: '/launcher-panel', label: zh ? '启动器面板' : 'Launcher Panel' },
      { path: '/settings', label: t('app.settings') },
    ]
  })
}
