import { describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import { SHORTCUTS_STORE_KEY, ShortcutRegistry } from './registry'
import { useShortcuts } from './useShortcuts'

function setup(stored?: string, isMac = false) {
  const storage = createMemoryStorage(stored === undefined ? {} : { [SHORTCUTS_STORE_KEY]: stored })
  const store = new PreferenceStore(storage)
  const log = vi.fn()
  const registry = new ShortcutRegistry({ store, isMac, log })
  const storedForm = () => {
    const text = storage.getItem(SHORTCUTS_STORE_KEY)
    return text === null ? null : JSON.parse(text)
  }
  return { registry, storage, log, storedForm }
}

const ctrlC = { code: 'KeyC', key: 'c', ctrlKey: true, altKey: false, shiftKey: false, metaKey: false }

describe('loading the stored overrides', () => {
  it('reads them once, on first use', () => {
    const { registry, storage } = setup(
      JSON.stringify({ version: 1, shortcuts: { 'search.copy': { key: 'k', modifiers: ['alt'] } } }),
    )
    expect(registry.getShortcut('search', 'copy')).toEqual({
      key: 'k',
      modifiers: ['alt'],
      description: 'shortcut.copy',
    })
    storage.setItem(SHORTCUTS_STORE_KEY, JSON.stringify({ version: 1, shortcuts: {} }))
    expect(registry.getShortcut('search', 'copy')?.key).toBe('k')
  })

  it.each([
    ['another version', JSON.stringify({ version: 2, shortcuts: { 'search.copy': { key: 'k', modifiers: [] } } })],
    ['no shortcuts member', JSON.stringify({ version: 1 })],
    ['a JSON array', '[]'],
  ])('ignores a stored text with %s', (_name, text) => {
    const { registry, log } = setup(text)
    expect(registry.getShortcut('search', 'copy')?.key).toBe('c')
    expect(log).not.toHaveBeenCalled()
  })

  it('ignores and logs a stored text that is not JSON', () => {
    const { registry, log } = setup('{not json')
    expect(registry.getShortcut('search', 'copy')).toEqual({
      key: 'c',
      modifiers: ['ctrl'],
      description: 'shortcut.copy',
    })
    expect(log).toHaveBeenCalledWith('Failed to load keyboard shortcuts from storage:', expect.any(SyntaxError))
  })

  it('lets a reset before any read win over the stored overrides', () => {
    const { registry, storedForm } = setup(
      JSON.stringify({ version: 1, shortcuts: { 'search.copy': { key: 'k', modifiers: [] } } }),
    )
    registry.resetAllShortcuts()
    expect(storedForm()).toEqual({ version: 1, shortcuts: {} })
    expect(registry.getShortcut('search', 'copy')?.key).toBe('c')
  })
})

describe('effective bindings', () => {
  it('gives none for an action the group does not have', () => {
    const { registry } = setup()
    expect(registry.getShortcut('launcherPanel', 'focusSearch')).toBeUndefined()
    expect(registry.getShortcut('nowhere', 'copy')).toBeUndefined()
    expect(registry.getShortcut('search', 'toString')).toBeUndefined()
  })

  it('uses only well-typed fields of an override', () => {
    const { registry } = setup(
      JSON.stringify({ version: 1, shortcuts: { 'search.copy': { key: 'k', modifiers: 'alt' } } }),
    )
    expect(registry.getShortcut('search', 'copy')).toEqual({
      key: 'k',
      modifiers: ['ctrl'],
      description: 'shortcut.copy',
    })
  })
})

describe('setting and resetting a binding', () => {
  it('removes the override when the binding equals the default', () => {
    const { registry, storedForm } = setup()
    registry.setShortcut('search', 'copy', { key: 'k', modifiers: ['ctrl'] })
    registry.setShortcut('search', 'copy', { key: 'c', modifiers: ['ctrl'] })
    expect(storedForm()).toEqual({ version: 1, shortcuts: {} })
    expect(registry.isModified('search', 'copy')).toBe(false)
  })

  it.each([
    ['an added modifier', { key: 'c', modifiers: ['ctrl', 'shift'] }],
    ['an upper-case key', { key: 'C', modifiers: ['ctrl'] }],
    ['no modifier list', { key: 'c' }],
  ] as Array<[string, { key: string; modifiers?: string[] }]>)('stores an override for %s', (_name, binding) => {
    const { registry, storedForm } = setup()
    registry.setShortcut('search', 'copy', binding)
    expect(storedForm()).toEqual({
      version: 1,
      shortcuts: { 'search.copy': { key: binding.key, modifiers: binding.modifiers ?? [] } },
    })
    expect(registry.isModified('search', 'copy')).toBe(true)
  })

  it('compares modifiers as sets', () => {
    const { registry, storedForm } = setup()
    registry.setShortcut('contentSearch', 'locateFile', { key: 'Enter', modifiers: ['ctrl', 'shift'] })
    registry.setShortcut('search', 'copy', { key: 'c', modifiers: ['ctrl'] })
    registry.setShortcut('contentSearch', 'locateFile', { key: 'Enter', modifiers: ['ctrl'] })
    expect(storedForm().shortcuts).toEqual({})
  })

  it('resets one action and all actions', () => {
    const { registry, storedForm } = setup()
    registry.setShortcut('search', 'copy', { key: 'k', modifiers: [] })
    registry.setShortcut('search', 'cut', { key: 'j', modifiers: [] })
    registry.resetShortcut('search', 'copy')
    expect(Object.keys(storedForm().shortcuts)).toEqual(['search.cut'])
    registry.resetAllShortcuts()
    expect(storedForm().shortcuts).toEqual({})
    expect(registry.getShortcut('search', 'cut')?.key).toBe('x')
  })

  it('keeps a change in memory when saving fails', () => {
    const log = vi.fn()
    const registry = new ShortcutRegistry({
      store: {
        get: () => null,
        set: () => {
          throw new Error('quota')
        },
      },
      isMac: false,
      log,
    })
    registry.setShortcut('search', 'copy', { key: 'k', modifiers: [] })
    expect(registry.getShortcut('search', 'copy')?.key).toBe('k')
    expect(log).toHaveBeenCalledWith('Failed to save keyboard shortcuts to storage:', expect.any(Error))
  })

  it('lists every group in table order with its modified flags', () => {
    const { registry } = setup()
    registry.setShortcut('launcherPanel', 'nextGroup', { key: '3', modifiers: ['alt'] })
    const all = registry.getAllShortcuts()
    expect(all.map((g) => g.viewName)).toEqual(['global', 'search', 'contentSearch', 'quickLauncher', 'launcherPanel'])
    expect(all[0].shortcuts.map((s) => s.actionName)).toEqual(['escape'])
    expect(all[4].shortcuts.map((s) => s.actionName)).toEqual([
      'openItem',
      'navigateUp',
      'navigateDown',
      'openMenu',
      'closeMenu',
      'preview',
      'locateFile',
      'copy',
      'cut',
      'prevGroup',
      'nextGroup',
    ])
    expect(all[2].shortcuts.some((s) => s.actionName === 'togglePlugin1')).toBe(false)
    expect(all[4].shortcuts.at(-1)).toEqual({
      id: 'launcherPanel.nextGroup',
      viewName: 'launcherPanel',
      actionName: 'nextGroup',
      key: '3',
      modifiers: ['alt'],
      description: 'shortcut.nextGroup',
      isModified: true,
    })
  })
})

describe('conflicts', () => {
  it.each([
    [
      'ArrowRight for preview in the search view',
      'search',
      'preview',
      { key: 'ArrowRight', modifiers: [] },
      [['search', 'openMenu']],
    ],
    [
      'Alt+1 for copy in the launcher panel',
      'launcherPanel',
      'copy',
      { key: '1', modifiers: ['alt'] },
      [['launcherPanel', 'prevGroup']],
    ],
    [
      'Escape for an action of a view group',
      'quickLauncher',
      'cut',
      { key: 'Escape', modifiers: [] },
      [['global', 'escape']],
    ],
    ['an upper-case key', 'search', 'preview', { key: 'C', modifiers: ['ctrl'] }, [['search', 'copy']]],
    ["the action's own binding", 'search', 'copy', { key: 'c', modifiers: ['ctrl'] }, []],
    ['a binding used only by another view group', 'contentSearch', 'preview', { key: '1', modifiers: ['alt'] }, []],
    ['Alt+"/" in the global group', 'global', 'escape', { key: '/', modifiers: ['alt'] }, []],
  ])('%s', (_name, group, action, binding, expected) => {
    const { registry } = setup()
    expect(registry.findConflicts(group, action, binding).map((c) => [c.viewName, c.actionName])).toEqual(expected)
  })

  it('uses effective bindings and gives the description', () => {
    const { registry } = setup()
    registry.setShortcut('search', 'cut', { key: 'q', modifiers: ['shift', 'alt'] })
    expect(registry.findConflicts('search', 'copy', { key: 'Q', modifiers: ['alt', 'shift'] })).toEqual([
      { viewName: 'search', actionName: 'cut', description: 'shortcut.cut' },
    ])
    expect(registry.findConflicts('search', 'copy', { key: 'x', modifiers: ['ctrl'] })).toEqual([])
  })
})

describe('export and import', () => {
  it('exports no overrides as version 1 with an empty map, indented by two spaces', () => {
    const { registry } = setup()
    expect(registry.exportShortcuts()).toBe('{\n  "version": 1,\n  "shortcuts": {}\n}')
  })

  it('round-trips overrides and keeps entries of unknown actions', () => {
    const a = setup()
    a.registry.setShortcut('search', 'copy', { key: 'k', modifiers: ['alt'] })
    const text = JSON.stringify({
      ...JSON.parse(a.registry.exportShortcuts()),
      shortcuts: { ...JSON.parse(a.registry.exportShortcuts()).shortcuts, 'x.unknown': { key: 'z' } },
    })
    const b = setup()
    expect(b.registry.importShortcuts(text)).toEqual({ success: true })
    expect(b.registry.getShortcut('search', 'copy')).toEqual({
      key: 'k',
      modifiers: ['alt'],
      description: 'shortcut.copy',
    })
    expect(b.storedForm().shortcuts['x.unknown']).toEqual({ key: 'z' })
  })

  it.each([
    ['version 2', JSON.stringify({ version: 2, shortcuts: {} }), 'Incompatible version'],
    ['no version', JSON.stringify({ shortcuts: {} }), 'Incompatible version'],
    ['null', 'null', 'Incompatible version'],
    ['shortcuts as a list', JSON.stringify({ version: 1, shortcuts: [] }), 'Invalid format'],
    ['shortcuts missing', JSON.stringify({ version: 1 }), 'Invalid format'],
    [
      'an entry without a group',
      JSON.stringify({ version: 1, shortcuts: { copy: { key: 'c', modifiers: [] } } }),
      'Invalid shortcut key: copy',
    ],
    [
      'an entry with an empty key',
      JSON.stringify({ version: 1, shortcuts: { 'search.copy': { key: '', modifiers: [] } } }),
      'Invalid shortcut value for: search.copy',
    ],
    [
      'an entry that is not an object',
      JSON.stringify({ version: 1, shortcuts: { 'search.copy': 'c' } }),
      'Invalid shortcut value for: search.copy',
    ],
    [
      'an entry with a numeric key',
      JSON.stringify({ version: 1, shortcuts: { 'search.copy': { key: 7 } } }),
      'Invalid shortcut value for: search.copy',
    ],
  ])('fails for %s and keeps the earlier overrides', (_name, text, error) => {
    const { registry, storedForm } = setup()
    registry.setShortcut('search', 'cut', { key: 'j', modifiers: [] })
    expect(registry.importShortcuts(text)).toEqual({ success: false, error })
    expect(registry.getShortcut('search', 'cut')?.key).toBe('j')
    expect(storedForm().shortcuts).toEqual({ 'search.cut': { key: 'j', modifiers: [] } })
  })

  it("fails with the parser's reason for a text that is not JSON", () => {
    const { registry } = setup()
    const result = registry.importShortcuts('{oops')
    let reason = ''
    try {
      JSON.parse('{oops')
    } catch (e) {
      reason = (e as Error).message
    }
    expect(result).toEqual({ success: false, error: reason })
  })
})

describe('useShortcuts', () => {
  it('lays the group over the global actions and follows overrides at once', async () => {
    const { registry } = setup(undefined, false)
    const { shortcuts, matchShortcut, formatShortcut, getShortcutParts } = useShortcuts('search', registry)
    expect(Object.keys(shortcuts.value)).toContain('escape')
    expect(matchShortcut(ctrlC, 'copy')).toBe(true)
    expect(formatShortcut('copy')).toBe('Ctrl + C')
    registry.setShortcut('search', 'copy', { key: 'c', modifiers: ['ctrl', 'shift'] })
    await nextTick()
    expect(matchShortcut(ctrlC, 'copy')).toBe(false)
    expect(getShortcutParts('copy')).toEqual(['Ctrl', 'Shift', 'C'])
    expect(matchShortcut(ctrlC, 'prevGroup')).toBe(false)
    expect(formatShortcut('prevGroup')).toBe('')
  })

  it('no longer matches the text-select press once focusSearch is rebound', () => {
    const { registry } = setup(undefined, true)
    const selectPress = { code: 'Slash', key: '/', altKey: true, ctrlKey: false, shiftKey: false, metaKey: false }
    const { matchShortcut } = useShortcuts('quickLauncher', registry)
    expect(matchShortcut(selectPress, 'focusSearch')).toBe(true)
    registry.setShortcut('quickLauncher', 'focusSearch', { key: 'f', modifiers: ['ctrl'] })
    expect(matchShortcut(selectPress, 'focusSearch')).toBe(false)
  })

  it('gives the global group alone by default', () => {
    const { registry } = setup()
    expect(Object.keys(useShortcuts(undefined, registry).shortcuts.value)).toEqual(['escape'])
  })
})
