// Stores the entries of the previous client's profile in the page's local storage before any page script reads
// it, keeping what the store already holds, then tells the shell that they are stored. The shell calls it with
// the entries, [[key, value], ...].
function carryOver(entries) {
  for (const [key, value] of entries) {
    if (localStorage.getItem(key) === null) localStorage.setItem(key, value)
  }
  window.webkit.messageHandlers.quillmereCarriedOver.postMessage(entries.length)
}
