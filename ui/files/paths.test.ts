import { describe, expect, it } from 'vitest'
import { containingFolder, folderFilterFor, isAppBundle, parentPath, percentEncode } from './paths'

describe('path helpers', () => {
  it.each([
    ['/Applications/Tool.app', '/Applications'],
    ['C:\\Tools\\run.exe', 'C:\\Tools'],
    ['C:\\dir\\file.txt', 'C:\\dir'],
    ['/Users/a/b.txt', '/Users/a'],
    ['/notes.txt', ''],
    ['notes.txt', ''],
    ['\\share.txt', ''],
    ['', ''],
    ['/srv/dir/', '/srv/dir'],
  ])('the work folder of %s is %s', (path, expected) => {
    expect(containingFolder(path)).toBe(expected)
  })

  it.each([
    ['/srv/a/b.txt', '/srv/a'],
    ['/b.txt', ''],
    ['C:\\x\\y.txt', 'C:\\x'],
    ['C:\\', 'C:'],
    ['name', ''],
  ])('the containing folder of %s is %s', (path, expected) => {
    expect(containingFolder(path)).toBe(expected)
  })

  it.each([
    ['/b.txt', false, ''],
    ['C:\\x\\y.txt', false, 'C:\\x\\'],
    ['/srv/a/b.txt', false, '/srv/a/'],
    ['/srv/docs', true, '/srv/docs/'],
    ['D:\\', true, 'D:\\'],
    ['/', true, '/'],
  ])('narrowing to the folder of %s (folder %s) gives %s', (path, folder, expected) => {
    expect(folderFilterFor(path, folder)).toBe(expected)
  })

  it.each([
    ['/Applications/Tool.app', true],
    ['Tool.app', false],
    ['/Applications/Tool.app/', false],
    ['C:\\Tool.app', false],
  ])('%s is an app bundle: %s', (path, expected) => {
    expect(isAppBundle(path)).toBe(expected)
  })
})

describe('percent-encoding a path', () => {
  it.each([
    ['/a b/c#1.txt', '%2Fa%20b%2Fc%231.txt'],
    ['/a b/c.txt', '%2Fa%20b%2Fc.txt'],
    ['C:\\x\\50%?.txt', 'C%3A%5Cx%5C50%25%3F.txt'],
    ["Az09-_.!~*'()", "Az09-_.!~*'()"],
    ['a&b=c+d', 'a%26b%3Dc%2Bd'],
    ['é', '%C3%A9'],
    ['文件', '%E6%96%87%E4%BB%B6'],
    ['😀', '%F0%9F%98%80'],
    ['\ud800x', '%EF%BF%BDx'],
  ])('%s travels as %s', (text, expected) => {
    expect(percentEncode(text)).toBe(expected)
  })

  it('agrees with the platform component encoder on well-formed text', () => {
    const sample = "/srv/Ünïcode dir/a+b&c=d;e,f/g?h#i[j]k@l$m'n(o)p*q!r~s"
    expect(percentEncode(sample)).toBe(encodeURIComponent(sample))
  })
})

describe('parentPath', () => {
  it.each([
    ['C:\\a\\b\\', 'C:\\a\\'],
    ['C:\\a\\b', 'C:\\a\\'],
    ['/Users/x/', '/Users/'],
    ['/Users/', ''],
    ['C:\\', ''],
    ['/', ''],
    ['relative', ''],
    ['', ''],
  ])('%j goes up to %j', (path, parent) => {
    expect(parentPath(path)).toBe(parent)
  })
})
