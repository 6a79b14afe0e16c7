import { describe, expect, it, vi } from 'vitest'
import { shallowRef } from 'vue'
import { matchBinding } from '@/files/shortcuts/keys'
import { DEFAULT_SHORTCUTS } from '@/files/shortcuts/table'
import {
  handleResultKey,
  isTypingTarget,
  type ResultKeyDeps,
  type ResultKeyEvent,
  type ResultKeyHandler,
} from './resultKeys'
import { RESULT_PAGES } from '../resultPages'
import type { ResultRow } from './rows'

const file: ResultRow = {
  name: 'a.txt',
  server_name: 'local',
  full_path: '/a.txt',
  ext: 'txt',
  size: 1,
  modified: 0,
  folder: false,
}
const folder: ResultRow = { ...file, name: 'dir', full_path: '/dir', folder: true }

const bindings = { ...DEFAULT_SHORTCUTS.global, ...DEFAULT_SHORTCUTS.search }

function press(
  key: string,
  code: string,
  mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {},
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
  } as unknown as ResultKeyEvent & {
    preventDefault: ReturnType<typeof vi.fn>
    stopPropagation: ReturnType<typeof vi.fn>
  }
}

function setup(
  state: {
    row?: ResultRow | null
    previewOpen?: boolean
    menuOpen?: boolean
    keyboardMenu?: boolean
    total?: number
  } = {},
) {
  const calls: string[] = []
  const log =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push(args.length && typeof args[0] === 'string' ? `${name}:${args[0]}` : name)
      return true
    }
  const menu = {
    contextMenuVisible: shallowRef(state.menuOpen ?? false),
    keyboardMenuMode: shallowRef(state.keyboardMenu ?? false),
    handleMenuKey: vi.fn(() => true),
    showKeyboardContextMenu: vi.fn(() => calls.push('openMenu')),
    close: vi.fn(() => calls.push('closeMenu')),
  }
  const deps: ResultKeyDeps = {
    matchShortcut: (event, action) => matchBinding(event, bindings[action as keyof typeof bindings], false),
    menu,
    previewOpen: () => state.previewOpen ?? false,
    closePreview: log('closePreview'),
    reset: log('reset'),
    selected: () => (state.row === undefined ? file : state.row),
    selectedBox: () => null,
    hasEntries: () => (state.total ?? 5) > 0,
    open: log('open'),
    preview: log('preview'),
    locate: log('locate'),
    copy: log('copy'),
    cut: log('cut'),
    focusSearch: log('focusSearch'),
    navigate: log('navigate'),
    stepPage: (delta) => {
      calls.push(`page:${delta}`)
      return true
    },
    toggleAdvanced: log('toggleAdvanced'),
  }
  // The file-name view's own actions.
  const own: Record<string, ResultKeyHandler> = {
    togglePlugin1: () => log('plugin')(''),
    togglePlugin2: () => log('plugin')('pinyin'),
    togglePlugin3: () => log('plugin')('pinyin_first_letter'),
    cycleKind: () => log('cycleKind')(),
  }
  const handle = (event: ResultKeyEvent) => handleResultKey(event, deps, RESULT_PAGES.search.keyOrder, own)
  return { deps, calls, menu, handle }
}

const input = { tagName: 'INPUT' }

describe('result view keys', () => {
  it.each<[string, ReturnType<typeof press>, Parameters<typeof setup>[0], string[], boolean]>([
    [
      'Escape closes an open preview only',
      press('Escape', 'Escape'),
      { previewOpen: true, menuOpen: true },
      ['closePreview'],
      true,
    ],
    ['Escape then closes the menu', press('Escape', 'Escape'), { menuOpen: true }, ['closeMenu'], true],
    ['Escape with nothing open resets', press('Escape', 'Escape'), {}, ['reset'], true],
    ['Enter opens the selected row', press('Enter', 'Enter', {}, input), {}, ['open'], true],
    ['Enter without a selection keeps its default', press('Enter', 'Enter', {}, input), { row: null }, [], false],
    [
      'Alt+"/" closes the menu and focuses the search field',
      press('÷', 'Slash', { altKey: true }),
      {},
      ['closeMenu', 'focusSearch'],
      true,
    ],
    [
      'Ctrl+ArrowRight goes a page on',
      press('ArrowRight', 'ArrowRight', { ctrlKey: true }),
      {},
      ['closeMenu', 'page:1'],
      true,
    ],
    ['ArrowDown navigates', press('ArrowDown', 'ArrowDown', {}, input), {}, ['navigate:down'], true],
    [
      'ArrowRight in the search field opens the row menu',
      press('ArrowRight', 'ArrowRight', {}, input),
      {},
      ['openMenu'],
      true,
    ],
    [
      'ArrowRight without results moves the caret',
      press('ArrowRight', 'ArrowRight', {}, input),
      { total: 0 },
      [],
      false,
    ],
    ['ArrowLeft closes an open mouse menu', press('ArrowLeft', 'ArrowLeft'), { menuOpen: true }, ['closeMenu'], true],
    ['Ctrl+` toggles the advanced options', press('`', 'Backquote', { ctrlKey: true }), {}, ['toggleAdvanced'], true],
    ['Space previews a selected file outside text fields', press(' ', 'Space'), {}, ['preview'], true],
    ['Space in the search field types a space', press(' ', 'Space', {}, input), {}, [], false],
    ['Space on a folder does nothing', press(' ', 'Space'), { row: folder }, [], false],
    ['Ctrl+Enter shows the row in its folder', press('Enter', 'Enter', { ctrlKey: true }), {}, ['locate'], true],
    ['Ctrl+C copies the row, wherever the focus is', press('c', 'KeyC', { ctrlKey: true }, input), {}, ['copy'], true],
    ['Ctrl+X cuts the row', press('x', 'KeyX', { ctrlKey: true }), {}, ['cut'], true],
    [
      'Ctrl+C without a selection keeps its default',
      press('c', 'KeyC', { ctrlKey: true }, input),
      { row: null },
      [],
      false,
    ],
    [
      'Alt+PageUp goes a page back without touching the menu',
      press('PageUp', 'PageUp', { altKey: true }),
      {},
      ['page:-1'],
      true,
    ],
    ['Alt+2 toggles the pinyin plugin', press('™', 'Digit2', { altKey: true }), {}, ['plugin:pinyin'], true],
    ['Alt+4 cycles the kind', press('¢', 'Digit4', { altKey: true }), {}, ['cycleKind'], true],
    ['a plain letter is left alone', press('k', 'KeyK', {}, input), {}, [], false],
  ])('%s', (_name, event, state, expected, prevented) => {
    const { calls, handle } = setup(state)
    const acted = handle(event)
    expect(calls).toEqual(expected)
    expect(acted).toBe(prevented)
    expect(event.preventDefault).toHaveBeenCalledTimes(prevented ? 1 : 0)
  })

  it('a keyboard-opened menu takes every key except Escape', () => {
    const { calls, menu, handle } = setup({ menuOpen: true, keyboardMenu: true })
    for (const event of [
      press('ArrowDown', 'ArrowDown'),
      press('Enter', 'Enter'),
      press('c', 'KeyC', { ctrlKey: true }),
    ]) {
      expect(handle(event)).toBe(true)
    }
    expect(menu.handleMenuKey).toHaveBeenCalledTimes(3)
    expect(calls).toEqual([])
    const escape = press('Escape', 'Escape')
    handle(escape)
    expect(calls).toEqual(['closeMenu'])
    expect(escape.stopPropagation).toHaveBeenCalled()
  })

  // Two actions bound to one key: the view's order decides which acts.
  it.each([
    ['file-name', RESULT_PAGES.search.keyOrder, ['openItem', 'focusSearch'], 'open'],
    ['content', RESULT_PAGES.contentSearch.keyOrder, ['openItem', 'focusSearch'], 'focusSearch'],
    ['file-name', RESULT_PAGES.search.keyOrder, ['toggleAdvanced', 'copy'], 'toggleAdvanced'],
    ['content', RESULT_PAGES.contentSearch.keyOrder, ['toggleAdvanced', 'copy'], 'copy'],
    ['file-name', RESULT_PAGES.search.keyOrder, ['preview', 'locateFile'], 'preview'],
    ['content', RESULT_PAGES.contentSearch.keyOrder, ['preview', 'locateFile'], 'preview'],
    ['file-name', RESULT_PAGES.search.keyOrder, ['copy', 'pageUp'], 'copy'],
    ['quick launcher', RESULT_PAGES.quickLauncher.keyOrder, ['copy', 'pageUp'], 'page:-1'],
    ['quick launcher', RESULT_PAGES.quickLauncher.keyOrder, ['openItem', 'focusSearch'], 'open'],
    ['quick launcher', RESULT_PAGES.quickLauncher.keyOrder, ['cut', 'togglePlugin1'], 'cut'],
  ] as const)('the %s view tries %j on a shared key in its own order', (_view, order, shared, first) => {
    const { deps, calls } = setup()
    deps.matchShortcut = (event, action) => event.code === 'F9' && (shared as readonly string[]).includes(action)
    expect(handleResultKey(press('F9', 'F9'), deps, order)).toBe(true)
    expect(calls.filter((c) => c !== 'closeMenu')).toEqual([first])
  })

  it('the content view has no plugin or kind keys', () => {
    const { deps, calls } = setup()
    const event = press('™', 'Digit2', { altKey: true })
    expect(handleResultKey(event, deps, RESULT_PAGES.contentSearch.keyOrder)).toBe(false)
    expect(calls).toEqual([])
  })

  it('knows where the user types', () => {
    expect(isTypingTarget({ tagName: 'textarea' } as never)).toBe(true)
    expect(isTypingTarget({ tagName: 'SELECT' } as never)).toBe(true)
    expect(isTypingTarget({ tagName: 'DIV', isContentEditable: true } as never)).toBe(true)
    expect(isTypingTarget({ tagName: 'DIV', isContentEditable: false } as never)).toBe(false)
    expect(isTypingTarget(null)).toBe(false)
  })
})
