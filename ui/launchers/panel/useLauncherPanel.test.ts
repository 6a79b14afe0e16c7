import { describe, expect, it, vi } from 'vitest'
import { shallowRef } from 'vue'
import { createCatalogue, translate } from '@/frame/i18n'
import { DEFAULT_SHORTCUTS } from '@/files/shortcuts/table'
import { matchBinding } from '@/files/shortcuts/keys'
import { ApiClient } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import type { ResultKeyEvent } from '@/search/resultView/resultKeys'
import type { LauncherItem } from './board'
import { handlePanelKey, type PanelKeyDeps } from './panelKeys'
import { useLauncherPanel } from './useLauncherPanel'

createCatalogue(new PreferenceStore(createMemoryStorage({ locale: 'en' })))

interface Stored {
  groups: { name: string; items: string[] }[]
}

/** A stand-in service keeping one board; `failWrites` / `failReads` make it answer 500. */
function setup(initial: Stored['groups'], opts: { failWrites?: boolean; failReads?: boolean; confirm?: boolean } = {}) {
  const stored: Stored = { groups: initial }
  const writes: Stored['groups'][] = []
  const store = new PreferenceStore(createMemoryStorage({ access_token: 'tok' }))
  const fetch = vi.fn(async (_url: string | URL | Request, init?: RequestInit) => {
    if (init?.method === 'POST') {
      if (opts.failWrites) return new Response('no', { status: 500 })
      stored.groups = JSON.parse(String(init.body)).groups
      writes.push(stored.groups)
      return new Response('{}')
    }
    if (opts.failReads) return new Response('no', { status: 500 })
    return new Response(JSON.stringify({ groups: stored.groups, icons: { '/A/new': { icon_base64: 'QUJD' } } }))
  })
  const api = new ApiClient('http://svc', { fetch: fetch as unknown as typeof globalThis.fetch, store })
  const notices: string[] = []
  const questions: string[] = []
  const panel = useLauncherPanel({
    api,
    t: translate,
    notify: (kind, text) => notices.push(`${kind}:${text}`),
    confirm: async (text) => (questions.push(text), opts.confirm ?? true),
  })
  return { panel, stored, writes, notices, questions }
}

const groupNames = (panel: ReturnType<typeof useLauncherPanel>) => panel.board.value.map((g) => g.name)

describe('launcher panel state', () => {
  it('reads the board, and keeps it with a message when the read fails', async () => {
    const s = setup([{ name: 'A', items: ['/A/x', 'Notepad.exe'] }])
    expect(await s.panel.load()).toBe(true)
    expect(s.panel.items.value.map((i) => [i.name, i.needsPath])).toEqual([
      ['x', false],
      ['Notepad.exe', true],
    ])
    const failing = setup([], { failReads: true })
    expect(await failing.panel.load()).toBe(false)
    expect(failing.notices).toEqual(['error:Failed to load data from server'])
  })

  it('adds a typed path without quotes to the filtered group, writes it, then refreshes icons', async () => {
    const s = setup([
      { name: 'A', items: [] },
      { name: 'B', items: [] },
    ])
    await s.panel.load()
    s.panel.setFilter(s.panel.board.value[0]!.id)
    s.panel.openAddItem()
    s.panel.pathDialog.path = '  "/A/new"  '
    await s.panel.confirmPathDialog()
    expect(s.writes).toEqual([
      [
        { name: 'A', items: ['/A/new'] },
        { name: 'B', items: [] },
      ],
    ])
    expect(s.panel.board.value[0]!.items[0]).toMatchObject({
      name: 'new',
      path: '/A/new',
      icon: 'data:image/png;base64,QUJD',
    })
    expect(s.notices).toEqual(['success:Item added to launcher'])
    expect(s.panel.pathDialog.open).toBe(false)
    // the same path again adds nothing, yet says it did
    s.panel.openAddItem()
    s.panel.pathDialog.path = '/A/new'
    await s.panel.confirmPathDialog()
    expect(s.stored.groups[0]!.items).toEqual(['/A/new'])
    expect(s.notices.at(-1)).toBe('success:Item added to launcher')
  })

  it('refuses a blank path and keeps the dialog open', async () => {
    const s = setup([{ name: 'A', items: [] }])
    await s.panel.load()
    s.panel.openAddItem()
    s.panel.pathDialog.path = '  '
    await s.panel.confirmPathDialog()
    expect(s.notices).toEqual(['warning:Please enter file path'])
    expect(s.panel.pathDialog.open).toBe(true)
    expect(s.writes).toEqual([])
  })

  it('with no group, Add Item makes an empty "Default Group" that Cancel leaves in place', async () => {
    const s = setup([])
    await s.panel.load()
    s.panel.openAddItem()
    s.panel.pathDialog.open = false
    expect(groupNames(s.panel)).toEqual(['Default Group'])
    expect(s.panel.groups.value).toEqual([])
    expect(s.writes).toEqual([])
  })

  it('a drag across groups writes the new order and reads it again, keeping the filtered group', async () => {
    const s = setup([
      { name: 'A', items: ['/a1', '/a2'] },
      { name: 'B', items: ['/b1'] },
    ])
    await s.panel.load()
    const [, a2] = s.panel.board.value[0]!.items
    expect(await s.panel.dropItem(a2!.id, s.panel.board.value[1]!.id, 0)).toBe(true)
    expect(s.writes).toEqual([
      [
        { name: 'A', items: ['/a1'] },
        { name: 'B', items: ['/a2', '/b1'] },
      ],
    ])
    expect(s.notices).toEqual(['success:Position updated'])
    // within a filtered group: the filter follows the group through the new identities of the read
    s.panel.setFilter(s.panel.board.value[1]!.id)
    const [first] = s.panel.board.value[1]!.items
    await s.panel.dropItem(first!.id, s.panel.board.value[1]!.id, 1)
    expect(s.stored.groups[1]!.items).toEqual(['/b1', '/a2'])
    expect(s.panel.groups.value.map((g) => g.group.name)).toEqual(['B'])
  })

  it('a failed write after a drag reports both messages and reads nothing', async () => {
    const s = setup([{ name: 'A', items: ['/a1', '/a2'] }], { failWrites: true })
    await s.panel.load()
    const [a1] = s.panel.board.value[0]!.items
    expect(await s.panel.dropItem(a1!.id, s.panel.board.value[0]!.id, 1)).toBe(false)
    expect(s.notices).toEqual(['error:Failed to sync to server', 'error:Failed to update position'])
    // the change stays on screen
    expect(s.panel.board.value[0]!.items.map((i) => i.path)).toEqual(['/a2', '/a1'])
  })

  it('groups: add, rename, delete with the name in the question, clear all', async () => {
    const s = setup([{ name: 'A', items: ['/a'] }])
    await s.panel.load()
    s.panel.openAddGroup()
    s.panel.groupDialog.name = '   '
    s.panel.confirmGroupDialog()
    expect(s.panel.groupDialog.open).toBe(true)
    s.panel.groupDialog.name = ' New '
    s.panel.confirmGroupDialog()
    s.panel.openRenameGroup(s.panel.board.value[0]!.id)
    s.panel.groupDialog.name = 'Renamed'
    s.panel.confirmGroupDialog()
    await s.panel.settled()
    expect(s.stored.groups).toEqual([
      { name: 'Renamed', items: ['/a'] },
      { name: 'New', items: [] },
    ])
    s.panel.setFilter(s.panel.board.value[1]!.id)
    await s.panel.deleteFilteredGroup()
    expect(s.questions).toEqual([
      'Are you sure you want to delete this group? Items in this group will be deleted. "New"',
    ])
    expect(s.panel.filter.value).toBe('')
    await s.panel.clearAll()
    await s.panel.settled()
    expect(s.stored.groups).toEqual([{ name: 'Renamed', items: [] }])
    expect(s.notices).toEqual([
      'success:Group added',
      'success:Group updated',
      'success:Group deleted',
      'success:Clear All',
    ])
  })

  it('declining a removal changes nothing', async () => {
    const s = setup([{ name: 'A', items: ['/a'] }], { confirm: false })
    await s.panel.load()
    await s.panel.removeAsked(s.panel.board.value[0]!.items[0]!.id)
    expect(s.questions).toEqual(['Are you sure you want to delete "a"?'])
    expect(s.writes).toEqual([])
    expect(s.notices).toEqual([])
  })

  it('asks about a name with a direction control with the control shown as a mark', async () => {
    const s = setup([{ name: 'G\u202Eh', items: ['/invoice\u202Efdp.exe'] }], { confirm: false })
    await s.panel.load()
    await s.panel.removeAsked(s.panel.board.value[0]!.items[0]!.id)
    s.panel.setFilter(s.panel.board.value[0]!.id)
    await s.panel.deleteFilteredGroup()
    expect(s.questions).toEqual([
      'Are you sure you want to delete "invoice⟨RLO⟩fdp.exe"?',
      expect.stringMatching(/ "G⟨RLO⟩h"$/),
    ])
    expect(s.writes).toEqual([])
  })
})

const bindings = { ...DEFAULT_SHORTCUTS.global, ...DEFAULT_SHORTCUTS.launcherPanel }
const file: LauncherItem = { id: 'f', name: 'a.txt', path: '/a.txt', isFolder: false, icon: null, needsPath: false }
const folder: LauncherItem = { ...file, id: 'd', name: 'd', path: '/d/', isFolder: true }

function press(
  key: string,
  code: string,
  mods: Partial<Record<'altKey' | 'ctrlKey', boolean>> = {},
  target: unknown = null,
) {
  return {
    key,
    code,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    ...mods,
    target,
    preventDefault: vi.fn(),
    stopPropagation: vi.fn(),
  } as unknown as ResultKeyEvent
}

function keySetup(
  state: {
    item?: LauncherItem | null
    count?: number
    menuOpen?: boolean
    keyboardMenu?: boolean
    previewOpen?: boolean
    searchText?: boolean
  } = {},
) {
  const calls: string[] = []
  const log = (name: string) => (arg?: unknown) => void calls.push(typeof arg === 'number' ? `${name}:${arg}` : name)
  const deps: PanelKeyDeps = {
    matchShortcut: (event, action) => matchBinding(event, bindings[action as keyof typeof bindings], false),
    menu: {
      contextMenuVisible: shallowRef(state.menuOpen ?? false),
      keyboardMenuMode: shallowRef(state.keyboardMenu ?? false),
      handleMenuKey: vi.fn(() => true),
      showKeyboardContextMenu: () => void calls.push('openMenu'),
      close: () => void calls.push('closeMenu'),
    },
    previewOpen: () => state.previewOpen ?? false,
    closePreview: log('closePreview'),
    hasEntries: () => (state.count ?? 3) > 0,
    selected: () => (state.item === undefined ? file : state.item),
    selectedBox: () => null,
    navigate: log('navigate'),
    open: log('open'),
    preview: log('preview'),
    copy: log('copy'),
    cut: log('cut'),
    locate: log('locate'),
    stepGroup: log('group'),
    searchFocusedWithText: () => state.searchText ?? false,
    clearSearchText: log('clearText'),
    resetFilters: log('resetFilters'),
  }
  return { calls, handle: (event: ResultKeyEvent) => handlePanelKey(event, deps) }
}

describe('launcher panel keys', () => {
  it.each<[string, ResultKeyEvent, Parameters<typeof keySetup>[0], string[]]>([
    ['ArrowDown moves on', press('ArrowDown', 'ArrowDown'), {}, ['navigate:1']],
    ['ArrowUp moves back', press('ArrowUp', 'ArrowUp'), {}, ['navigate:-1']],
    ['ArrowDown with nothing shown does nothing', press('ArrowDown', 'ArrowDown'), { count: 0 }, []],
    ['ArrowRight opens the menu at the tile', press('ArrowRight', 'ArrowRight'), {}, ['openMenu']],
    ['Enter opens the item', press('Enter', 'Enter'), {}, ['open']],
    ['Enter with nothing selected does nothing', press('Enter', 'Enter'), { item: null }, []],
    ['Space previews a file', press(' ', 'Space'), {}, ['preview']],
    ['Space on a folder does nothing', press(' ', 'Space'), { item: folder }, []],
    ['Space in the search field types', press(' ', 'Space', {}, { tagName: 'INPUT' }), {}, []],
    ['Ctrl+C copies', press('c', 'KeyC', { ctrlKey: true }), {}, ['copy']],
    ['Ctrl+Enter shows the item in its folder', press('Enter', 'Enter', { ctrlKey: true }), {}, ['locate']],
    ['Alt+1 steps the group back', press('¡', 'Digit1', { altKey: true }), {}, ['group:-1']],
    [
      'Alt+2 steps the group on, with no selection',
      press('™', 'Digit2', { altKey: true }),
      { item: null },
      ['group:1'],
    ],
    [
      'Escape closes the preview first',
      press('Escape', 'Escape'),
      { previewOpen: true, menuOpen: true },
      ['closePreview'],
    ],
    ['Escape then the menu', press('Escape', 'Escape'), { menuOpen: true }, ['closeMenu']],
    [
      'Escape in a search field with text clears the text',
      press('Escape', 'Escape'),
      { searchText: true },
      ['clearText'],
    ],
    ['Escape otherwise resets search and filter', press('Escape', 'Escape'), {}, ['resetFilters']],
  ])('%s', (_name, event, state, expected) => {
    const { calls, handle } = keySetup(state)
    expect(handle(event)).toBe(expected.length > 0)
    expect(calls).toEqual(expected)
    expect(event.preventDefault).toHaveBeenCalledTimes(expected.length > 0 ? 1 : 0)
  })

  it('a keyboard-opened menu takes every key, Escape included', () => {
    const { calls, handle } = keySetup({ menuOpen: true, keyboardMenu: true })
    expect(handle(press('Escape', 'Escape'))).toBe(true)
    expect(handle(press('Enter', 'Enter'))).toBe(true)
    expect(calls).toEqual([])
  })
})
