// Built-ins that the PDF renderer's legacy build still expects and the shell's Chromium 102 lacks
// (Promise.withResolvers came in 119, AbortSignal.any in 116, Array.prototype.toSpliced in 110,
// ArrayBuffer.prototype.transferToFixedLength in 114, async iteration of ReadableStream in 124). Installed on the page and in the renderer's worker
// before the renderer loads; each only where the engine has none.

type Resolvers<T> = {
  promise: Promise<T>
  resolve: (value: T | PromiseLike<T>) => void
  reject: (reason?: unknown) => void
}

const promiseCtor = Promise as unknown as { withResolvers?: <T>() => Resolvers<T> }
if (typeof promiseCtor.withResolvers !== 'function') {
  promiseCtor.withResolvers = function withResolvers<T>(): Resolvers<T> {
    let resolve!: Resolvers<T>['resolve']
    let reject!: Resolvers<T>['reject']
    const promise = new Promise<T>((yes, no) => {
      resolve = yes
      reject = no
    })
    return { promise, resolve, reject }
  }
}

const signalCtor = AbortSignal as unknown as { any?: (signals: AbortSignal[]) => AbortSignal }
if (typeof signalCtor.any !== 'function') {
  signalCtor.any = (signals) => {
    const controller = new AbortController()
    for (const signal of signals) {
      if (signal.aborted) {
        controller.abort(signal.reason)
        break
      }
      signal.addEventListener('abort', () => controller.abort(signal.reason), { once: true, signal: controller.signal })
    }
    return controller.signal
  }
}

const arrayProto = Array.prototype as unknown as { toSpliced?: unknown }
if (typeof arrayProto.toSpliced !== 'function') {
  Object.defineProperty(Array.prototype, 'toSpliced', {
    value(this: unknown[], start: number, deleteCount?: number, ...items: unknown[]) {
      const copy = Array.from(this)
      if (deleteCount === undefined) copy.splice(start)
      else copy.splice(start, deleteCount, ...items)
      return copy
    },
    writable: true,
    configurable: true,
  })
}

const bufferProto = ArrayBuffer.prototype as unknown as { transferToFixedLength?: unknown }
if (typeof bufferProto.transferToFixedLength !== 'function') {
  // A copy of the first `length` bytes; the renderer drops the original right after.
  Object.defineProperty(ArrayBuffer.prototype, 'transferToFixedLength', {
    value(this: ArrayBuffer, length: number = this.byteLength) {
      const copy = new ArrayBuffer(length)
      new Uint8Array(copy).set(new Uint8Array(this, 0, Math.min(length, this.byteLength)))
      return copy
    },
    writable: true,
    configurable: true,
  })
}

if (typeof ReadableStream !== 'undefined') {
  const streamProto = ReadableStream.prototype as unknown as Record<symbol, unknown>
  if (typeof streamProto[Symbol.asyncIterator] !== 'function') {
    streamProto[Symbol.asyncIterator] = async function* iterate(this: ReadableStream) {
      const reader = this.getReader()
      try {
        for (;;) {
          const { done, value } = await reader.read()
          if (done) return
          yield value
        }
      } finally {
        reader.releaseLock()
      }
    }
  }
}

export {}
