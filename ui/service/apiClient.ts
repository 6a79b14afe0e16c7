// The one client through which every view reaches the Quillmere service ("<base>/api/<endpoint>"): the client core
// of `transport.ts` with the endpoints of each area from `endpoints/`. Every endpoint is a method of the client.
import { contentRuleEndpoints } from './endpoints/contentRules'
import { fileEndpoints } from './endpoints/files'
import { launcherEndpoints } from './endpoints/launcher'
import { searchEndpoints } from './endpoints/search'
import { serverEndpoints } from './endpoints/servers'
import { sessionEndpoints } from './endpoints/session'
import { settingsEndpoints } from './endpoints/settings'
import { ApiTransport, type ApiClientDeps } from './transport'

export {
  ApiReply,
  encodeComponent,
  failureText,
  isCancellation,
  RequestFailure,
  wasAborted,
  type ApiClientDeps,
  type FailureKind,
  type HttpMethod,
  type RequestOptions,
  type SendOptions,
} from './transport'
export { dateToFileTime, fileTimeToDate, fileTimeToMillis } from './fileTime'

const ENDPOINTS = {
  ...sessionEndpoints,
  ...searchEndpoints,
  ...launcherEndpoints,
  ...fileEndpoints,
  ...settingsEndpoints,
  ...serverEndpoints,
  ...contentRuleEndpoints,
}

class Client extends ApiTransport {}
Object.assign(Client.prototype, ENDPOINTS)

/** One method per endpoint, as a caller sees it (bound to the client it is called on). */
type Endpoints = { [K in keyof typeof ENDPOINTS]: OmitThisParameter<(typeof ENDPOINTS)[K]> }

/** The client: the transport's sending, and one method per endpoint. */
export type ApiClient = ApiTransport & Endpoints
export const ApiClient = Client as unknown as new (baseUrl: string, deps?: ApiClientDeps) => ApiClient
