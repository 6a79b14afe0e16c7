import { afterEach, describe, expect, it, vi } from 'vitest'
import { effectScope, shallowRef } from 'vue'
import { DEFAULT_SHORTCUTS } from '@/files/shortcuts/table'
import { matchBinding } from '@/files/shortcuts/keys'
import { ApiClient } from '@/service/apiClient'
import { createMemoryStorage, PreferenceStore } from '@/service/preferenceStore'
import { handleResultKey, type ResultKeyDeps, type ResultKeyEvent } from '@/search/resultView/resultKeys'
import { RESULT_PAGES } from '@/search/resultPages'
import type { ResultRow } from '@/search/resultView/rows'
import { useQuickLauncher } from './useQuickLauncher'
import { launcherPresetFields, launcherPresetParams } from '@/search/presets/presetParams'

/** A stand-in service answering every launcher search with two rows of the window and a total of 42. */
function setup(stored: Record<string, string> = {}) {
  const storage = createMemoryStorage({ access_token: 'tok', ...stored })
  const store = new PreferenceStore(storage)
  const bodies: Record<string, unknown>[] = []
  const urls: string[] = []
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    const body = JSON.parse(String(init?.body ?? '{}'))
    urls.push(String(url))
    if (String(url).endsWith('/api/icons_vec')) {
      return new Response(
        JSON.stringify({
          icons: (body.paths as string[]).map(() => ({ status: 'success', format: 'png', data: 'iVBORw0KGgo=' })),
        }),
      )
    }
    bodies.push(body)
    const start = body.start as number
    const data = [0, 1].map((i) => ({
      name: `r${start + i}`,
      full_path: `/r${start + i}`,
      server_name: 'local',
      size: 1,
      modified: 0,
      folder: false,
    }))
    return new Response(JSON.stringify({ data, total: 42 }))
  })
  const api = new ApiClient('http://svc', { fetch: fetch as unknown as typeof globalThis.fetch, store })
  const scope = effectScope()
  const ql = scope.run(() => useQuickLauncher({ store, api, t: (key) => key, notify: () => {}, logError: () => {} }))!
  return { ql, data: storage.data, bodies, urls, stop: () => scope.stop() }
}

const bindings = { ...DEFAULT_SHORTCUTS.global, ...DEFAULT_SHORTCUTS.quickLauncher }

function press(key: string, code: string, mods: Partial<Record<'altKey' | 'ctrlKey', boolean>> = {}) {
  return {
    key,
    code,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    ...mods,
    target: { tagName: 'INPUT' },
    preventDefault: vi.fn(),
    stopPropagation: vi.fn(),
  } as unknown as ResultKeyEvent
}

/** The view's key wiring: the generic actions, and its own plugin and kind keys on the composable. */
function keys(ql: ReturnType<typeof useQuickLauncher>, opened: ResultRow[]) {
  const deps: ResultKeyDeps = {
    matchShortcut: (event, action) => matchBinding(event, bindings[action as keyof typeof bindings], false),
    menu: {
      contextMenuVisible: shallowRef(false),
      keyboardMenuMode: shallowRef(false),
      handleMenuKey: () => true,
      showKeyboardContextMenu: () => {},
      close: () => {},
    },
    previewOpen: () => false,
    closePreview: () => {},
    reset: () => ql.reset(),
    selected: ql.selectedRow,
    selectedBox: () => null,
    hasEntries: () => ql.run.total.value > 0,
    open: (row) => opened.push(row),
    preview: () => {},
    locate: () => {},
    copy: () => {},
    cut: () => {},
    focusSearch: () => {},
    navigate: (direction) => ql.win.navigate(direction),
    stepPage: (delta) => ql.win.stepPage(delta),
  }
  const own = {
    togglePlugin1: () => (ql.togglePluginValue(''), true),
    togglePlugin2: () => (ql.togglePluginValue('pinyin'), true),
    togglePlugin3: () => (ql.togglePluginValue('pinyin_first_letter'), true),
    cycleKind: () => (ql.cycleKind(), true),
  }
  return (event: ResultKeyEvent) => handleResultKey(event, deps, RESULT_PAGES.quickLauncher.keyOrder, own)
}

describe('quick launcher', () => {
  let stop = () => {}
  afterEach(() => stop())

  it('sends the fixed launcher request with the rewritten text to its own endpoint', async () => {
    const s = setup()
    stop = s.stop
    s.ql.setSearchText('report 2024')
    await vi.waitFor(() => expect(s.ql.run.rows.value).toHaveLength(2))
    expect(s.urls[0]).toBe('http://svc/api/quick_launcher')
    expect(s.bodies[0]).toEqual({
      search_content: 'report<and>2024',
      mode: 'wildcard',
      case_sensitive: false,
      search_by: 'full_path',
      sort_by: 'modified',
      sort_asc: false,
      content_plugin: [''],
      kind: 0,
      start: 0,
      end: 9,
    })
    expect(s.data.get('quickLauncherKindPref')).toBe('0')
  })

  it.each([
    ['Alt+2 appends pinyin', [press('™', 'Digit2', { altKey: true })], ['', 'pinyin'], 0],
    [
      'Alt+2 then Alt+1 leaves pinyin alone',
      [press('™', 'Digit2', { altKey: true }), press('¡', 'Digit1', { altKey: true })],
      ['pinyin'],
      0,
    ],
    ['Alt+3 appends the first letters', [press('£', 'Digit3', { altKey: true })], ['', 'pinyin_first_letter'], 0],
    ['Alt+4 cycles the kind once', [press('¢', 'Digit4', { altKey: true })], [''], 1],
    ['Alt+4 three times comes back', Array.from({ length: 3 }, () => press('¢', 'Digit4', { altKey: true })), [''], 0],
  ] as const)('%s, saving and searching each time', async (_name, events, plugins, kind) => {
    const s = setup()
    stop = s.stop
    s.ql.setSearchText('x')
    await vi.waitFor(() => expect(s.bodies).toHaveLength(1))
    const handle = keys(s.ql, [])
    for (const event of events) {
      expect(handle(event)).toBe(true)
      expect(event.preventDefault).toHaveBeenCalled()
      await vi.waitFor(() => expect(s.ql.run.loading.value).toBe(false))
    }
    expect(s.ql.options.content_plugin).toEqual(plugins)
    expect(s.ql.options.kind).toBe(kind)
    expect(s.bodies).toHaveLength(1 + events.length)
    expect(s.bodies.at(-1)).toMatchObject({ content_plugin: plugins, kind })
    expect(JSON.parse(s.data.get('quickLauncherContentPlugins') ?? '[""]')).toEqual(plugins)
    expect(s.data.get('quickLauncherKindPref')).toBe(String(kind))
  })

  it('a plugin or kind key with an empty text searches nothing', () => {
    const s = setup()
    stop = s.stop
    const handle = keys(s.ql, [])
    handle(press('¢', 'Digit4', { altKey: true }))
    handle(press('™', 'Digit2', { altKey: true }))
    expect(s.bodies).toHaveLength(0)
    expect(s.ql.options).toMatchObject({ kind: 1, content_plugin: ['', 'pinyin'] })
  })

  it('Enter opens the selected row and leaves the text; without a selection it does nothing', async () => {
    const s = setup()
    stop = s.stop
    s.ql.setSearchText('tool')
    await vi.waitFor(() => expect(s.ql.run.rows.value).toHaveLength(2))
    const opened: ResultRow[] = []
    const handle = keys(s.ql, opened)
    const unselected = press('Enter', 'Enter')
    expect(handle(unselected)).toBe(false)
    expect(unselected.preventDefault).not.toHaveBeenCalled()
    expect(opened).toEqual([])
    s.ql.win.selectRow(1)
    expect(handle(press('Enter', 'Enter'))).toBe(true)
    expect(opened.map((r) => r.full_path)).toEqual(['/r1'])
    expect(s.ql.options.search_content).toBe('tool')
  })

  it('Escape with nothing open resets the options and forgets the stored page size', async () => {
    const s = setup({
      quickLauncherPageSizePref: '20',
      quickLauncherFontSizePref: '18',
      quickLauncherKindPref: '2',
      quickLauncherLoadIcons: 'false',
    })
    stop = s.stop
    s.ql.togglePluginValue('pinyin')
    s.ql.setSearchText('q')
    await vi.waitFor(() => expect(s.ql.run.rows.value).toHaveLength(2))
    keys(s.ql, [])(press('Escape', 'Escape'))
    expect(s.ql.options).toEqual({ search_content: '', content_plugin: [''], kind: 0, load_icons: true })
    expect(s.ql.run.rows.value).toEqual([])
    expect(s.ql.run.total.value).toBe(0)
    for (const key of [
      'quickLauncherPageSizePref',
      'quickLauncherKindPref',
      'quickLauncherContentPlugins',
      'quickLauncherLoadIcons',
    ]) {
      expect(s.data.has(key)).toBe(false)
    }
    expect(s.data.get('quickLauncherFontSizePref')).toBe('18')
    // the page size in use stays until the view opens again
    expect(s.ql.pageSize.value).toBe(20)
  })

  it('switching icons off removes them at once and sends no search', async () => {
    const s = setup()
    stop = s.stop
    s.ql.setSearchText('q')
    await vi.waitFor(() => expect(s.ql.run.rows.value[0]?.icon).toBeTruthy())
    await s.ql.setLoadIcons(false)
    expect(s.ql.run.rows.value.every((row) => !row.icon)).toBe(true)
    expect(s.bodies).toHaveLength(1)
    expect(s.data.get('quickLauncherLoadIcons')).toBe('false')
  })

  it('a folder path with a space is sent with the operator word in its place', async () => {
    const s = setup()
    stop = s.stop
    s.ql.setSearchText('C:\\Program Files')
    await vi.waitFor(() => expect(s.bodies).toHaveLength(1))
    expect(s.bodies[0]).toMatchObject({ search_content: 'C:\\Program<and>Files' })
  })

  it('an opening parameter types and searches its text; others leave the launcher empty', async () => {
    const name = (object: unknown) => encodeURIComponent(btoa(JSON.stringify(object)))
    for (const [query, text] of [
      [`?${name({ search_content: 'a b' })}=`, 'a b'],
      [`?${name({ kind: 2 })}=`, ''],
      ['?plain=1', ''],
      ['', ''],
    ] as const) {
      const s = setup()
      s.ql.applyOpeningParams(query)
      expect(s.ql.options.search_content).toBe(text)
      if (text) await vi.waitFor(() => expect(s.bodies[0]).toMatchObject({ search_content: 'a<and>b' }))
      else expect(s.bodies).toEqual([])
      s.stop()
    }
  })

  it('a preset sets the text only when it has one and the plugins to the default when it has none', async () => {
    const s = setup()
    stop = s.stop
    s.ql.setSearchText('keep')
    s.ql.setFields(launcherPresetFields({ kind: 2 }))
    expect(s.ql.options).toMatchObject({ search_content: 'keep', content_plugin: [''], kind: 2 })
    s.ql.setFields(launcherPresetFields({ search_content: 'new', content_plugin: ['pinyin'], kind: 1 }))
    expect(launcherPresetParams(s.ql.options)).toEqual({ search_content: 'new', content_plugin: ['pinyin'], kind: 1 })
  })
})
