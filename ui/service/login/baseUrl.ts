// The form rule of a base address: a scheme (http or https), a host and an optional port, nothing else.
const BASE_URL_PATTERN = /^https?:\/\/(?:\[[0-9a-fA-F:.]+\]|[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)(?::(\d{1,5}))?$/

export function isValidBaseUrl(text: string): boolean {
  const match = BASE_URL_PATTERN.exec(text)
  if (!match) return false
  const port = match[1]
  return port === undefined || (Number(port) >= 1 && Number(port) <= 65535)
}
