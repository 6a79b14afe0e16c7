// Local addresses of in-memory icon images, kept until released.

/** Creates and revokes object URLs; injectable so tests can count them. */
export interface ObjectUrlFactory {
  create(blob: Blob): string
  revoke(url: string): void
}

const browserUrls: ObjectUrlFactory = {
  create: (blob) => URL.createObjectURL(blob),
  revoke: (url) => URL.revokeObjectURL(url),
}

/** Every icon address created and not yet released. */
export class IconRegistry {
  private readonly urls = new Set<string>()

  constructor(private readonly factory: ObjectUrlFactory = browserUrls) {}

  get size(): number {
    return this.urls.size
  }

  has(url: string): boolean {
    return this.urls.has(url)
  }

  /** An address for image bytes of the given content type. */
  create(bytes: Uint8Array, contentType: string): string {
    const url = this.factory.create(new Blob([bytes as BlobPart], { type: contentType }))
    this.urls.add(url)
    return url
  }

  /** Releases the given addresses; a failure to release one is ignored. */
  release(urls: Iterable<string>): void {
    for (const url of urls) {
      if (!this.urls.delete(url)) continue
      try {
        this.factory.revoke(url)
      } catch {
        // an address that cannot be revoked is simply forgotten
      }
    }
  }

  releaseAll(): void {
    this.release([...this.urls])
  }
}

/** The registry shared by the whole interface layer. */
export const iconRegistry = new IconRegistry()
