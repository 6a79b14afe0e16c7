// Whether the service's user agreement was accepted, remembered per base address in the preference store.
import type { PreferenceStore } from '../preferenceStore'

export const AGREEMENT_KEY_PREFIX = 'agreement_accepted_'

/** Acceptance is remembered per base address text, exactly as typed. */
export function agreementKey(baseUrl: string): string {
  return AGREEMENT_KEY_PREFIX + baseUrl
}

export function isAgreementAccepted(store: PreferenceStore, baseUrl: string): boolean {
  return store.has(agreementKey(baseUrl))
}

export function acceptAgreement(store: PreferenceStore, baseUrl: string): void {
  store.set(agreementKey(baseUrl), 'true')
}
