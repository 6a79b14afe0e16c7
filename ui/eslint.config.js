// Lint for the interface layer: ESLint's and typescript-eslint's recommended rules, Vue's
// recommended rules for single-file components, and Node globals for the browser suites.
import js from '@eslint/js'
import tseslint from 'typescript-eslint'
import pluginVue from 'eslint-plugin-vue'
import globals from 'globals'

// The direction of imports. Each layer builds on the ones before it and on the frame, never on a later one.
// The frame is the foundation every layer uses; it builds on the service access only, apart from the two
// modules that put the page together: the router, which lists the views, and the boot order.
const LAYERS = ['assets', 'service', 'files', 'search', 'launchers', 'settings']
const COMPOSITION = ['frame/router.ts', 'frame/boot.ts']
const TESTS = ['**/*.test.ts', 'e2e/**']

function forbidLayers(layers, why) {
  const sources = new RegExp(`^(@|.*\\.\\.)/(${layers.join('|')})(/|$)`).source
  return {
    'no-restricted-imports': [
      'error',
      {
        patterns: layers.map((layer) => ({
          group: [`@/${layer}`, `@/${layer}/**`, `**/../${layer}`, `**/../${layer}/**`],
          message: why,
        })),
      },
    ],
    'no-restricted-syntax': ['error', { selector: `ImportExpression[source.value=/${sources}/]`, message: why }],
  }
}

const layerRules = [
  ...LAYERS.map((layer, index) => ({
    files: [`${layer}/**/*.{ts,vue}`],
    ignores: TESTS,
    rules: forbidLayers(
      LAYERS.slice(index + 1),
      `${layer}/ may import from ${[...LAYERS.slice(0, index + 1), 'frame'].join(', ')} only (layer order: ${LAYERS.join(', ')}).`,
    ),
  })),
  {
    files: ['frame/**/*.{ts,vue}'],
    ignores: [...TESTS, ...COMPOSITION],
    rules: forbidLayers(
      LAYERS.slice(2),
      'frame/ is the foundation and builds on assets and service only; the router and the boot order name the rest.',
    ),
  },
]

export default tseslint.config(
  { ignores: ['node_modules/**', 'dist/**', '../build/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  ...pluginVue.configs['flat/recommended'],
  {
    files: ['**/*.vue'],
    languageOptions: { parserOptions: { parser: tseslint.parser } },
  },
  {
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      // Formatting is left to the code as written; these rules are about correctness.
      'vue/max-attributes-per-line': 'off',
      'vue/singleline-html-element-content-newline': 'off',
      'vue/multiline-html-element-content-newline': 'off',
      'vue/html-self-closing': 'off',
      'vue/html-indent': 'off',
      'vue/html-closing-bracket-newline': 'off',
      'vue/first-attribute-linebreak': 'off',
      // Optional props typed in TypeScript are undefined when absent; that is their default.
      'vue/require-default-prop': 'off',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  ...layerRules,
  {
    files: ['e2e/**/*.mjs', '*.config.{js,ts}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
)
