// The dialogs and file helpers of the settings page, over the component kit and the page's own facilities.
import { ElMessageBox } from 'element-plus'
import 'element-plus/es/components/message-box/style/css'
import type { RefusalReason } from './keyRecorder/keyCapture'
import type { MessageKey, Translate } from '@/frame/i18n'

/** A warning confirmation; true when the user chose the confirming button. */
export async function confirmWarning(
  title: string,
  text: string,
  confirmText: string,
  cancelText: string,
): Promise<boolean> {
  try {
    await ElMessageBox.confirm(text, title, {
      type: 'warning',
      confirmButtonText: confirmText,
      cancelButtonText: cancelText,
    })
    return true
  } catch {
    return false
  }
}

/** Offers a text as a file download. */
export function saveTextFile(name: string, text: string, mediaType: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: mediaType }))
  const link = document.createElement('a')
  link.href = url
  link.download = name
  document.body.appendChild(link)
  link.click()
  link.remove()
  setTimeout(() => URL.revokeObjectURL(url), 0)
}

const REFUSALS: Record<RefusalReason, MessageKey> = {
  shellKey: 'settingsPage.refusedShellKey',
  noModifier: 'settingsPage.refusedNoModifier',
  unknownKey: 'settingsPage.refusedUnknownKey',
}

/** What the user is told when a recorder refuses a combination. */
export function refusalText(t: Translate, reason: RefusalReason, shown: string): string {
  return t(REFUSALS[reason], { combo: shown })
}
