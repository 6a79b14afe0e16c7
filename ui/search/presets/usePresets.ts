// The presets of one page type over the one shared store, and the few things the preset components share:
// the store read on first use, the delete confirmation and the downloads of the export text.
import { ElMessageBox } from 'element-plus'
import 'element-plus/es/components/message-box/style/css'
import { useFrameStore } from '@/frame/frameContext'
import { offerDownload } from '@/files/offerDownload'
import { sharedPresetStore, type PagePresets, type PageType, type PresetRecord } from './presetStore'

export function usePresets(pageType: PageType): PagePresets {
  const store = useFrameStore()
  const presets = sharedPresetStore(store).forPage(pageType)
  presets.loadPresets()
  return presets
}

/** Asks before a removal; gives whether the user confirmed. */
export async function confirmDelete(text: string, title: string, confirm: string, cancel: string): Promise<boolean> {
  try {
    await ElMessageBox.confirm(text, title, { type: 'warning', confirmButtonText: confirm, cancelButtonText: cancel })
    return true
  } catch {
    return false
  }
}

export function downloadPresetText(text: string, fileName: string): void {
  offerDownload(new Blob([text], { type: 'application/json' }), fileName)
}

/** The download name of one preset's own export. */
export const presetFileName = (preset: PresetRecord) => `preset-${preset.name}.json`
