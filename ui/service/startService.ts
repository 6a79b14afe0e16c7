// The service address the shell was started with (`--service URL`, QUILLMERE_SERVICE_URL), which it names in the
// start page as <meta name="quillmere-service" content="...">.
import { isValidBaseUrl } from './login/baseUrl'

export const START_SERVICE_META = 'quillmere-service'

/** The start address named by the page, or null when there is none or it is not a valid base address. */
export function readStartServiceUrl(
  doc: Pick<Document, 'querySelector'> | undefined = globalThis.document,
): string | null {
  const content = doc?.querySelector<HTMLMetaElement>(`meta[name="${START_SERVICE_META}"]`)?.content ?? ''
  return isValidBaseUrl(content) ? content : null
}
