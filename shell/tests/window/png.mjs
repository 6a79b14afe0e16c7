// Reads the PNG files WebDriver's screenshots are: 8-bit RGB or RGBA, not interlaced.

import { inflateSync } from 'node:zlib'

/** The image's size and its pixels, row by row, `channels` bytes each. */
export function decodePng(bytes) {
  let offset = 8 // the signature
  let header
  const data = []
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset)
    const type = bytes.toString('latin1', offset + 4, offset + 8)
    const body = bytes.subarray(offset + 8, offset + 8 + length)
    if (type === 'IHDR') {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] }
    } else if (type === 'IDAT') data.push(body)
    offset += 12 + length
  }
  const channels = { 2: 3, 6: 4 }[header.colour]
  if (header.depth !== 8 || !channels || header.interlace !== 0) throw new Error(`an unsupported PNG: ${JSON.stringify(header)}`)
  const raw = inflateSync(Buffer.concat(data))
  const stride = header.width * channels
  const pixels = new Uint8Array(stride * header.height)
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)]
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1))
    const out = y * stride
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? pixels[out + i - channels] : 0
      const up = y > 0 ? pixels[out - stride + i] : 0
      const upLeft = y > 0 && i >= channels ? pixels[out - stride + i - channels] : 0
      let predicted = 0
      if (filter === 1) predicted = left
      else if (filter === 2) predicted = up
      else if (filter === 3) predicted = (left + up) >> 1
      else if (filter === 4) {
        const p = left + up - upLeft
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)]
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft
      }
      pixels[out + i] = (line[i] + predicted) & 0xff
    }
  }
  return { width: header.width, height: header.height, channels, pixels }
}
