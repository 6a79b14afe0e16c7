// Names and paths come from file systems the user does not control. A direction control inside one (U+202E,
// "right-to-left override", and its kin) reorders the rest of the text on screen, so "invoice\u202Efdp.exe"
// reads as "invoiceexe.pdf". Everything that shows a name or path shows those controls as visible marks instead;
// the path itself, as used by actions, stays as it is.

const CONTROL_NAMES: Readonly<Record<string, string>> = {
  '\u200E': 'LRM',
  '\u200F': 'RLM',
  '\u202A': 'LRE',
  '\u202B': 'RLE',
  '\u202C': 'PDF',
  '\u202D': 'LRO',
  '\u202E': 'RLO',
  '\u2066': 'LRI',
  '\u2067': 'RLI',
  '\u2068': 'FSI',
  '\u2069': 'PDI',
}

const CONTROLS = /[\u200E\u200F\u202A-\u202E\u2066-\u2069]/g

/** `text` with every direction control replaced by its visible mark, such as "⟨RLO⟩". */
export function revealBidiControls(text: string): string {
  // Most names hold none: skip the copy.
  CONTROLS.lastIndex = 0
  if (!CONTROLS.test(text)) return text
  return text.replace(CONTROLS, (c) => `⟨${CONTROL_NAMES[c]}⟩`)
}
