// Offering data the page generated (an export) as a file download. The web view saves it; in the shell it
// lands in the download folder under the given name, or a unique one beside it.

/** Hands `blob` to the web view as a download named `filename`. */
export type OfferDownload = (blob: Blob, filename: string) => void

// The object address outlives the click: the engine may read the blob after the click has returned.
const RELEASE_AFTER_MS = 60_000

export const offerDownload: OfferDownload = (blob, filename) => {
  const url = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = url
  link.download = filename
  link.rel = 'noopener'
  link.style.display = 'none'
  document.body.append(link)
  try {
    link.click()
  } finally {
    link.remove()
    setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS)
  }
}
