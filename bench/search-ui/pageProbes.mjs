// What the search benchmarks share: the figures' arithmetic, and the two functions they run inside the page under
// test (passed to the driver's evaluate, so each is self-contained).
import { readFileSync } from 'node:fs'

/** The p-th percentile of `values` (nearest rank); NaN when there are none. */
export function percentile(values, p) {
  if (values.length === 0) return NaN
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))]
}
export const ms = (v) => `${v.toFixed(1)} ms`
export const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')

/**
 * In the page: records key presses (`__keys`), each request to `endpoint` as sent and when its body was read, with
 * the body sent (`__fetches`), and for each change of the table's rows or total (`.result-table__body`,
 * `.search-total`: the view's, or the bare table's same-named ones) when it happened (`__changes`) and the paint
 * that followed (`__paints`). Resolves once both are watched.
 */
export function instrument(endpoint) {
  const w = window
  w.__keys = []
  w.__paints = []
  w.__changes = []
  w.__fetches = []
  const realFetch = w.fetch.bind(w)
  w.fetch = async (input, init) => {
    if (!String(input).endsWith(endpoint)) return realFetch(input, init)
    const record = { sent: performance.now(), read: NaN, body: String(init?.body ?? '') }
    w.__fetches.push(record)
    const response = await realFetch(input, init)
    const text = response.text.bind(response)
    response.text = async () => {
      const body = await text()
      record.read = performance.now()
      return body
    }
    return response
  }
  addEventListener('keydown', (e) => w.__keys.push(e.timeStamp), true)
  let scheduled = false
  const channel = new MessageChannel()
  channel.port1.onmessage = () => {
    scheduled = false
    w.__paints.push(performance.now())
  }
  const observer = new MutationObserver(() => {
    if (scheduled) return
    scheduled = true
    w.__changes.push(performance.now())
    // The frame's paint follows the animation-frame callbacks; a message posted there runs after it.
    requestAnimationFrame(() => channel.port2.postMessage(0))
  })
  return new Promise((resolve) => {
    const watch = () => {
      const body = document.querySelector('.result-table__body')
      const total = document.querySelector('.search-total')
      if (!body || !total) return setTimeout(watch, 50)
      observer.observe(body, { childList: true, subtree: true, characterData: true })
      observer.observe(total, { childList: true, subtree: true, characterData: true })
      resolve(true)
    }
    watch()
  })
}

/**
 * In the page: the bare table. The whole document is replaced by an input that sends the view's own request
 * (`template` with the typed text) to `url` on each key, and writes the reply's rows as one plain HTML table of the
 * `columns`.
 */
export function bareTable({ url, token, template, columns }) {
  document.documentElement.innerHTML =
    '<head><title>bare table</title></head><body><input id="bare-input"><div class="result-table">' +
    '<div class="result-table__body"></div></div><div class="search-total"></div></body>'
  const input = document.getElementById('bare-input')
  const table = document.querySelector('.result-table')
  const body = document.querySelector('.result-table__body')
  const total = document.querySelector('.search-total')
  const escape = (value) => String(value ?? '').replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`)
  let latest = 0
  input.addEventListener('input', async () => {
    const id = ++latest
    if (input.value === '') {
      body.textContent = ''
      total.textContent = '0'
      return
    }
    table.setAttribute('aria-busy', 'true')
    const res = await fetch(url, {
      method: 'POST',
      headers: { Authorization: token, 'Content-Type': 'application/json' },
      body: JSON.stringify({ ...template, search_content: input.value }),
    })
    const reply = JSON.parse(await res.text())
    if (id !== latest) return
    let html = '<table>'
    for (const row of reply.data ?? []) html += `<tr>${columns.map((c) => `<td>${escape(row[c])}</td>`).join('')}</tr>`
    body.innerHTML = `${html}</table>`
    total.textContent = String(reply.total)
    table.setAttribute('aria-busy', 'false')
  })
  return true
}
