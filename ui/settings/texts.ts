// Texts of the settings page that the shared catalogue does not hold, in both languages. Keys start with "own.";
// `settingsTranslator` looks them up here and every other key in the catalogue. The server cards read the
// removal account's texts (where the account is set) straight from the table.
import { useI18n } from 'vue-i18n'
import { lookupText, type TextTables } from '@/launchers/textTable'

export const SETTINGS_TEXTS: TextTables = {
  en: {
    outOfRange: '{field} must be a whole number from {min} to {max}',
    fallbackTitle: 'Configuration not loaded',
    fallbackQuestion:
      'The current configuration could not be fetched; the form shows default values. Send these values to replace the service configuration?',
    replace: 'Replace',
    modifiersOnly: 'Hold the modifiers and press a key',
    refusedShellKey: '"{combo}" cannot be registered as a global hotkey: use a letter or ` with modifiers',
    refusedNoModifier: '"{combo}" needs Ctrl, Alt or Win: a bare key would be taken from every application',
    refusedUnknownKey: 'That key cannot be recorded',
    notRegistered: 'The client cannot register this hotkey',
    clearHotkey: 'Clear hotkey',
    showPassword: 'Show password',
    hotKeyRow: 'Hot key {n}',
    removalAccount: 'Removal Account',
    removalAccountHint: 'Sent with every removal. The password is kept only while this page is open.',
    noRunStarted: 'the service has not started the update',
  },
  zh: {
    outOfRange: '{field} 必须是 {min} 到 {max} 之间的整数',
    fallbackTitle: '未加载配置',
    fallbackQuestion: '无法获取当前配置，表单显示的是默认值。要用这些值替换服务的配置吗？',
    replace: '替换',
    modifiersOnly: '按住修饰键后再按一个键',
    refusedShellKey: '“{combo}” 无法注册为全局热键：请使用字母或 ` 加修饰键',
    refusedNoModifier: '“{combo}” 需要 Ctrl、Alt 或 Win：单独的按键会被所有应用抢占',
    refusedUnknownKey: '无法录制该按键',
    notRegistered: '客户端无法注册此热键',
    clearHotkey: '清除热键',
    showPassword: '显示密码',
    hotKeyRow: '热键 {n}',
    removalAccount: '删除账户',
    removalAccountHint: '每次删除时发送。密码仅在此页面打开期间保留。',
    noRunStarted: '服务尚未开始更新',
  },
}

export type Translate = (key: string, values?: Record<string, string | number>) => string

/** One lookup for the page: "own." keys from the table above in `locale()`, the rest through `catalogue`. */
export function settingsTranslator(catalogue: Translate, locale: () => string): Translate {
  return (key, values) =>
    key.startsWith('own.') ? lookupText(SETTINGS_TEXTS, locale(), key.slice(4), values) : catalogue(key, values)
}

/** The page's lookup inside a component: follows the catalogue's active language. */
export function useSettingsText(): Translate {
  const { t, locale } = useI18n()
  return settingsTranslator((key, values) => (values ? t(key, values) : t(key)), () => locale.value)
}
