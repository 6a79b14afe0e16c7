// Yielding the thread between pieces of long work.

/**
 * Resolves in a task of its own, so input and painting can run first. A message, unlike a zero timeout, is not
 * slowed down to once a second in a hidden window.
 */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel()
    channel.port1.onmessage = () => {
      channel.port1.close()
      resolve()
    }
    channel.port2.postMessage(null)
  })
}
