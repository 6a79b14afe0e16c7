import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

const uiDir = fileURLToPath(new URL('.', import.meta.url))

// The start page lives in assets/; every other folder holds one subsystem of the interface.
export default defineConfig({
  root: fileURLToPath(new URL('./assets', import.meta.url)),
  base: '/',
  publicDir: false,
  plugins: [vue()],
  resolve: {
    alias: { '@': uiDir },
  },
  server: { fs: { allow: [uiDir] } },
  build: {
    outDir: fileURLToPath(new URL('../build/ui-dist', import.meta.url)),
    emptyOutDir: true,
    assetsDir: 'static',
    sourcemap: false,
  },
  test: {
    root: uiDir,
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'e2e/**'],
    environment: 'node',
  },
})
