// The PDF renderer's worker: the built-ins it expects first, then the renderer's own worker code,
// which starts serving the page's messages when it loads.
import './pdfPolyfills'
import 'pdfjs-dist/legacy/build/pdf.worker.min.mjs'
