import { describe, expect, it } from 'vitest'
import { createCatalogue, translate } from '@/frame/i18n'
import { ShortcutRegistry } from '@/files/shortcuts/registry'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import { useShortcutsCard } from './useShortcutsCard'

createCatalogue(new PreferenceStore(createMemoryStorage({ locale: 'en' })))

/** The English catalogue, for descriptions and messages. */
const english = translate

function card(options: { confirm?: boolean; stored?: Record<string, string> } = {}) {
  const storage = createMemoryStorage(options.stored ?? {})
  const registry = new ShortcutRegistry({ store: new PreferenceStore(storage), isMac: false, log: () => {} })
  const notices: string[] = []
  const files: Array<[string, string, string]> = []
  const c = useShortcutsCard({
    registry,
    t: english,
    notify: (kind, text) => notices.push(`${kind}: ${text}`),
    confirmResetAll: async () => options.confirm ?? true,
    saveFile: (name, text, type) => files.push([name, text, type]),
  })
  c.build()
  const row = (group: string, action: string) =>
    c.shownGroups.value.find((g) => g.viewName === group)!.rows.find((r) => r.actionName === action)!
  return { c, registry, notices, files, row }
}

describe('the shortcut list', () => {
  it('holds the five groups in order, all closed; Expand All and Collapse All open and close them', () => {
    const { c } = card()
    expect(c.shownGroups.value.map((g) => g.viewName)).toEqual([
      'global',
      'search',
      'contentSearch',
      'quickLauncher',
      'launcherPanel',
    ])
    expect(c.openSections.value).toEqual([])
    c.expandAll()
    expect(c.openSections.value).toHaveLength(5)
    c.collapseAll()
    expect(c.openSections.value).toEqual([])
  })

  it.each([
    [
      'page',
      {
        search: ['prevPage', 'nextPage', 'pageUp', 'pageDown'],
        contentSearch: ['prevPage', 'nextPage', 'pageUp', 'pageDown'],
        quickLauncher: ['prevPage', 'nextPage', 'pageUp', 'pageDown'],
      },
    ],
    ['GROUP', { launcherPanel: ['prevGroup', 'nextGroup'] }],
    ['no such action', {}],
  ])('the filter %j keeps the matching rows and hides empty groups', (text, expected) => {
    const { c } = card()
    c.filter.value = text
    expect(Object.fromEntries(c.shownGroups.value.map((g) => [g.viewName, g.rows.map((r) => r.actionName)]))).toEqual(
      expected,
    )
  })
})

describe('recording', () => {
  it('a binding in use by another action of the group warns with its description and still saves', () => {
    const { c, registry, notices, row } = card()
    c.record(row('search', 'copy'), { key: '/', modifiers: ['alt'] })
    expect(notices).toEqual(['warning: Conflict with: Focus search input', 'success: Shortcut saved'])
    expect(registry.getShortcut('search', 'copy')).toMatchObject({ key: '/', modifiers: ['alt'] })
    expect(row('search', 'copy').isModified).toBe(true)
  })

  it('a view binding equal to a global one conflicts with it; several are joined', () => {
    const { c, notices, row } = card()
    c.record(row('search', 'cut'), { key: 'Escape', modifiers: [] })
    c.record(row('quickLauncher', 'copy'), { key: 'ArrowRight', modifiers: [] })
    expect(notices.filter((n) => n.startsWith('warning'))).toEqual([
      'warning: Conflict with: Close/Cancel/Reset',
      'warning: Conflict with: Open context menu',
    ])
  })

  it('a free binding saves without a warning; one equal to the default removes the mark and the override', () => {
    const { c, registry, notices, row } = card()
    c.record(row('search', 'copy'), { key: 'k', modifiers: ['ctrl', 'shift'] })
    expect(notices).toEqual(['success: Shortcut saved'])
    expect(row('search', 'copy').isModified).toBe(true)
    c.record(row('search', 'copy'), { key: 'c', modifiers: ['ctrl'] })
    expect(row('search', 'copy').isModified).toBe(false)
    expect(registry.overrides).toEqual({})
  })

  it('a row reset removes that override only', () => {
    const { c, row } = card()
    c.record(row('search', 'copy'), { key: 'k', modifiers: ['ctrl'] })
    c.record(row('search', 'cut'), { key: 'j', modifiers: ['ctrl'] })
    c.reset(row('search', 'copy'))
    expect(row('search', 'copy').isModified).toBe(false)
    expect(row('search', 'cut').isModified).toBe(true)
  })

  it.each([
    [true, false, 'success: All shortcuts reset to default'],
    [false, true, undefined],
  ])('Reset All confirmed: %s', async (confirmed, stillModified, notice) => {
    const { c, row, notices } = card({ confirm: confirmed })
    c.record(row('global', 'escape'), { key: 'q', modifiers: ['ctrl'] })
    notices.length = 0
    await c.resetAll()
    expect(row('global', 'escape').isModified).toBe(stillModified)
    expect(notices[0]).toBe(notice)
  })
})

describe('export and import', () => {
  it('exports the overrides as keyboard-shortcuts.json, and the file imports back into a fresh table', async () => {
    const first = card()
    first.c.record(first.row('search', 'copy'), { key: 'k', modifiers: ['ctrl', 'shift'] })
    first.c.exportShortcuts()
    expect(first.notices.at(-1)).toBe('success: Shortcuts exported')
    const [[name, text, type]] = first.files
    expect([name, type]).toEqual(['keyboard-shortcuts.json', 'application/json'])

    const second = card()
    await second.c.importFrom(async () => text)
    expect(second.notices).toEqual(['success: Shortcuts imported successfully'])
    expect(second.row('search', 'copy')).toMatchObject({ key: 'k', modifiers: ['ctrl', 'shift'], isModified: true })
  })

  it.each([
    ['a text that is not JSON', async () => '{', /^error: Failed to import shortcuts: .+/],
    [
      'another version',
      async () => '{"version":2,"shortcuts":{}}',
      /^error: Failed to import shortcuts: Incompatible version$/,
    ],
    ['an unreadable file', () => Promise.reject(new Error('NotReadableError')), /^error: Invalid file format$/],
  ])('%s changes nothing', async (_label, read, notice) => {
    const { c, row, notices } = card()
    c.record(row('search', 'copy'), { key: 'k', modifiers: ['ctrl'] })
    notices.length = 0
    await c.importFrom(read)
    expect(notices).toHaveLength(1)
    expect(notices[0]).toMatch(notice)
    expect(row('search', 'copy')).toMatchObject({ key: 'k', isModified: true })
  })
})
