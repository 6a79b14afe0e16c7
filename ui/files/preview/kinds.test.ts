import { describe, expect, it } from 'vitest'
import { classifyName, CODE_LANGUAGE_NAMES } from './kinds'
import { HIGHLIGHTER_LANGUAGES } from './renderers/highlighter'

describe('preview kind, language and media type by file name', () => {
  it.each([
    // name, extension, kind, language, media type
    ['notes.MD', 'md', 'markdown', 'plaintext', ''],
    ['Makefile', 'makefile', 'code', 'makefile', ''],
    ['README', 'readme', 'text', 'plaintext', ''],
    ['archive.tar.gz', 'gz', 'unsupported', 'plaintext', ''],
    ['trailing.', '', 'unsupported', 'plaintext', ''],
    ['index.html', 'html', 'html', 'plaintext', ''],
    ['drawing.svg', 'svg', 'image', 'plaintext', ''],
    ['Photo.JPEG', 'jpeg', 'image', 'plaintext', ''],
    ['letter.doc', 'doc', 'office-docx', 'plaintext', ''],
    ['sales.csv', 'csv', 'office-excel', 'plaintext', ''],
    ['old.ppt', 'ppt', 'office-pptx', 'plaintext', ''],
    ['report.pdf', 'pdf', 'office-pdf', 'plaintext', ''],
    ['clip.webm', 'webm', 'video', 'plaintext', 'video/webm'],
    ['song.ogg', 'ogg', 'video', 'plaintext', 'video/ogg'],
    ['tone.wav', 'wav', 'video', 'plaintext', 'audio/wav'],
    ['old.avi', 'avi', 'video', 'plaintext', 'video/avi'],
    ['voice.m4a', 'm4a', 'video', 'plaintext', 'audio/mp4'],
    ['film.3gp', '3gp', 'video', 'plaintext', 'video/3gpp'],
    ['app.tsx', 'tsx', 'code', 'typescript', ''],
    ['main.h', 'h', 'code', 'c', ''],
    ['run.cmd', 'cmd', 'code', 'batch', ''],
    ['conf.cfg', 'cfg', 'code', 'ini', ''],
    ['Dockerfile', 'dockerfile', 'code', 'dockerfile', ''],
    ['lib.pm', 'pm', 'code', 'perl', ''],
    ['start.S', 's', 'code', 'asm', ''],
    ['.gitignore', 'gitignore', 'text', 'plaintext', ''],
    ['server.log', 'log', 'text', 'plaintext', ''],
    ['subs.srt', 'srt', 'text', 'plaintext', ''],
    ['data.bin', 'bin', 'unsupported', 'plaintext', ''],
  ])('%s → %s / %s / %s / %s', (name, extension, kind, language, mediaType) => {
    expect(classifyName(name)).toEqual({ extension, kind, language, mediaType })
  })

  it('has a highlighter grammar for every language of the code kind', () => {
    expect(CODE_LANGUAGE_NAMES.filter((language) => !HIGHLIGHTER_LANGUAGES.includes(language))).toEqual([])
  })
})
