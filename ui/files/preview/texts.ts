// The dialog's own texts in both languages, chosen by the current locale.
import type { Locale } from '@/frame/i18n'

export type PreviewTextKey = 'previewOf' | 'download' | 'close' | 'unsupportedFormat' | 'notText' | 'encodingOf' | 'previewError' | 'downloadFile'

export const PREVIEW_TEXTS: Record<Locale, Record<PreviewTextKey, string>> = {
  en: {
    previewOf: 'Preview: ',
    download: 'Download',
    close: 'Close',
    unsupportedFormat: 'Unsupported file format',
    notText: 'Not a text file',
    encodingOf: 'Encoding: ',
    previewError: 'Preview failed',
    downloadFile: 'Download File',
  },
  zh: {
    previewOf: '预览：',
    download: '下载',
    close: '关闭',
    unsupportedFormat: '不支持的文件格式',
    notText: '不是文本文件',
    encodingOf: '编码：',
    previewError: '预览失败',
    downloadFile: '下载文件',
  },
}

export function previewText(locale: string, key: PreviewTextKey): string {
  return (PREVIEW_TEXTS[locale as Locale] ?? PREVIEW_TEXTS.zh)[key]
}

/** "Showing the first 2 MiB of 1.00 GB": the notice above a text cut at the limit. */
export function truncatedNotice(limitBytes: number, totalText: string): string {
  return `Showing the first ${limitBytes / 1048576} MiB of ${totalText}`
}
