// The presets of one page type over the one shared store, and the few things the preset components share:
// the store read on first use, the removal with its confirmation and the downloads of the export text.
import { confirmWarning } from '@/frame/confirmWarning'
import { useFrameStore } from '@/frame/frameContext'
import type { Translate } from '@/frame/i18n'
import { showNotice } from '@/frame/notify'
import { offerDownload } from '@/files/offerDownload'
import { sharedPresetStore, type PagePresets, type PageType, type PresetRecord } from './presetStore'

export function usePresets(pageType: PageType): PagePresets {
  const store = useFrameStore()
  const presets = sharedPresetStore(store).forPage(pageType)
  presets.loadPresets()
  return presets
}

/** Removes a preset once the user has confirmed it, and says so. */
export async function removePreset(presets: PagePresets, preset: PresetRecord, t: Translate): Promise<void> {
  const text = t('preset.confirmDelete', { name: preset.name })
  if (!(await confirmWarning(t('common.confirm'), text, t('common.confirm'), t('common.cancel')))) return
  presets.deletePreset(preset.id)
  showNotice('success', t('preset.deleted'))
}

export function downloadPresetText(text: string, fileName: string): void {
  offerDownload(new Blob([text], { type: 'application/json' }), fileName)
}

/** The download name of one preset's own export. */
export const presetFileName = (preset: PresetRecord) => `preset-${preset.name}.json`
