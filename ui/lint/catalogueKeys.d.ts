import type { Rule } from 'eslint'

/** The dot-paths of the texts of one table file. */
export function readTableKeys(file: string): Set<string>

declare const rule: Rule.RuleModule
export default rule
