// The confirmation, file download and recorder refusals of the settings page, over the page's own facilities.
import { offerDownload } from '@/files/offerDownload'
import type { RefusalReason } from './keyRecorder/keyCapture'
import type { MessageKey, Translate } from '@/frame/i18n'

export { confirmWarning } from '@/frame/confirmWarning'

/** Offers a text as a file download. */
export function saveTextFile(name: string, text: string, mediaType: string): void {
  offerDownload(new Blob([text], { type: mediaType }), name)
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
