// The settings cards' own texts beyond the catalogue: where the removal account is set.
import type { TextTables } from '@/launchers/textTable'

export const SETTINGS_TEXTS: TextTables = {
  en: {
    removalAccount: 'Removal Account',
    removalAccountHint: 'Sent with every removal. The password is kept only while this page is open.',
  },
  zh: {
    removalAccount: '删除账户',
    removalAccountHint: '每次删除时发送。密码仅在此页面打开期间保留。',
  },
}
