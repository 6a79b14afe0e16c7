// What the preview makes of a file name: its kind, the highlighting language of code and the media
// type of audio and video. Each table is tested in its written order; the first that holds the
// extension decides.

export type PreviewKind =
  | 'image'
  | 'office-docx'
  | 'office-excel'
  | 'office-pptx'
  | 'office-pdf'
  | 'markdown'
  | 'html'
  | 'video'
  | 'code'
  | 'text'
  | 'unsupported'

/** Kinds whose bytes the dialog reads as text itself (bounded); the others load the address directly. */
export const TEXT_KINDS: ReadonlySet<PreviewKind> = new Set(['code', 'text', 'markdown', 'html'])

/**
 * The text after the last "." of the name, in lower case. A name without "." counts whole (Makefile →
 * makefile); a name ending in "." has an empty extension.
 */
export function previewExtension(name: string): string {
  const dot = name.lastIndexOf('.')
  return (dot === -1 ? name : name.slice(dot + 1)).toLowerCase()
}

const words = (text: string) => text.split(' ')

/** Highlighting language by extension, in the highlighter's own language names. */
const CODE_LANGUAGES: [string, string[]][] = [
  ['javascript', words('js mjs cjs jsx')],
  ['typescript', words('ts tsx')],
  ['vue', ['vue']],
  ['css', ['css']],
  ['scss', ['scss']],
  ['sass', ['sass']],
  ['less', ['less']],
  ['stylus', ['stylus']],
  ['json', words('json jsonc json5')],
  ['xml', words('xml ant')],
  ['yaml', words('yaml yml')],
  ['toml', ['toml']],
  ['ini', words('ini cfg conf')],
  ['python', words('py pyx pyw')],
  ['java', ['java']],
  ['kotlin', ['kt']],
  ['scala', ['scala']],
  ['groovy', words('groovy gradle')],
  ['c', words('c h')],
  ['cpp', words('cpp cxx cc hpp hxx')],
  ['csharp', ['cs']],
  ['fsharp', ['fs']],
  ['vb', ['vb']],
  ['php', words('php phtml')],
  ['ruby', words('rb erb')],
  ['go', ['go']],
  ['rust', ['rs']],
  ['swift', ['swift']],
  ['dart', ['dart']],
  ['lua', ['lua']],
  ['sql', words('sql mysql pgsql sqlite plsql')],
  ['bash', words('sh bash zsh')],
  ['fish', ['fish']],
  ['batch', words('bat cmd')],
  ['powershell', words('ps1 psm1')],
  ['r', words('r rmd')],
  ['julia', ['jl']],
  ['perl', words('pl pm')],
  ['tcl', ['tcl']],
  ['vim', words('vim vimrc')],
  ['dockerfile', words('dockerfile docker')],
  ['makefile', ['makefile']],
  ['cmake', ['cmake']],
  ['latex', words('tex latex')],
  ['bibtex', ['bib']],
  ['asm', words('asm s')],
  ['haskell', words('hs lhs')],
  ['elm', ['elm']],
  ['lisp', ['lisp']],
  ['scheme', ['scm']],
  ['racket', ['rkt']],
  ['clojure', words('clj cljs edn')],
  ['ocaml', words('ml mli ocaml')],
  ['erlang', words('erl hrl')],
  ['elixir', words('ex exs')],
  ['crystal', ['cr']],
  ['nim', words('nim nims')],
  ['zig', ['zig']],
]

const LANGUAGE_BY_EXTENSION = new Map(
  CODE_LANGUAGES.flatMap(([language, exts]) => exts.map((ext) => [ext, language] as const)),
)

/** Every language of the code kind. */
export const CODE_LANGUAGE_NAMES: readonly string[] = CODE_LANGUAGES.map(([language]) => language)

const KIND_TABLE: [PreviewKind, ReadonlySet<string>][] = [
  ['image', new Set(words('jpg jpeg png gif bmp webp svg ico tiff tif avif heic heif'))],
  ['office-docx', new Set(words('docx doc'))],
  ['office-excel', new Set(words('xlsx xls csv'))],
  ['office-pptx', new Set(words('pptx ppt'))],
  ['office-pdf', new Set(['pdf'])],
  ['markdown', new Set(words('md markdown mdown mkd mdx'))],
  ['html', new Set(words('html htm xhtml'))],
  ['video', new Set(words('mp4 webm ogg ogv avi mov wmv flv mkv m4v 3gp f4v mp3 wav flac aac m4a oga wma'))],
  ['code', new Set(LANGUAGE_BY_EXTENSION.keys())],
  [
    'text',
    new Set(
      words(
        'txt text log out err trace debug readme license changelog authors contributors todo gitignore ' +
          'gitattributes dockerignore npmignore env envrc profile bashrc zshrc hosts htaccess htpasswd robots ' +
          'properties config settings prefs manifest lockfile version info srt vtt ass ssa sub',
      ),
    ),
  ],
]

export function previewKindOf(extension: string): PreviewKind {
  if (extension === '') return 'unsupported'
  for (const [kind, extensions] of KIND_TABLE) if (extensions.has(extension)) return kind
  return 'unsupported'
}

/** The highlighting language of a code extension; "plaintext" for any other. */
export function codeLanguageOf(extension: string): string {
  return LANGUAGE_BY_EXTENSION.get(extension) ?? 'plaintext'
}

const MEDIA_TYPES: Record<string, string> = {
  mp4: 'video/mp4',
  m4v: 'video/mp4',
  webm: 'video/webm',
  ogg: 'video/ogg',
  ogv: 'video/ogg',
  avi: 'video/avi',
  mov: 'video/quicktime',
  wmv: 'video/x-ms-wmv',
  flv: 'video/x-flv',
  mkv: 'video/x-matroska',
  '3gp': 'video/3gpp',
  f4v: 'video/x-f4v',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
  flac: 'audio/flac',
  aac: 'audio/aac',
  m4a: 'audio/mp4',
  oga: 'audio/ogg',
  wma: 'audio/x-ms-wma',
}

/** The media type handed to the player with the address; empty for an extension the table lacks. */
export function mediaTypeOf(extension: string): string {
  return Object.hasOwn(MEDIA_TYPES, extension) ? MEDIA_TYPES[extension] : ''
}

export interface PreviewClass {
  extension: string
  kind: PreviewKind
  language: string
  mediaType: string
}

/** Everything the preview derives from a file name. */
export function classifyName(name: string): PreviewClass {
  const extension = previewExtension(name)
  const kind = previewKindOf(extension)
  return {
    extension,
    kind,
    language: kind === 'code' ? codeLanguageOf(extension) : 'plaintext',
    mediaType: kind === 'video' ? mediaTypeOf(extension) : '',
  }
}
