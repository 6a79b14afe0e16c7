// A result view's export: at most one at a time, its progress for the footer, Cancel, and the message at
// the end. The view brings its page requests, headers, file name and texts.
import { getCurrentScope, onScopeDispose, shallowRef, type ShallowRef } from 'vue'
import type { Notify } from '@/frame/notify'
import { wasAborted } from '@/service/apiClient'
import type { OfferDownload } from '@/files/offerDownload'
import { EXPORT_PAGE_SIZE, exportSearchResults, type ExportFetchPage } from './exportResults'

export interface UseResultExportOptions {
  /** Called once as an export starts: the page requests of the view's search as it is at that moment. */
  pages: () => ExportFetchPage
  /** The view's total. */
  total: () => number
  /** The six header texts in the current language. */
  headers: () => string[]
  /** The file name for an export started at `startedAt` (ms since 1970). */
  filename: (startedAt: number) => string
  /** The view's texts for "exportSuccess" and "exportFailed". */
  text: (key: 'exportSuccess' | 'exportFailed') => string
  notify: Notify
  offer?: OfferDownload
  logError?: (...args: unknown[]) => void
  now?: () => number
}

export interface UseResultExportReturn {
  running: Readonly<ShallowRef<boolean>>
  /** round(written / total × 100) of the running export. */
  percent: Readonly<ShallowRef<number>>
  /** Starts an export of the view's total (nothing while one runs); resolves when it has ended. */
  start: () => Promise<void>
  /** Aborts the running export; it ends without a message. */
  cancel: () => void
}

export function useResultExport(options: UseResultExportOptions): UseResultExportReturn {
  const running = shallowRef(false)
  const percent = shallowRef(0)
  const logError = options.logError ?? ((...args: unknown[]) => console.error(...args))
  let controller: AbortController | null = null

  async function start(): Promise<void> {
    if (running.value) return
    const total = options.total()
    const own = new AbortController()
    controller = own
    running.value = true
    percent.value = 0
    try {
      await exportSearchResults({
        fetchPage: options.pages(),
        total,
        pageSize: EXPORT_PAGE_SIZE,
        filename: options.filename((options.now ?? Date.now)()),
        headers: options.headers(),
        signal: own.signal,
        offer: options.offer,
        logError,
        onProgress: (written, all) => {
          percent.value = Math.round((written / all) * 100)
        },
      })
      options.notify('success', options.text('exportSuccess'))
    } catch (error) {
      if (!wasAborted(error, own.signal)) {
        logError('Export error:', error)
        options.notify('error', options.text('exportFailed'))
      }
    } finally {
      if (controller === own) controller = null
      running.value = false
      percent.value = 0
    }
  }

  function cancel(): void {
    controller?.abort()
  }

  if (getCurrentScope()) onScopeDispose(cancel)

  return { running, percent, start, cancel }
}
