import { describe, expect, it } from 'vitest'
import { defaultLauncherSearchOptions, type LauncherSearchOptions } from '@/search/options/launcherSearchOptions'
import { buildLauncherRequest } from '@/search/options/requestBuilders'
import { launcherMatcher } from './launcherMatch'

const entry = (full_path: string, folder = false) => ({ full_path, folder, name: full_path.split('/').pop() ?? '' })
const options = (search_content: string, kind: LauncherSearchOptions['kind'] = 0): LauncherSearchOptions => ({
  ...defaultLauncherSearchOptions(),
  search_content,
  kind,
})

describe("the remembered entries' match", () => {
  it("follows the launcher's own request: wildcard on the full path, not case-sensitive", () => {
    // The rule reads these from the request; if the launcher ever sent other settings, this is where it shows.
    expect(buildLauncherRequest(options('x'), 0, 0)).toMatchObject({
      mode: 'wildcard',
      search_by: 'full_path',
      case_sensitive: false,
    })
  })

  // text typed in the launcher, a path, whether the service (devservice/README.md) would list it
  it.each([
    ['report', '/srv/Docs/Report.txt', true],
    ['REPORT', '/srv/docs/report.txt', true],
    ['docs', '/srv/docs/report.txt', true], // the full path, not the name alone
    ['srv report', '/srv/docs/report.txt', true], // white space is <and>
    ['srv report', '/srv/docs/plan.txt', false],
    ['plan|report', '/srv/docs/plan.txt', true],
    ['docs !plan', '/srv/docs/plan.txt', false],
    ['docs !plan', '/srv/docs/report.txt', true],
    ['(plan|report) srv', '/srv/docs/report.txt', true],
    ['(plan|report) tmp', '/srv/docs/report.txt', false],
    ['*.txt', '/srv/docs/report.txt', true], // a wildcard term matches the whole path
    ['*.txt', '/srv/docs/report.txt.bak', false],
    ['report.txt*', '/srv/docs/report.txt', false], // ... from its start
    ['/srv/*/report.???', '/srv/docs/report.txt', true],
    ['re?ort', '/srv/docs/report.txt', false], // "?" makes it a wildcard term: the whole path must match
    ['a.b', '/srv/axb', false], // "." is a plain character
    ['(report', '/srv/docs/report.txt', true], // an unclosed group is closed at the end
    ['report)', '/srv/docs/report.txt', true], // a stray closing group is dropped
    ['&&report', '/srv/docs/report.txt', true], // empty operands are skipped
  ])('%s against %s: %s', (text, path, listed) => {
    expect(launcherMatcher(options(text))(entry(path))).toBe(listed)
  })

  it.each([
    [0, true, true],
    [1, true, false],
    [2, false, true],
  ] as const)('kind %i keeps folders: %s, files: %s', (kind, folders, files) => {
    const matches = launcherMatcher(options('srv', kind))
    expect(matches(entry('/srv/docs', true))).toBe(folders)
    expect(matches(entry('/srv/docs/a.txt'))).toBe(files)
  })
})
