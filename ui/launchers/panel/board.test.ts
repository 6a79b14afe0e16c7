import { describe, expect, it } from 'vitest'
import {
  addGroup,
  addItem,
  boardFromReply,
  boardToWire,
  cleanTypedPath,
  clearItems,
  deleteGroup,
  isAbsolutePath,
  itemFromTypedPath,
  makeId,
  matchesSearch,
  moveItem,
  removeItem,
  renameGroup,
  setItemPath,
  shownGroups,
  shownItems,
  stepGroupFilter,
  stepSelection,
  storedPathName,
  typedPathName,
  withIcons,
  type Board,
} from './board'

/** A board from names: { A: ['a1', 'a2'] } gives group A with items named and pathed /A/a1, /A/a2. */
function boardOf(layout: Record<string, string[]>): Board {
  return Object.entries(layout).map(([name, items]) => ({
    id: `g-${name}`,
    name,
    items: items.map((item) => ({
      id: item,
      name: item,
      path: `/${name}/${item}`,
      isFolder: false,
      icon: null,
      needsPath: false,
    })),
  }))
}

const names = (board: Board) => Object.fromEntries(board.map((g) => [g.name, g.items.map((i) => i.name)]))

describe('naming paths', () => {
  it.each([
    // path, absolute, stored name, folder
    ['C:\\Program Files\\app.exe', true, 'app.exe', false],
    ['d:/tools/run.bat', true, 'run.bat', false],
    ['C:\\Users\\me\\', true, 'me', true],
    ['C:', false, 'C:', false],
    ['C:app.exe', false, 'C:app.exe', false],
    ['\\\\server\\share\\doc.txt', true, 'doc.txt', false],
    ['\\\\server\\share\\', true, 'share', true],
    ['\\single\\backslash', false, 'backslash', false],
    ['/Applications/App.app', true, 'App.app', false],
    ['/Users/me/Projects/', true, 'Projects', true],
    ['/usr/bin/app', true, 'app', false],
    ['/', true, '/', true],
    ['//', true, '//', true],
    ['Notepad.exe', false, 'Notepad.exe', false],
    ['tools/run.sh', false, 'run.sh', false],
    ['./run.sh', false, 'run.sh', false],
    ['', false, '', false],
  ])('%j: absolute %s, named %j, folder %s', (path, absolute, name, folder) => {
    expect(isAbsolutePath(path)).toBe(absolute)
    const [item] = boardFromReply({ groups: [{ name: 'G', items: [path] }], icons: {} })[0]!.items
    expect(item).toMatchObject({ name, path, isFolder: folder, needsPath: !absolute })
  })

  it.each([
    ['  C:\\Program Files\\app.exe  ', 'C:\\Program Files\\app.exe', 'app.exe'],
    ['"C:\\Program Files\\app.exe"', 'C:\\Program Files\\app.exe', 'app.exe'],
    ["' /usr/bin/app '", '/usr/bin/app', 'app'],
    ['"/Users/me/Projects/"', '/Users/me/Projects/', '/Users/me/Projects/'],
    ['"unbalanced', '"unbalanced', '"unbalanced'],
    ['"mixed\'', '"mixed\'', '"mixed\''],
    ['"', '"', '"'],
    ['""', '', ''],
    ['   ', '', ''],
  ])('typed %j is stored as %j, named %j', (typed, path, name) => {
    expect(cleanTypedPath(typed)).toBe(path)
    if (path !== '') expect(typedPathName(path)).toBe(name)
  })

  it('names a stored path and a typed path apart only for a trailing separator', () => {
    expect(storedPathName('/srv/docs/')).toBe('docs')
    expect(typedPathName('/srv/docs/')).toBe('/srv/docs/')
    expect(itemFromTypedPath('Notepad.exe', () => 'x')).toEqual({
      id: 'x',
      name: 'Notepad.exe',
      path: 'Notepad.exe',
      isFolder: false,
      icon: null,
      needsPath: false,
    })
  })

  it('makes identities of the time in base 36 and random digits, new on every read', () => {
    expect(makeId(36 ** 3, () => 0.5)).toMatch(/^1000[0-9a-z]+$/)
    const reply = { groups: [{ name: 'G', items: ['/a', '/b'] }], icons: {} }
    const first = boardFromReply(reply)
    const second = boardFromReply(reply)
    const ids = [first[0]!.id, ...first[0]!.items.map((i) => i.id), second[0]!.id]
    expect(new Set(ids).size).toBe(ids.length)
  })
})

describe('reading and writing the board', () => {
  it('keeps what it can read of a bad reply and shows only Base64 icons', () => {
    const board = boardFromReply({
      groups: [{ name: '<b>x</b>', items: ['/ok', '/bad-icon', '/no-icon'] }],
      icons: {
        '/ok': { icon_base64: 'iVBORw0KGgo=' },
        '/bad-icon': { icon_base64: '"><script>' },
        // not even an object
        '/no-icon': 7 as never,
      },
    })
    expect(board[0]!.name).toBe('<b>x</b>')
    expect(board[0]!.items.map((i) => i.icon)).toEqual(['data:image/png;base64,iVBORw0KGgo=', null, null])
    expect(boardFromReply({ groups: [], icons: undefined as never })).toEqual([])
  })

  it('writes names and paths only, in display order', () => {
    const board = boardOf({ A: ['a1', 'a2'], B: [] })
    board[0]!.items[0]!.icon = 'data:image/png;base64,AAAA'
    expect(boardToWire(board)).toEqual([
      { name: 'A', items: ['/A/a1', '/A/a2'] },
      { name: 'B', items: [] },
    ])
  })

  it('refreshing icons gives new ones and keeps the old where none came', () => {
    const board = boardOf({ A: ['a1', 'a2'] })
    board[0]!.items[1]!.icon = 'data:old'
    const next = withIcons(board, { '/A/a1': { icon_base64: 'QUJD' } })
    expect(next[0]!.items.map((i) => i.icon)).toEqual(['data:image/png;base64,QUJD', 'data:old'])
  })
})

describe('shown groups and items', () => {
  const board = boardOf({ A: ['Alpha', 'beta'], B: ['ALPINE', 'gamma'], C: [] })

  it.each([
    ['', '', { A: ['Alpha', 'beta'], B: ['ALPINE', 'gamma'] }],
    ['alp', '', { A: ['Alpha'], B: ['ALPINE'] }],
    ['gam', '', { B: ['gamma'] }],
    ['', 'g-B', { B: ['ALPINE', 'gamma'] }],
    ['beta', 'g-B', {}],
    ['', 'g-C', {}],
  ])('search %j with filter %j shows %j', (search, filter, shown) => {
    expect(
      Object.fromEntries(shownGroups(board, search, filter).map((s) => [s.group.name, s.items.map((i) => i.name)])),
    ).toEqual(shown)
  })

  it('walks the shown items in group order', () => {
    expect(shownItems(board, 'a', '').map((i) => i.name)).toEqual(['Alpha', 'beta', 'ALPINE', 'gamma'])
  })
})

describe('board operations', () => {
  const hideB = (item: { name: string }) => !item.name.startsWith('h')

  it.each<
    [
      string,
      Record<string, string[]>,
      string,
      string,
      number,
      ((i: { name: string }) => boolean) | undefined,
      Record<string, string[]>,
    ]
  >([
    ['within a group forwards', { A: ['a', 'b', 'c'] }, 'a', 'g-A', 2, undefined, { A: ['b', 'c', 'a'] }],
    ['within a group backwards', { A: ['a', 'b', 'c'] }, 'c', 'g-A', 0, undefined, { A: ['c', 'a', 'b'] }],
    [
      'across groups at a position',
      { A: ['a', 'b'], B: ['x', 'y'] },
      'a',
      'g-B',
      1,
      undefined,
      { A: ['b'], B: ['x', 'a', 'y'] },
    ],
    ['across into an empty group', { A: ['a'], B: [] }, 'a', 'g-B', 0, undefined, { A: [], B: ['a'] }],
    // with a search text hiding the h… items: placed after the visible item before the drop place
    [
      'filtered, after a visible item',
      { A: ['a', 'h1', 'b', 'h2', 'c'] },
      'c',
      'g-A',
      1,
      hideB,
      { A: ['a', 'c', 'h1', 'b', 'h2'] },
    ],
    ['filtered, to the front', { A: ['h1', 'a', 'b'] }, 'b', 'g-A', 0, hideB, { A: ['h1', 'b', 'a'] }],
    ['filtered, to the end', { A: ['a', 'b', 'h1'] }, 'a', 'g-A', 1, hideB, { A: ['b', 'a', 'h1'] }],
    [
      'filtered, across',
      { A: ['a'], B: ['h1', 'x', 'h2', 'y', 'h3'] },
      'a',
      'g-B',
      2,
      hideB,
      { A: [], B: ['h1', 'x', 'h2', 'y', 'a', 'h3'] },
    ],
    [
      'filtered, into a group showing nothing',
      { A: ['a'], B: ['h1', 'h2'] },
      'a',
      'g-B',
      0,
      hideB,
      { A: [], B: ['h1', 'h2', 'a'] },
    ],
  ])('moves %s', (_name, layout, itemId, toGroup, index, isVisible, expected) => {
    const board = boardOf(layout)
    const moved = moveItem(board, itemId, toGroup, index, isVisible)
    expect(names(moved)).toEqual(expected)
    // nothing lost or duplicated, and the old board is left as it was
    expect(moved.flatMap((g) => g.items).length).toBe(board.flatMap((g) => g.items).length)
    expect(names(board)).toEqual(layout)
  })

  it('moves nothing for an unknown item or group', () => {
    const board = boardOf({ A: ['a'] })
    expect(moveItem(board, 'zz', 'g-A', 0)).toBe(board)
    expect(moveItem(board, 'a', 'g-Z', 0)).toBe(board)
  })

  it.each([
    ['appends to the group', { A: ['a'], B: [] }, 'g-B', '/new', true, { A: ['a'], B: ['new'] }],
    ['falls back to the first group', { A: ['a'], B: [] }, 'g-gone', '/new', true, { A: ['a', 'new'], B: [] }],
    ['adds nothing for a path the group holds', { A: ['a'] }, 'g-A', '/A/a', false, { A: ['a'] }],
    ['adds a path another group holds', { A: ['a'], B: [] }, 'g-B', '/A/a', true, { A: ['a'], B: ['a'] }],
  ])('adding %s', (_name, layout, groupId, path, added, expected) => {
    const result = addItem(
      boardOf(layout),
      groupId,
      itemFromTypedPath(path, () => 'n'),
    )
    expect(result.added).toBe(added)
    expect(names(result.board)).toEqual(expected)
  })

  it.each([
    ['in place', 'g-A', { A: ['notepad.exe', 'b'], B: ['x'] }],
    ['moving to the end of another group', 'g-B', { A: ['b'], B: ['x', 'notepad.exe'] }],
  ])('sets a path %s, and the item no longer needs one', (_name, groupId, expected) => {
    const board = boardOf({ A: ['Notepad.exe', 'b'], B: ['x'] })
    const start: Board = board.map((g) => ({
      ...g,
      items: g.items.map((i) => (i.id === 'Notepad.exe' ? { ...i, path: 'Notepad.exe', needsPath: true } : i)),
    }))
    const next = setItemPath(start, 'Notepad.exe', 'C:\\Windows\\notepad.exe', groupId)
    const ordered = names(next)
    expect({ A: ordered.A, B: ordered.B }).toEqual(expected)
    const item = next.flatMap((g) => g.items).find((i) => i.id === 'Notepad.exe')!
    expect(item).toMatchObject({ path: 'C:\\Windows\\notepad.exe', needsPath: false, isFolder: false })
    expect(boardToWire(next).flatMap((g) => g.items)).toContain('C:\\Windows\\notepad.exe')
  })

  it('removes, clears, adds, renames and deletes groups', () => {
    const board = boardOf({ A: ['a', 'b'], B: ['c'] })
    expect(names(removeItem(board, 'b'))).toEqual({ A: ['a'], B: ['c'] })
    expect(names(clearItems(board))).toEqual({ A: [], B: [] })
    expect(names(addGroup(board, 'New', () => 'g-N'))).toEqual({ A: ['a', 'b'], B: ['c'], New: [] })
    expect(names(renameGroup(board, 'g-B', 'Bee'))).toEqual({ A: ['a', 'b'], Bee: ['c'] })
    expect(names(deleteGroup(board, 'g-A'))).toEqual({ B: ['c'] })
  })

  it('compares names without regard to letter case', () => {
    expect(matchesSearch({ name: 'ReadMe.MD' } as never, 'readme')).toBe(true)
  })
})

describe('stepping', () => {
  const board = boardOf({ A: [], B: [], C: [] })

  it.each([
    ['', 1, 'g-A'],
    ['g-C', 1, ''],
    ['', -1, 'g-C'],
    ['g-A', -1, ''],
    ['g-gone', 1, 'g-A'],
  ] as const)('the filter from %j by %d is %j', (from, delta, to) => {
    expect(stepGroupFilter(board, from, delta)).toBe(to)
  })

  it('four steps on from All Groups with three groups come back', () => {
    let filter = ''
    for (let i = 0; i < 4; i++) filter = stepGroupFilter(board, filter, 1)
    expect(filter).toBe('')
    expect(stepGroupFilter([], '', 1)).toBe('')
  })

  it.each([
    [-1, 3, 1, 0],
    [-1, 3, -1, 2],
    [2, 3, 1, 0],
    [0, 3, -1, 2],
    [1, 3, 1, 2],
    [5, 3, 1, 0],
    [0, 0, 1, -1],
  ] as const)('the selection from %d of %d by %d is %d', (from, count, delta, to) => {
    expect(stepSelection(from, count, delta)).toBe(to)
  })
})
