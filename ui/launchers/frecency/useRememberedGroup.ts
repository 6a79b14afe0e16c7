// The quick launcher's group of remembered opens: which entries it shows for the search, its selection, which
// entries failed to open, and the hooks the result pane calls on every open and on "Forget".
import { computed, shallowRef, watch, type ComputedRef, type ShallowRef } from 'vue'
import type { MessageKey } from '@/frame/i18n'
import { isLauncherItem, type ActionTarget } from '@/files/targets'
import type { PreferenceStore } from '@/service/preferenceStore'
import type { LauncherSearchOptions } from '@/search/options/launcherSearchOptions'
import type { LeadingEntries } from '@/search/resultView/leadingEntries'
import type { ResultRow } from '@/search/resultView/rows'
import { rememberedFor } from './rememberedRows'
import {
  entryKey,
  forgetEntry,
  isLearning,
  readRemembered,
  recordOpen,
  type OpenedEntry,
  type RememberedEntry,
} from './rememberedStore'

export interface UseRememberedGroupOptions {
  store: PreferenceStore
  options: LauncherSearchOptions
  now?: () => number
}

export interface UseRememberedGroupReturn {
  /** The entries shown, as rows the file actions take; none while learning is off. */
  rows: ComputedRef<ResultRow[]>
  /** "Opened before" with a search text, "Recently opened" without. */
  heading: ComputedRef<MessageKey>
  /** Keys (`entryKey`) of the entries whose last open failed. */
  failed: ShallowRef<ReadonlySet<string>>
  lead: LeadingEntries
  /** The selected entry's position, -1 for none. */
  selected: ShallowRef<number>
}

/** A remembered entry as a row: the service's size and time are not known for it. */
function asRow({ name, server_name, full_path, folder }: RememberedEntry): ResultRow {
  return { name, server_name, full_path, folder, ext: '', size: Number.NaN, modified: '' }
}

/** What an open of a quick-launcher row tells of it. */
function openedEntry(target: ActionTarget): OpenedEntry | null {
  if (isLauncherItem(target)) return null
  const { server_name, full_path, name, folder } = target
  return { server_name, full_path, name, folder }
}

export function useRememberedGroup(deps: UseRememberedGroupOptions): UseRememberedGroupReturn {
  const storeDeps = { store: deps.store, now: deps.now }
  const learning = isLearning(deps.store)
  const ranked = shallowRef<RememberedEntry[]>(learning ? readRemembered(storeDeps) : [])
  const failed = shallowRef<ReadonlySet<string>>(new Set())
  const index = shallowRef(-1)

  const rows = computed(() => rememberedFor(ranked.value, deps.options).map(asRow))
  const heading = computed<MessageKey>(() =>
    deps.options.search_content.trim() === '' ? 'launcher.frecency.recentlyOpened' : 'launcher.frecency.openedBefore',
  )
  const remembered = computed(() => new Set(ranked.value.map(entryKey)))
  watch(rows, () => (index.value = -1))

  function mark(key: string, failedNow: boolean) {
    if (failed.value.has(key) === failedNow) return
    const next = new Set(failed.value)
    if (failedNow) next.add(key)
    else next.delete(key)
    failed.value = next
  }

  const lead: LeadingEntries = {
    entries: () => rows.value,
    selected: () => index.value,
    select: (position) => (index.value = position),
    opened(target, succeeded) {
      const entry = openedEntry(target)
      if (!entry) return
      const key = entryKey(entry)
      if (!succeeded) {
        if (remembered.value.has(key)) mark(key, true)
        return
      }
      mark(key, false)
      if (isLearning(deps.store)) ranked.value = recordOpen(storeDeps, entry)
    },
    forgettable: (target) => {
      const entry = openedEntry(target)
      return entry !== null && remembered.value.has(entryKey(entry))
    },
    forget(target) {
      const entry = openedEntry(target)
      if (entry) ranked.value = forgetEntry(storeDeps, entry)
    },
  }

  return { rows, heading, failed, lead, selected: index }
}
