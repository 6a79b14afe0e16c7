import { describe, expect, it } from 'vitest'
import { readFileSync } from 'node:fs'

describe('start page', () => {
  it('mounts the frame into the element with id app', () => {
    const html = readFileSync(new URL('../assets/index.html', import.meta.url), 'utf8')
    expect(html).toContain('<div id="app"></div>')
    expect(html).toMatch(/<script type="module" src="\.\.\/frame\/main\.ts"><\/script>/)
  })
})
