import { describe, expect, it, vi } from 'vitest'
import type { FileEntry } from '@/service/types'
import type { LauncherItemTarget } from '../targets'
import { keyboardMenuEntries, menuEntries, type FileList } from './entries'
import { useRowContextMenu } from './useRowContextMenu'

function entry(full_path: string, folder = false, server_name = 'local'): FileEntry {
  const name = full_path.split(/[\\/]/).pop() ?? ''
  return { name, server_name, full_path, ext: '', size: 0, modified: 0, folder }
}

function item(path: string, isFolder = false, needsPath = false): LauncherItemTarget {
  return { name: path, path, isFolder, needsPath }
}

const file = entry('/srv/a.txt')
const folder = entry('/srv/docs', true)
const bundle = entry('/Applications/Tool.app', true)

describe('menu entries by list', () => {
  it.each<[FileList, FileEntry | LauncherItemTarget, string[], boolean?]>([
    [
      'search',
      file,
      ['open', 'openAsAdmin', 'showInFolder', 'enterFolder', 'preview', 'download', 'copyMetaData', 'copy', 'cut'],
    ],
    ['search', folder, ['open', 'showInFolder', 'enterFolder', 'copyMetaData', 'copy', 'cut']],
    ['search', bundle, ['open', 'openAsAdmin', 'showInFolder', 'enterFolder', 'copyMetaData', 'copy', 'cut']],
    [
      'contentSearch',
      file,
      ['open', 'openAsAdmin', 'showInFolder', 'preview', 'download', 'copyMetaData', 'copy', 'cut'],
    ],
    ['contentSearch', folder, ['showInFolder', 'download', 'copyMetaData', 'copy', 'cut']],
    [
      'quickLauncher',
      file,
      ['open', 'openAsAdmin', 'showInFolder', 'enterFolder', 'preview', 'download', 'copyMetaData', 'copy', 'cut'],
    ],
    ['quickLauncher', folder, ['open', 'showInFolder', 'enterFolder', 'copyMetaData', 'copy', 'cut']],
    [
      'launcherPanel',
      item('/usr/bin/tool'),
      ['open', 'openAsAdmin', 'showInFolder', 'preview', 'copyPath', 'copy', 'cut'],
    ],
    ['launcherPanel', item('/srv/docs', true), ['showInFolder', 'copyPath', 'copy', 'cut']],
    [
      'launcherPanel',
      item('Tool', false, true),
      ['open', 'openAsAdmin', 'showInFolder', 'preview', 'copyPath', 'setPath', 'remove', 'copy', 'cut'],
      true,
    ],
    [
      'launcherPanel',
      item('/usr/bin/tool'),
      ['open', 'openAsAdmin', 'showInFolder', 'preview', 'copyPath', 'remove', 'copy', 'cut'],
      true,
    ],
  ])('%s on %j', (list, target, ids, editMode = false) => {
    expect(menuEntries(list, target, { editMode }).map((e) => e.id)).toEqual(ids)
  })

  it('offers "Forget" in the quick launcher only, on what the launcher remembers', () => {
    const remembered = (target: FileEntry | LauncherItemTarget) => target === file
    const ids = (list: FileList, target: FileEntry | LauncherItemTarget) =>
      menuEntries(list, target, { remembered }).map((e) => e.id)
    expect(ids('quickLauncher', file).at(-1)).toBe('forget')
    expect(ids('quickLauncher', folder)).not.toContain('forget')
    for (const list of ['search', 'contentSearch', 'launcherPanel'] as const)
      expect(ids(list, file)).not.toContain('forget')
    expect(keyboardMenuEntries('quickLauncher', file, { remembered }).at(-1)?.id).toBe('forget')
  })

  it('labels the folder entry by the kind of row', () => {
    expect(menuEntries('search', file).find((e) => e.id === 'enterFolder')?.label).toBe('enterParentFolder')
    expect(menuEntries('search', folder).find((e) => e.id === 'enterFolder')?.label).toBe('enterFolder')
  })

  it('greys opening and locating for a launcher item that needs a path', () => {
    const greyed = menuEntries('launcherPanel', item('Tool', false, true))
      .filter((e) => e.disabled)
      .map((e) => e.id)
    expect(greyed).toEqual(['open', 'openAsAdmin', 'showInFolder'])
    expect(menuEntries('launcherPanel', item('/usr/bin/tool')).some((e) => e.disabled)).toBe(false)
  })

  it('leaves "Open as Admin" out of the keyboard list for every folder, app bundles included', () => {
    expect(
      keyboardMenuEntries('search', bundle)
        .map((e) => e.id)
        .slice(0, 2),
    ).toEqual(['open', 'showInFolder'])
    expect(
      keyboardMenuEntries('search', file)
        .map((e) => e.id)
        .slice(0, 2),
    ).toEqual(['open', 'openAsAdmin'])
  })
})

describe('the row menu state', () => {
  const key = (k: string) => ({ key: k, preventDefault: vi.fn() })

  function setup(list: FileList = 'search') {
    const onSelect = vi.fn()
    const menu = useRowContextMenu({ list, onSelect })
    return { menu, onSelect }
  }

  it('opens with the mouse at the pointer without highlight and suppresses the platform menu', () => {
    const { menu } = setup()
    const preventDefault = vi.fn()
    menu.openWithMouse({ clientX: 40, clientY: 70, preventDefault }, file)
    expect(preventDefault).toHaveBeenCalled()
    expect(menu.contextMenuVisible.value).toBe(true)
    expect(menu.contextMenuPosition.value).toEqual({ x: 40, y: 70 })
    expect(menu.keyboardMenuMode.value).toBe(false)
    expect(menu.highlighted.value).toBeNull()
    expect(menu.handleMenuKey(key('ArrowDown'))).toBe(false)
  })

  it("opens from the keyboard 200 pixels left of the row's right edge at its middle, or at (200, 200)", () => {
    const { menu } = setup()
    menu.showKeyboardContextMenu(file, { top: 100, right: 900, height: 30 })
    expect(menu.contextMenuPosition.value).toEqual({ x: 700, y: 115 })
    expect(menu.highlighted.value).toBe('open')
    menu.showKeyboardContextMenu(file, null)
    expect(menu.contextMenuPosition.value).toEqual({ x: 200, y: 200 })
  })

  it('walks the keyboard list with wrapping and skips "Open as Admin" on an app bundle', () => {
    const { menu } = setup()
    menu.showKeyboardContextMenu(bundle, null)
    menu.handleMenuKey(key('ArrowDown'))
    expect(menu.highlighted.value).toBe('showInFolder')
    menu.handleMenuKey(key('ArrowUp'))
    menu.handleMenuKey(key('ArrowUp'))
    expect(menu.highlighted.value).toBe('cut')
    menu.handleMenuKey(key('ArrowDown'))
    expect(menu.highlighted.value).toBe('open')
  })

  it('runs the highlighted entry on Enter and closes', () => {
    const { menu, onSelect } = setup()
    menu.showKeyboardContextMenu(file, null)
    menu.handleMenuKey(key('ArrowDown'))
    const enter = key('Enter')
    expect(menu.handleMenuKey(enter)).toBe(true)
    expect(enter.preventDefault).toHaveBeenCalled()
    expect(onSelect).toHaveBeenCalledWith('openAsAdmin', file)
    expect(menu.contextMenuVisible.value).toBe(false)
    expect(menu.keyboardMenuMode.value).toBe(false)
    expect(menu.selectedMenuIndex.value).toBe(-1)
  })

  it('closes without running a greyed entry on Enter, but runs it on a click', () => {
    const { menu, onSelect } = setup('launcherPanel')
    const needy = item('Tool', false, true)
    menu.showKeyboardContextMenu(needy, null)
    menu.handleMenuKey(key('Enter'))
    expect(onSelect).not.toHaveBeenCalled()
    expect(menu.contextMenuVisible.value).toBe(false)
    menu.openWithMouse({ clientX: 0, clientY: 0, preventDefault: () => {} }, needy)
    menu.select('open')
    expect(onSelect).toHaveBeenCalledWith('open', needy)
  })

  it.each<[FileList, string, boolean, boolean]>([
    // list, key, consumed, still open
    ['search', 'ArrowLeft', true, false],
    ['search', 'Escape', true, true],
    ['launcherPanel', 'Escape', true, false],
    ['search', 'c', true, true],
    ['search', 'ArrowRight', true, true],
  ])('in %s keyboard mode the key %s is consumed (%s), menu open afterwards: %s', (list, k, consumed, open) => {
    const { menu, onSelect } = setup(list)
    menu.showKeyboardContextMenu(file, null)
    expect(menu.handleMenuKey(key(k))).toBe(consumed)
    expect(menu.contextMenuVisible.value).toBe(open)
    expect(onSelect).not.toHaveBeenCalled()
  })
})
