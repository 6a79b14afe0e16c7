// Extension categories of the Extensions control: lower-case extensions without the dot.
import type { MessageKey } from '@/frame/i18n'

function twoDigitRange(prefix: string, from: number, to: number): string[] {
  const out: string[] = []
  for (let i = from; i <= to; i++) out.push(prefix + String(i).padStart(2, '0'))
  return out
}

// The lists are packed, many extensions a line, so a category reads at a glance.
// prettier-ignore
export const EXT_CATEGORY_LISTS = {
  audio: [
    'aac', 'ac3', 'adt', 'adts', 'aif', 'aifc', 'aiff', 'amr', 'ape', 'au', 'cda', 'dts', 'ec3', 'fla', 'flac',
    'lpcm', 'm1a', 'm2a', 'm3u', 'm3u8', 'm4a', 'm4b', 'm4p', 'mid', 'midi', 'mka', 'mp2', 'mp3', 'mpa', 'mpc',
    'oga', 'ogg', 'opus', 'ra', 'rmi', 'snd', 'wav', 'wax', 'weba', 'wma',
  ],
  compressed: [
    '7z', 'ace', 'arj', 'bz2', 'cab', 'gz', 'gzip', 'jar', ...twoDigitRange('r', 0, 29), 'rar', 'tar', 'tgz', 'z', 'zip',
  ],
  document: [
    'asm', 'c', 'cc', 'chm', 'cpp', 'cs', 'css', 'csv', 'cxx', 'doc', 'docm', 'docx', 'dot', 'dotm', 'dotx', 'efu',
    'epub', 'h', 'hpp', 'htm', 'html', 'hxx', 'ini', 'java', 'js', 'json', 'lua', 'md', 'mht', 'mhtml', 'mobi',
    'odp', 'ods', 'odt', 'pdf', 'php', 'pl', 'potm', 'potx', 'ppam', 'pps', 'ppsm', 'ppsx', 'ppt', 'pptm', 'pptx',
    'ps1', 'xml', 'pssc', 'pub', 'py', 'rtf', 'sldx', 'sql', 'tsv', 'txt', 'vb', 'vsd', 'wpd', 'wps', 'wri',
    'xlam', 'xls', 'xlsb', 'xlsm', 'xlsx', 'xltm', 'xltx', 'xsl',
  ],
  executable: ['bat', 'cmd', 'exe', 'msi', 'msp', 'msu', 'ps1', 'scr', 'vbs'],
  image: [
    'ani', 'apng', 'avif', 'avifs', 'bmp', 'bpg', 'cur', 'dds', 'gif', 'heic', 'heics', 'heif', 'heifs', 'hif',
    'ico', 'jfi', 'jfif', 'jif', 'jpe', 'jpeg', 'jpg', 'jxl', 'jxr', 'pcx', 'png', 'psb', 'psd', 'svg', 'tga',
    'tif', 'tiff', 'wdp', 'webp', 'wmf',
  ],
  video: [
    '3g2', '3gp', '3gp2', '3gpp', 'amv', 'asf', 'asx', 'avi', 'bdmv', 'bik', 'd2v', 'divx', 'drc', 'dsa', 'dsm',
    'dss', 'dsv', 'evo', 'f4v', 'flc', 'fli', 'flic', 'flv', 'hdmov', 'ifo', 'ivf', 'm1v', 'm2p', 'm2t', 'm2ts',
    'm2v', 'm4v', 'mkv', 'mod', 'mov', 'mp2v', 'mp4', 'mp4v', 'mpe', 'mpeg', 'mpg', 'mpls', 'mpv2', 'mpv4', 'mts',
    'ogm', 'ogv', 'ogx', 'pss', 'pva', 'qt', 'ram', 'ratdvd', 'rm', 'rmm', 'rmvb', 'roq', 'rpm', 'smil', 'smk',
    'swf', 'tod', 'tp', 'tpr', 'ts', 'tts', 'uvu', 'vob', 'vp6', 'webm', 'wm', 'wmp', 'wmv', 'wmx', 'wvx',
  ],
} as const satisfies Record<string, readonly string[]>

export type ListedExtCategory = keyof typeof EXT_CATEGORY_LISTS
export type ExtCategory = '' | ListedExtCategory | 'custom'

/** The categories in the order the control offers them, with their labels' keys (then "Custom", `search.custom`). */
export const EXT_CATEGORY_CHOICES: readonly { value: ListedExtCategory; label: MessageKey }[] = [
  { value: 'audio', label: 'extCategory.audio' },
  { value: 'compressed', label: 'extCategory.compressed' },
  { value: 'document', label: 'extCategory.document' },
  { value: 'executable', label: 'extCategory.executable' },
  { value: 'image', label: 'extCategory.image' },
  { value: 'video', label: 'extCategory.video' },
]

export const EXT_CATEGORIES: readonly ExtCategory[] = [
  '',
  'audio',
  'compressed',
  'document',
  'executable',
  'image',
  'video',
  'custom',
]

/** The custom text split at commas, pieces trimmed, empty pieces dropped. */
export function parseCustomExts(text: string): string[] {
  return text
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '')
}

/** The category whose list is exactly these extensions (in any order), or "custom". */
export function categoryOfExtensions(exts: readonly string[]): ExtCategory {
  const wanted = new Set(exts.map((e) => e.toLowerCase()))
  const lists = Object.entries(EXT_CATEGORY_LISTS) as [ListedExtCategory, readonly string[]][]
  for (const [category, list] of lists) {
    if (list.length === exts.length && list.every((ext) => wanted.has(ext.toLowerCase()))) return category
  }
  return 'custom'
}
