// What follows the catalogue's language outside the catalogue: the UI kit's own texts (its configuration
// provider's locale) and the page's language attribute, which picks the Chinese glyphs of the font stack.
import en from 'element-plus/es/locale/lang/en'
import zhCn from 'element-plus/es/locale/lang/zh-cn'
import type { Language } from 'element-plus/es/locale'
import type { Locale } from './index'

export const KIT_LOCALES: Record<Locale, Language> = { en, zh: zhCn }

export const DOCUMENT_LANGUAGES: Record<Locale, string> = { en: 'en', zh: 'zh-CN' }
