import { describe, expect, it, vi } from 'vitest'
import { ApiClient } from '@/service/apiClient'
import { PreferenceStore, createMemoryStorage } from '@/service/preferenceStore'
import { driveLines, formProblem, startingForm, type ConfigForm } from './configForm'
import { useSystemConfig } from './useSystemConfig'

const BASE = 'http://127.0.0.1:9'

function reply(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } })
}

const SERVICE_CONFIG = {
  server_name: 'Box',
  port_https: 8443,
  port_http: 8080,
  drive_list: ['/data', '/srv'],
  open_link_after_boot: false,
  hide_console_on_startup: true,
  max_batch: 500,
  hot_keys: [{ name: 'default_page', hot_key: 'ctrl+shift+f', param: 'http://localhost:3001/search' }],
}

/** A card over a real client whose fetch answers get_config with `getConfig` and update_config with `update`. */
function card(getConfig: () => Response | Promise<Response>, update: () => Response = () => reply({})) {
  const sent: unknown[] = []
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    if (String(input).endsWith('/get_config')) return getConfig()
    sent.push(JSON.parse(String(init.body)))
    return update()
  })
  const api = new ApiClient(BASE, {
    fetch: fetch as unknown as typeof globalThis.fetch,
    store: new PreferenceStore(createMemoryStorage({ access_token: 't' })),
  })
  const notices: string[] = []
  const asked: string[] = []
  const flow = { restart: true, fallback: true }
  const relaunch = vi.fn(async () => true)
  const logError = vi.fn()
  const config = useSystemConfig({
    api,
    t: (key, values) => (values ? `${key} ${JSON.stringify(values)}` : key),
    notify: (kind, text) => notices.push(`${kind}: ${text}`),
    askRestart: async (text) => {
      asked.push(text)
      return flow.restart
    },
    confirmFallback: async () => {
      asked.push('fallback')
      return flow.fallback
    },
    relaunch,
    logError,
  })
  return { config, sent, notices, asked, flow, relaunch, logError }
}

function fill(config: ReturnType<typeof card>['config'], fields: Partial<ConfigForm>): void {
  for (const [field, value] of Object.entries(fields)) config.set(field as keyof ConfigForm, value as never)
}

describe('the configuration form', () => {
  it('is busy from creation until the first fetch ends, then shows the reply', async () => {
    const { config } = card(() => reply(SERVICE_CONFIG))
    expect(config.loading.value).toBe(true)
    await config.load()
    expect(config.loading.value).toBe(false)
    expect(config.form.value).toEqual({
      serverName: 'Box',
      portHttps: 8443,
      portHttp: 8080,
      driveListText: '/data\n/srv',
      openLinkAfterBoot: false,
      hideConsoleOnStartup: true,
      maxBatch: 500,
      hotKeys: SERVICE_CONFIG.hot_keys,
      currentPassword: '',
    })
    expect(config.showingFallback.value).toBe(false)
  })

  it('a reply with wrong types fills what it can and keeps the starting values for the rest', async () => {
    const { config } = card(() =>
      reply({ server_name: 'Box', port_https: '443x', port_http: 81.5, drive_list: 'C:', hot_keys: {} }),
    )
    await config.load()
    expect(config.form.value).toEqual({ ...startingForm(), serverName: 'Box' })
  })

  it.each([
    ['a refused fetch', () => reply({}, 500)],
    ['no service', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['a reply that is not JSON', () => new Response('<html>', { status: 200 })],
  ])('%s shows the fallback values, keeping the console switch', async (_label, answer) => {
    const { config, notices, logError } = card(answer)
    config.set('hideConsoleOnStartup', true)
    await config.load()
    expect(config.form.value).toEqual({
      ...startingForm(),
      serverName: 'Quillmere Server',
      portHttps: 443,
      portHttp: 80,
      driveListText: 'C:\nD:\nE:',
      openLinkAfterBoot: true,
      maxBatch: 1000,
      hideConsoleOnStartup: true,
    })
    expect(config.showingFallback.value).toBe(true)
    expect(config.loading.value).toBe(false)
    expect(notices).toEqual(['error: settings.fetchConfigFailed'])
    expect(logError).toHaveBeenCalledWith('Error fetching config:', expect.anything())
  })
})

describe('checking the form', () => {
  const valid: ConfigForm = { ...startingForm(), currentPassword: 'pw' }
  it.each<[string, Partial<ConfigForm>, string | null]>([
    ['a complete form', {}, null],
    ['no current password', { currentPassword: '', portHttp: 0 }, 'currentPassword'],
    ['HTTPS port 0', { portHttps: 0 }, 'portHttps'],
    ['HTTP port 65536', { portHttp: 65536 }, 'portHttp'],
    ['a cleared port', { portHttp: Number.NaN }, 'portHttp'],
    ['a fractional batch', { maxBatch: 2.5 }, 'maxBatch'],
    ['batch 10001', { maxBatch: 10001 }, 'maxBatch'],
    ['the bounds themselves', { portHttps: 1, portHttp: 65535, maxBatch: 10000 }, null],
    ['batch 1', { maxBatch: 1 }, null],
  ])('%s', (_label, change, field) => {
    expect(formProblem({ ...valid, ...change })?.field ?? null).toBe(field)
  })

  it.each([
    ['C:\n\n  D:  ', ['C:', 'D:']],
    ['\r\n/data\r\n\t\r\n', ['/data']],
    ['  \n ', []],
  ])('drive lines of %j', (text, lines) => {
    expect(driveLines(text)).toEqual(lines)
  })
})

describe('updating the configuration', () => {
  it('sends the trimmed drive lines and every hot-key row, then offers the restart', async () => {
    const { config, sent, notices, asked, relaunch } = card(() => reply(SERVICE_CONFIG))
    await config.load()
    config.addHotKey()
    fill(config, { driveListText: 'C:\n\n  D:  ', currentPassword: 'pw' })
    await config.submit()
    expect(sent).toEqual([
      {
        ...SERVICE_CONFIG,
        drive_list: ['C:', 'D:'],
        hot_keys: [...SERVICE_CONFIG.hot_keys, { name: '', hot_key: '', param: '' }],
        current_password: 'pw',
      },
    ])
    expect(notices).toEqual(['success: settings.configUpdatedSuccess'])
    expect(config.form.value.currentPassword).toBe('')
    expect(asked).toEqual(['settings.configUpdatedRestart'])
    expect(relaunch).toHaveBeenCalledOnce()
  })

  it('an empty drive list and no hot keys go as null', async () => {
    const { config, sent } = card(() => reply(SERVICE_CONFIG))
    await config.load()
    config.removeHotKey(0)
    fill(config, { driveListText: ' \n', currentPassword: 'pw' })
    await config.submit()
    expect(sent).toEqual([expect.objectContaining({ drive_list: null, hot_keys: null })])
  })

  it.each<[string, Partial<ConfigForm>, string]>([
    ['no current password', { currentPassword: '' }, 'error: settings.currentPasswordRequired'],
    [
      'a port out of range',
      { currentPassword: 'pw', portHttp: 70000 },
      'error: settingsPage.outOfRange {"field":"settings.portHttp","min":1,"max":65535}',
    ],
  ])('%s sends nothing', async (_label, fields, notice) => {
    const { config, sent, notices, asked } = card(() => reply(SERVICE_CONFIG))
    await config.load()
    fill(config, fields)
    await config.submit()
    expect(sent).toEqual([])
    expect(notices).toEqual([notice])
    expect(asked).toEqual([])
  })

  it.each([
    [
      'a 400 shows the service explanation',
      () => reply({ error: 'field "server_name" is too long' }, 400),
      'error: settings.configUpdateFailed: field "server_name" is too long',
    ],
    [
      'a 403 shows the view text',
      () => reply({ error: 'the current password is wrong' }, 403),
      'error: settings.configUpdateFailed',
    ],
  ])('%s and the form keeps what was typed', async (_label, answer, notice) => {
    const { config, notices, asked, relaunch } = card(() => reply(SERVICE_CONFIG), answer)
    await config.load()
    fill(config, { serverName: 'x'.repeat(300), currentPassword: 'pw' })
    const typed = config.form.value
    await config.submit()
    expect(notices).toEqual([notice])
    expect(config.form.value).toEqual(typed)
    expect(config.loading.value).toBe(false)
    expect(asked).toEqual([])
    expect(relaunch).not.toHaveBeenCalled()
  })

  it('a declined restart does nothing more', async () => {
    const { config, flow, relaunch, sent } = card(() => reply(SERVICE_CONFIG))
    flow.restart = false
    await config.load()
    fill(config, { currentPassword: 'pw' })
    await config.submit()
    expect(sent).toHaveLength(1)
    expect(relaunch).not.toHaveBeenCalled()
  })

  it.each([
    [true, 1],
    [false, 0],
  ])(
    'fallback values are sent only when the user confirms they replace the configuration (%s)',
    async (confirmed, sends) => {
      const { config, flow, sent, asked } = card(() => reply({}, 500))
      flow.fallback = confirmed
      await config.load()
      fill(config, { currentPassword: 'pw' })
      await config.submit()
      expect(asked[0]).toBe('fallback')
      expect(sent).toHaveLength(sends)
      if (confirmed) {
        expect(sent[0]).toMatchObject({ server_name: 'Quillmere Server', drive_list: ['C:', 'D:', 'E:'] })
        expect(config.showingFallback.value).toBe(false)
      } else {
        expect(config.form.value.currentPassword).toBe('pw')
      }
    },
  )
})
