// Lint for the interface layer: ESLint's and typescript-eslint's recommended rules, Vue's
// recommended rules for single-file components, and Node globals for the browser suites. Texts: every text a
// template shows comes from the catalogue, and every catalogue key the code names exists in both tables.
import js from '@eslint/js'
import tseslint from 'typescript-eslint'
import pluginVue from 'eslint-plugin-vue'
import globals from 'globals'
import catalogueKeys from './lint/catalogueKeys.js'
import usedKeys from './lint/usedKeys.js'

// The direction of imports. Each layer builds on the ones before it and on the frame, never on a later one.
// The frame is the foundation every layer uses; it builds on the service access only, apart from the two
// modules that put the page together: the router, which lists the views, and the boot order. The views the router
// lists are named by the router alone (and by a component of their own folder that embeds one).
const LAYERS = ['assets', 'service', 'files', 'search', 'launchers', 'settings']
const ROUTER = 'frame/router.ts'
const BOOT = 'frame/boot.ts'
const TESTS = ['**/*.test.ts', 'e2e/**']
const VIEWS = [
  'LoginView',
  'FileSearchView',
  'ContentSearchView',
  'QuickLauncherView',
  'LauncherPanelView',
  'SettingsView',
]
const VIEW_SOURCE = `^(@|.*\\.\\.)/(.+/)?(${VIEWS.join('|')})\\.vue$`
const VIEW_MESSAGE = 'Only the router (frame/router.ts) names a view; embed one from a component of its own folder.'

/** An esquery selector of the dynamic imports whose source matches `pattern`. */
const dynamicImport = (pattern) => `ImportExpression[source.value=/${new RegExp(pattern).source}/]`

function restrictImports(layers, why) {
  const layerPatterns = layers.map((layer) => ({
    group: [`@/${layer}`, `@/${layer}/**`, `**/../${layer}`, `**/../${layer}/**`],
    message: why,
  }))
  const dynamicLayers = layers.length === 0 ? [] : [`^(@|.*\\.\\.)/(${layers.join('|')})(/|$)`]
  return {
    'no-restricted-imports': ['error', { patterns: [...layerPatterns, { regex: VIEW_SOURCE, message: VIEW_MESSAGE }] }],
    'no-restricted-syntax': [
      'error',
      ...dynamicLayers.map((pattern) => ({ selector: dynamicImport(pattern), message: why })),
      { selector: dynamicImport(VIEW_SOURCE), message: VIEW_MESSAGE },
    ],
  }
}

const layerRules = [
  ...LAYERS.map((layer, index) => ({
    files: [`${layer}/**/*.{ts,vue}`],
    ignores: TESTS,
    rules: restrictImports(
      LAYERS.slice(index + 1),
      `${layer}/ may import from ${[...LAYERS.slice(0, index + 1), 'frame'].join(', ')} only (layer order: ${LAYERS.join(', ')}).`,
    ),
  })),
  {
    files: ['frame/**/*.{ts,vue}'],
    ignores: [...TESTS, ROUTER, BOOT],
    rules: restrictImports(
      LAYERS.slice(2),
      'frame/ is the foundation and builds on assets and service only; the router and the boot order name the rest.',
    ),
  },
  { files: [BOOT], rules: restrictImports([], '') },
]

export default tseslint.config(
  { ignores: ['node_modules/**', 'dist/**', '../build/**', 'lint/fixtures/**'] },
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
    // A text in a template, or in an attribute that shows one, is a catalogue lookup; only symbols and
    // punctuation (×, ↑, ▶️, ":") may stand as they are.
    files: ['**/*.vue'],
    rules: {
      'vue/no-bare-strings-in-template': [
        'error',
        {
          allowlist: ['/^[^\\p{L}\\p{N}]+$/u'],
          attributes: {
            '/.+/': [
              'title',
              'aria-label',
              'aria-placeholder',
              'aria-roledescription',
              'aria-valuetext',
              'aria-description',
              'placeholder',
              'label',
              'alt',
              'content',
              'sub-title',
              'active-text',
              'inactive-text',
              'empty-text',
              'start-placeholder',
              'end-placeholder',
              'range-separator',
              'confirm-button-text',
              'cancel-button-text',
            ],
          },
          directives: ['v-text'],
        },
      ],
    },
  },
  {
    // Catalogue keys named in code must exist in both language tables.
    files: ['**/*.{ts,vue}'],
    plugins: { catalogue: { rules: { keys: catalogueKeys, 'used-keys': usedKeys } } },
    rules: { 'catalogue/keys': ['error', { tables: { en: 'frame/i18n/en.ts', zh: 'frame/i18n/zh.ts' } }] },
  },
  {
    // Every key of the interface's own groups is named by the code; the shared groups keep their listed keys.
    files: ['frame/i18n/en.ts'],
    rules: {
      'catalogue/used-keys': [
        'error',
        {
          sources: '.',
          sharedGroups: 'frame/i18n/sharedGroups.json',
          tables: ['frame/i18n/en.ts', 'frame/i18n/zh.ts'],
        },
      ],
    },
  },
  {
    files: ['e2e/**/*.mjs', 'lint/**/*.js', '*.config.{js,ts}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
)
