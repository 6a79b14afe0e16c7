import type { Rule } from 'eslint'

/** Every key-shaped string literal of the sources below `dir`, apart from those of the files in `except`. */
export function namedKeys(dir: string, except?: string[]): Set<string>

declare const rule: Rule.RuleModule
export default rule
