// Files for the find in the preview: a PDF of many pages of text (written here, so a test can place a word on
// the page it wants), and the page-side probes of the marks, which read either form a mark takes (a range of
// the CSS Custom Highlight API, or a <mark> element where the engine lacks it).

/** A PDF of `pages`, each an array of lines in Helvetica, one text object per page. */
export function textPdf(pages) {
  const escape = (line) => line.replace(/[\\()]/g, (c) => `\\${c}`)
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', null, '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>']
  const kids = []
  for (const lines of pages) {
    const text = `BT /F1 12 Tf 72 740 Td 16 TL ${lines.map((l) => `(${escape(l)}) '`).join(' ')} ET`
    objects.push(`<< /Length ${Buffer.byteLength(text, 'latin1')} >>\nstream\n${text}\nendstream`)
    const contents = objects.length
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${contents} 0 R /Resources << /Font << /F1 3 0 R >> >> >>`,
    )
    kids.push(`${objects.length} 0 R`)
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${kids.length} >>`
  let out = '%PDF-1.4\n'
  const offsets = []
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out, 'latin1'))
    out += `${i + 1} 0 obj\n${body}\nendobj\n`
  })
  const xref = Buffer.byteLength(out, 'latin1')
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`
  out += offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`
  return Buffer.from(out, 'latin1')
}

/** Pages of filler lines, with `word` in a line of each page numbered (from 1) in `wordPages`. */
export function pagesWithWord(count, word, wordPages) {
  return Array.from({ length: count }, (_, i) => {
    const lines = Array.from({ length: 30 }, (_, l) => `Page ${i + 1} line ${l + 1} of plain filler text.`)
    if (wordPages.includes(i + 1)) lines[20] = `Here the ${word} figures are given.`
    return lines
  })
}

/**
 * In the page: the current mark's text, how many hits are marked, which form the marks take, and whether the
 * current mark is inside the visible part of its scroller (and of the window).
 */
export function readMarks() {
  const registry = globalThis.CSS?.highlights
  const boxOf = (target) => target?.getBoundingClientRect() ?? null
  let current = null
  let marked = 0
  let form = 'none'
  if (registry && registry.get('preview-find-current')?.size) {
    form = 'highlight'
    current = [...registry.get('preview-find-current')][0]
    marked = registry.get('preview-find-hit')?.size ?? 0
  } else if (document.querySelector('mark.preview-find-hit')) {
    form = 'mark'
    current = document.querySelector('mark.preview-find-current')
    marked = document.querySelectorAll('mark.preview-find-hit').length
  }
  const text = current ? ('startContainer' in current ? current.toString() : current.textContent) : null
  const box = boxOf(current)
  let inView = false
  if (box) {
    const node = current.startContainer ?? current
    let element = node.nodeType === 1 ? node : node.parentElement
    while (
      element &&
      !(element.scrollHeight > element.clientHeight + 1 && /auto|scroll/.test(getComputedStyle(element).overflowY))
    )
      element = element.parentElement
    const view = (element ?? document.documentElement).getBoundingClientRect()
    inView =
      box.height > 0 &&
      box.top >= Math.max(0, view.top) - 1 &&
      box.bottom <= Math.min(innerHeight, view.bottom) + 1 &&
      box.left >= Math.max(0, view.left) - 1 &&
      box.right <= Math.min(innerWidth, view.right) + 1
  }
  const page = (current?.startContainer ?? current)?.parentElement?.closest?.('.pdf-page-box')
  const pageNumber = page ? [...page.parentElement.children].indexOf(page) + 1 : null
  const row = (current?.startContainer ?? current)?.parentElement?.closest?.('.line-view__row, .sheet-view__row')
  return { form, text, marked, inView, pageNumber, rowText: row?.textContent ?? null }
}
