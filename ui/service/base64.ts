// Standard Base64 (as atob reads it) into bytes or UTF-8 text.

/** The bytes a Base64 text holds; throws on text that is not Base64. */
export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

/** The UTF-8 text a Base64 text holds; throws on text that is not Base64 or bytes that are not UTF-8. */
export function base64ToText(text: string): string {
  return new TextDecoder('utf-8', { fatal: true }).decode(base64ToBytes(text))
}
