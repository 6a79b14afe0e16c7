// Offers data made in the page as a file download under a given name (in the shell, saved into the download
// folder under a unique name).

export function offerDownload(data: Blob, fileName: string, doc: Document = document): void {
  const url = URL.createObjectURL(data)
  const link = doc.createElement('a')
  link.href = url
  link.download = fileName
  link.rel = 'noopener'
  link.style.display = 'none'
  doc.body.append(link)
  link.click()
  link.remove()
  // The download has taken its copy by the next turns of the event loop; the address is released after.
  setTimeout(() => URL.revokeObjectURL(url), 10_000)
}
