// Serves the interface's build output on a free loopback port, like the shell serves its embedded files:
// a known file is sent as it is, any other path gets index.html so that the router sees the path.
import { createServer } from 'node:http'
import { readFile } from 'node:fs/promises'
import path from 'node:path'
import { uiDist } from './paths.mjs'

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.wasm': 'application/wasm',
}

/** A page of the interface's origin that runs no script: lets a suite set local storage before the app starts. */
export const BLANK_PATH = '/__e2e__/blank'

export async function serveUi(options = {}) {
  const dist = path.resolve(options.dist ?? uiDist())
  const index = await readFile(path.join(dist, 'index.html'))
  const server = createServer(async (req, res) => {
    const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname)
    if (pathname === BLANK_PATH) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
      res.end('<!doctype html><title>blank</title>')
      return
    }
    const file = path.join(dist, path.normalize(pathname))
    if (file.startsWith(dist + path.sep) && path.extname(file)) {
      try {
        const body = await readFile(file)
        res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' })
        res.end(body)
        return
      } catch {
        // unknown file: fall through to the start page
      }
    }
    res.writeHead(200, { 'Content-Type': TYPES['.html'] })
    res.end(index)
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const url = `http://127.0.0.1:${server.address().port}`
  return {
    url,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.()
        server.close(() => resolve())
      }),
  }
}
