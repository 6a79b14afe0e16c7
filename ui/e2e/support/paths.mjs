// Where the end-to-end suites find the built pieces of the program.
import { existsSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import path from 'node:path'

export const uiDir = fileURLToPath(new URL('../../', import.meta.url))
export const repoDir = path.resolve(uiDir, '..')

/** The stand-in service; QUILLMERE_DEVSERVICE overrides the path of `make build`'s binary. */
export function devserviceBinary() {
  const binary = process.env.QUILLMERE_DEVSERVICE || path.join(repoDir, 'build', 'bin', 'quillmere-devservice')
  if (!existsSync(binary)) {
    throw new Error(`stand-in service not found at ${binary}: run "make build" or set QUILLMERE_DEVSERVICE`)
  }
  return binary
}

/** The interface's build output; QUILLMERE_UI_DIST overrides build/ui-dist. */
export function uiDist() {
  const dist = process.env.QUILLMERE_UI_DIST || path.join(repoDir, 'build', 'ui-dist')
  if (!existsSync(path.join(dist, 'index.html'))) {
    throw new Error(`interface build not found in ${dist}: run "npm run build" in ui/ or set QUILLMERE_UI_DIST`)
  }
  return dist
}

/** Debian's Chromium; QUILLMERE_CHROMIUM overrides it. */
export function chromiumBinary() {
  return process.env.QUILLMERE_CHROMIUM || '/usr/bin/chromium'
}
