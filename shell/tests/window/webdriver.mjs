// A small W3C WebDriver client over fetch, for WebKitWebDriver driving the client, and a page object with the part
// of puppeteer's page API the window tests use (evaluate, $, click, type, keyboard, mouse, waits, reload), so that a
// test reads the same on either. Right-button clicks go through the X server (xdotool): WebKitGTK's automation
// delivers the release of a right button as a left click, which closes the context menu it has just opened.

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

/** One WebDriver command; resolves to its `value`, throws the driver's error and message. */
async function command(base, method, path, body) {
  const reply = await fetch(base + path, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  })
  const text = await reply.text()
  let json
  try {
    json = JSON.parse(text)
  } catch {
    throw new Error(`WebDriver ${method} ${path}: ${reply.status} ${text}`)
  }
  // Only the status tells an error: a script's result may itself be an object with an "error" member.
  if (!reply.ok) {
    throw new Error(`WebDriver ${method} ${path}: ${json?.value?.error}: ${json?.value?.message}`)
  }
  return json.value
}

/** Whether a WebDriver server answers its status on `base`. */
export async function driverReady(base) {
  try {
    return (await fetch(`${base}/status`)).ok
  } catch {
    return false
  }
}

/** A WebDriver session; `capabilities` go in alwaysMatch. */
export class Session {
  static async create(base, capabilities) {
    const value = await command(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } })
    return new Session(`${base}/session/${value.sessionId}`)
  }
  constructor(base) {
    this.base = base
  }
  call(method, path, body) {
    return command(this.base, method, path, body)
  }
  /** Ends the session; a driver whose program has already gone may not answer, which is not waited for long. */
  async delete() {
    await Promise.race([this.call('DELETE', '').catch(() => undefined), sleep(5000)])
  }
  actions(sources) {
    return this.call('POST', '/actions', { actions: sources })
  }
}

// Puppeteer's key names as WebDriver's key values.
const KEYS = {
  Backspace: '\uE003',
  Tab: '\uE004',
  Enter: '\uE007',
  Shift: '\uE008',
  Control: '\uE009',
  Alt: '\uE00A',
  Escape: '\uE00C',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
  Delete: '\uE017',
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, String.fromCharCode(0xe031 + i)])),
}
const keyValue = (key) => KEYS[key] ?? key

/** Element references of a WebDriver reply as ElementHandles, deeply. */
function withHandles(page, value) {
  if (Array.isArray(value)) return value.map((v) => withHandles(page, v))
  if (value && typeof value === 'object') {
    if (typeof value[ELEMENT] === 'string') return new ElementHandle(page, value[ELEMENT])
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, withHandles(page, v)]))
  }
  return value
}

function asArgument(value) {
  return value instanceof ElementHandle ? { [ELEMENT]: value.id } : value
}

/**
 * The script that calls the page function of source `fn` with the command's arguments; the last argument lists
 * the ones that were undefined, which JSON cannot carry.
 */
function callScript(fn) {
  return `const args = [...arguments]; const unset = args.pop(); for (const i of unset) args[i] = undefined;
return (${fn}).apply(null, args)`
}

export class ElementHandle {
  constructor(page, id) {
    this.page = page
    this.id = id
  }
  asElement() {
    return this
  }
  boundingBox() {
    return this.page.evaluate((e) => {
      const r = e.getBoundingClientRect()
      return { x: r.x, y: r.y, width: r.width, height: r.height }
    }, this)
  }
  async click(options = {}) {
    const box = await this.page.evaluate((e) => {
      e.scrollIntoView({ block: 'nearest', inline: 'nearest' })
      const r = e.getBoundingClientRect()
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 }
    }, this)
    await this.page.mouse.click(box.x, box.y, options)
  }
  async hover() {
    const box = await this.boundingBox()
    await this.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
  }
}

export class Page {
  /**
   * `session`: the WebDriver session; `screenOrigin()`: the page's top-left corner on the X screen, for the clicks
   * that go through the X server; `x(...)`: runs an X tool on the test's display.
   */
  constructor(session, { screenOrigin, x }) {
    this.session = session
    this.screenOrigin = screenOrigin
    this.x = x
    this.keyboard = {
      type: (text) => this.#keys([...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }])),
      // A key held down stays down through later actions of the session until it is let up.
      down: (key) => this.#keys([{ type: 'keyDown', value: keyValue(key) }]),
      up: (key) => this.#keys([{ type: 'keyUp', value: keyValue(key) }]),
      // "Control+a" holds the modifiers while the last key goes down and up.
      press: (combination) => {
        const keys = combination.split('+').map(keyValue)
        return this.#keys([
          ...keys.map((value) => ({ type: 'keyDown', value })),
          ...keys.reverse().map((value) => ({ type: 'keyUp', value })),
        ])
      },
    }
    this.mouse = {
      move: (x, y) => this.#pointer([{ type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y) }]),
      click: (x, y, { button = 'left', clickCount = 1 } = {}) => {
        if (button === 'right') return this.#rightClick(x, y)
        const press = [
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ]
        return this.#pointer([
          { type: 'pointerMove', origin: 'viewport', x: Math.round(x), y: Math.round(y) },
          ...Array.from({ length: clickCount }, () => press).flat(),
        ])
      },
    }
  }

  async #keys(actions) {
    await this.session.actions([{ type: 'key', id: 'keyboard', actions }])
  }
  async #pointer(actions) {
    await this.session.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }])
  }
  async #rightClick(x, y) {
    const origin = await this.screenOrigin()
    this.x('xdotool', 'mousemove', String(Math.round(origin.x + x)), String(Math.round(origin.y + y)), 'click', '3')
  }

  /** Runs `fn` (a function, or an expression as text) in the page with `args`; resolves to its (awaited) result. */
  evaluate(fn, ...args) {
    if (typeof fn === 'string') return this.#run(`return (${fn})`, [])
    return this.#run(callScript(fn.toString()), args)
  }
  /** Runs statements in the page, as the body of a function; resolves to what they return. */
  runScript(source) {
    return this.#run(source, [])
  }
  async #run(script, args) {
    const unset = args.flatMap((a, i) => (a === undefined ? [i] : []))
    return withHandles(this, await this.session.call('POST', '/execute/sync', { script, args: [...args.map(asArgument), unset] }))
  }

  url() {
    return this.session.call('GET', '/url')
  }
  /** The page's view as PNG bytes. */
  async screenshot() {
    return Buffer.from(await this.session.call('GET', '/screenshot'), 'base64')
  }
  /** Loads the page again and waits for its load event (the session's page-load strategy is "normal"). */
  async reload() {
    await this.session.call('POST', '/refresh', {})
  }
  /** The number of top-level views the session sees. */
  async windowCount() {
    return (await this.session.call('GET', '/window/handles')).length
  }

  $(selector) {
    return this.evaluate((s) => document.querySelector(s), selector)
  }
  $eval(selector, fn, ...args) {
    const first = `(s, ...rest) => { const e = document.querySelector(s); if (!e) throw new Error('no element ' + s); return (${fn})(e, ...rest) }`
    return this.#run(callScript(first), [selector, ...args])
  }
  $$eval(selector, fn, ...args) {
    return this.#run(callScript(`(s, ...rest) => (${fn})([...document.querySelectorAll(s)], ...rest)`), [selector, ...args])
  }

  #element(selector) {
    return this.waitForSelector(selector, { timeout: 30000 })
  }
  async click(selector, options) {
    await (await this.#element(selector)).click(options)
  }
  async hover(selector) {
    await (await this.#element(selector)).hover()
  }
  async focus(selector) {
    await this.evaluate((e) => e.focus(), await this.#element(selector))
  }
  async type(selector, text) {
    await this.focus(selector)
    await this.keyboard.type(text)
  }

  /** Polls `fn` in the page until it returns a truthy value, which it resolves to. */
  async waitForFunction(fn, { timeout = 30000 } = {}, ...args) {
    const deadline = Date.now() + timeout
    let last
    for (;;) {
      try {
        last = await this.evaluate(fn, ...args)
        if (last) return last
      } catch (error) {
        last = error.message
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${fn} (last: ${JSON.stringify(last)})`)
      await sleep(100)
    }
  }
  /** An element of `selector`, once there is one (shown, with `visible`); with `hidden`, once none is shown. */
  waitForSelector(selector, { visible = false, hidden = false, timeout = 30000 } = {}) {
    return this.waitForFunction(
      (s, wantVisible, wantHidden) => {
        const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden'
        const element = document.querySelector(s)
        if (wantHidden) return !element || !shown(element)
        return element && (!wantVisible || shown(element)) ? element : null
      },
      { timeout },
      selector,
      visible,
      hidden,
    )
  }
}
