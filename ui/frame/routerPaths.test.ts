// The shell refuses `--route` paths the router does not have, from its own list; the two lists must agree.
import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { routes } from './router'

describe('the paths the shell accepts for --route', () => {
  it('are the routes of the router (the redirect at "/" aside)', () => {
    const header = readFileSync(new URL('../../shell/libs/core/router_paths.h', import.meta.url), 'utf8')
    const list = /routerPaths\[\]\s*=\s*\{([^}]*)\}/.exec(header)?.[1]
    expect(list).toBeDefined()
    const shellPaths = [...list!.matchAll(/"([^"]+)"/g)].map((m) => m[1])
    const routerPaths = routes.filter((route) => !route.redirect).map((route) => route.path)
    expect(shellPaths).toEqual(routerPaths)
  })
})
