import { describe, expect, it } from 'vitest'
import { PreferenceStore, createMemoryStorage } from './preferenceStore'
import { ServiceSession, defaultBaseUrl } from './session'

function session(initial: Record<string, string>, protocol = 'http:', startUrl: string | null = null) {
  const storage = createMemoryStorage(initial)
  return { session: new ServiceSession(new PreferenceStore(storage), protocol, startUrl), storage }
}

describe('ServiceSession', () => {
  it.each([
    ['nothing stored, page over HTTP', {}, 'http:', 'http://127.0.0.1:80'],
    ['nothing stored, page over HTTPS', {}, 'https:', 'https://127.0.0.1:443'],
    ['an empty text stored', { apiBaseUrl: '' }, 'http:', 'http://127.0.0.1:80'],
    ['an address stored', { apiBaseUrl: 'http://10.0.0.2:9000' }, 'https:', 'http://10.0.0.2:9000'],
  ])('base address with %s', (_name, initial, protocol, expected) => {
    const { session: s, storage } = session(initial, protocol)
    expect(s.baseUrl).toBe(expected)
    // the default is not stored
    expect(storage.data.get('apiBaseUrl')).toBe((initial as Record<string, string>).apiBaseUrl)
  })

  it.each([
    ['nothing stored', {}, 'http://127.0.0.1:9527', 'http://127.0.0.1:9527'],
    ['an empty text stored', { apiBaseUrl: '' }, 'http://127.0.0.1:9527', 'http://127.0.0.1:9527'],
    ['an address stored', { apiBaseUrl: 'http://10.0.0.2:9000' }, 'http://10.0.0.2:9000', null],
  ])('a start address with %s', (_name, initial, expected, inUse) => {
    const { session: s, storage } = session(initial, 'http:', 'http://127.0.0.1:9527')
    expect(s.baseUrl).toBe(expected)
    expect(s.startUrlInUse).toBe(inUse)
    // it never overwrites or fills the stored address by itself
    expect(storage.data.get('apiBaseUrl')).toBe((initial as Record<string, string>).apiBaseUrl)
  })

  it('clearing the login removes the token, the version and the remote-server cache only', () => {
    const { session: s, storage } = session({
      access_token: 't',
      ver: '1.2',
      remote_servers: '{}',
      apiBaseUrl: 'http://127.0.0.1:81',
      locale: 'en',
    })
    expect(s.isLoggedIn).toBe(true)
    s.clearLogin()
    expect(s.isLoggedIn).toBe(false)
    expect(s.version).toBe('')
    expect([...storage.data.keys()].sort()).toEqual(['apiBaseUrl', 'locale'])
  })

  it('defaultBaseUrl follows the page protocol', () => {
    expect(defaultBaseUrl('file:')).toBe('http://127.0.0.1:80')
  })
})

describe('PreferenceStore', () => {
  it('JSON', () => {
    const store = new PreferenceStore(createMemoryStorage({ j: '{"x":1}', bad: '{' }))
    expect(store.getJson('j')).toEqual({ x: 1 })
    expect(store.getJson('none')).toBeUndefined()
    expect(() => store.getJson('bad')).toThrow(SyntaxError)
  })
})
