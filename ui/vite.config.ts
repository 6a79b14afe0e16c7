import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { startPagePreloads } from './frame/startPagePreloads'
import { thirdPartyNotices } from './frame/thirdPartyNotices'

const uiDir = fileURLToPath(new URL('.', import.meta.url))
const buildDir = fileURLToPath(new URL('../build', import.meta.url))
// Outside the embedded files: the packages install the notice file as documentation.
const notices = thirdPartyNotices(
  uiDir,
  `${buildDir}/ui-licenses/third-party-notices.txt`,
  `${buildDir}/ui-licenses/bundled-packages.txt`,
)

// The start page lives in assets/; every other folder holds one subsystem of the interface.
export default defineConfig({
  root: fileURLToPath(new URL('./assets', import.meta.url)),
  base: '/',
  publicDir: false,
  // A new profile opens on the login view: its files are fetched with the entry's.
  plugins: [vue(), startPagePreloads('/service/login/LoginView.vue'), ...notices],
  // vue-i18n: Composition API only, no legacy build, no devtools hooks in production.
  define: {
    __VUE_I18N_LEGACY_API__: 'false',
    __VUE_I18N_FULL_INSTALL__: 'true',
    __INTLIFY_PROD_DEVTOOLS__: 'false',
  },
  resolve: {
    // jszip's browser entry is a prebuilt bundle that carries pako, lie and setimmediate unseen by the notices:
    // its sources bring them in as packages of their own.
    alias: [
      { find: '@', replacement: uiDir },
      { find: /^jszip$/, replacement: `${uiDir}/node_modules/jszip/lib/index.js` },
    ],
  },
  server: { fs: { allow: [uiDir] } },
  // Workers are ES modules, as the PDF renderer's worker code is.
  worker: { format: 'es', plugins: () => notices },
  build: {
    // The desktop shell's web engine is QtWebEngine 6.4, a Chromium 102 base: syntax newer than that is lowered.
    target: 'chrome102',
    outDir: `${buildDir}/ui-dist`,
    emptyOutDir: true,
    assetsDir: 'static',
    sourcemap: false,
  },
  test: {
    root: uiDir,
    include: ['**/*.test.ts'],
    // The lint rules' fixtures hold a file named like a test, as data.
    exclude: ['node_modules/**', 'e2e/**', 'lint/fixtures/**'],
    environment: 'node',
    // Fake-timer suites and the one that drives a real browser can take seconds on a loaded 2-core machine.
    testTimeout: 20000,
  },
})
