import { describe, expect, it } from 'vitest'
import { actionMessageKey, menuLabelKey } from './listTexts'

describe("a list's texts: its own group, else the shared one", () => {
  it.each([
    ['search', 'open', 'search.open'],
    ['contentSearch', 'enterFolder', 'menu.enterFolder'],
    ['search', 'copyPath', 'menu.copyPath'],
    ['quickLauncher', 'open', 'menu.open'],
    ['launcherPanel', 'setPath', 'menu.setPath'],
  ] as const)('the %s label of %s is %s', (list, label, key) => {
    expect(menuLabelKey(list, label)).toBe(key)
  })

  it.each([
    ['search', 'running', 'search.running'],
    ['contentSearch', 'locateFailed', 'contentSearch.locateFailed'],
    ['search', 'pleaseSetFullPath', 'fileActions.pleaseSetFullPath'],
    ['quickLauncher', 'running', 'fileActions.running'],
    ['launcherPanel', 'pathCopied', 'fileActions.pathCopied'],
  ] as const)('the %s message %s is %s', (list, message, key) => {
    expect(actionMessageKey(list, message)).toBe(key)
  })
})
