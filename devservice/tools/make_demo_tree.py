#!/usr/bin/env python3
"""Writes the demo tree served by `make run`: small files of many kinds, all made here.

Run from anywhere: python3 devservice/tools/make_demo_tree.py [target folder]
(default: devservice/demo-tree next to this script). The output is deterministic.
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import wave
import zipfile
import zlib
from pathlib import Path

FIXED_TIME = (2024, 5, 1, 9, 30, 0)  # zip member times, so the output never changes


def write(root: Path, relative: str, data, mtime: int) -> None:
    path = root / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data.encode("utf-8") if isinstance(data, str) else data)
    os.utime(path, (mtime, mtime))


# ---- images -------------------------------------------------------------------------------

def png(width: int, height: int, pixel) -> bytes:
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def sunset(x: int, y: int):
    sky = y / 48
    sun = math.hypot(x - 44, y - 30) < 9
    return (255, 200, 80) if sun else (int(250 - 120 * sky), int(120 + 60 * sky), int(90 + 120 * sky))


def bmp(width: int, height: int, pixel) -> bytes:
    row_size = (width * 3 + 3) // 4 * 4
    rows = b""
    for y in reversed(range(height)):
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(width))
        rows += row + b"\0" * (row_size - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + rows


def checker(x: int, y: int):
    return (40, 90, 200) if (x // 8 + y // 8) % 2 else (240, 240, 240)


LOGO_SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120">
  <circle cx="52" cy="52" r="34" fill="none" stroke="#2d6cdf" stroke-width="12"/>
  <line x1="76" y1="76" x2="108" y2="108" stroke="#2d6cdf" stroke-width="14" stroke-linecap="round"/>
  <text x="52" y="60" font-family="sans-serif" font-size="24" text-anchor="middle" fill="#333">Q</text>
</svg>
"""

# ---- audio and video ----------------------------------------------------------------------

def tone_wav(path: Path, mtime: int) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    rate = 8000
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        samples = (int(12000 * math.sin(2 * math.pi * 440 * n / rate) * min(1, (rate - n) / 800)) for n in range(rate))
        w.writeframes(b"".join(struct.pack("<h", s) for s in samples))
    os.utime(path, (mtime, mtime))


def uncompressed_avi(width: int, height: int, frames: int, fps: int) -> bytes:
    """An AVI of raw 24-bit frames: a bar moving across a gradient."""
    def frame(n: int) -> bytes:
        row_size = (width * 3 + 3) // 4 * 4
        out = b""
        for y in reversed(range(height)):
            row = b""
            for x in range(width):
                lit = abs(x - n * width // frames) < 3
                row += bytes((60, 200, 255) if lit else (90 + 3 * y, 40, 120 + 2 * x))
            out += row + b"\0" * (row_size - len(row))
        return out

    def chunk(kind: bytes, data: bytes) -> bytes:
        return kind + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")

    def lst(kind: bytes, data: bytes) -> bytes:
        return b"LIST" + struct.pack("<I", len(data) + 4) + kind + data

    size = (width * 3 + 3) // 4 * 4 * height
    avih = struct.pack("<IIIIIIIIII4I", 1000000 // fps, size * fps, 0, 0x10, frames, 0, 1, size, width, height, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, fps, 0, frames, size, 0xFFFFFFFF, 0,
                       0, 0, width, height)
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, size, 0, 0, 0, 0)
    header = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
    movi = b""
    index = b""
    for n in range(frames):
        index += struct.pack("<4sIII", b"00db", 0x10, 4 + len(movi), size)
        movi += chunk(b"00db", frame(n))
    body = b"AVI " + header + lst(b"movi", movi) + chunk(b"idx1", index)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def webm_video(path: Path, mtime: int) -> None:
    """A three-second VP8 WebM (a test pattern with a moving bar), encoded by Debian's ffmpeg.

    Single-threaded and bit-exact, so the same ffmpeg writes the same bytes every time.
    """
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        raise SystemExit("the WebM video needs ffmpeg (scripts/install-deps.sh installs it)")
    path.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run([ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=12:duration=3",
                    "-c:v", "libvpx", "-b:v", "120k", "-threads", "1", "-auto-alt-ref", "0", "-g", "12",
                    "-pix_fmt", "yuv420p", "-fflags", "+bitexact", "-flags", "+bitexact", "-map_metadata", "-1",
                    "-f", "webm", str(path)], check=True)
    os.utime(path, (mtime, mtime))


# ---- documents ----------------------------------------------------------------------------

def pdf(lines) -> bytes:
    text = "BT /F1 14 Tf 72 760 Td 18 TL " + " ".join(
        "(" + l.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ") '" for l in lines) + " ET"
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        f"<< /Length {len(text)} >>\nstream\n{text}\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{n} 0 obj\n{body}\nendobj\n".encode("latin-1")
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{o:010d} 00000 n \n".encode() for o in offsets)
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return out


def zip_bytes(members) -> bytes:
    from io import BytesIO
    buffer = BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return buffer.getvalue()


XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
PKG_RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"


def rels(*items) -> str:
    body = "".join(f'<Relationship Id="{i}" Type="{DOC_RELS}/{t}" Target="{target}"/>' for i, t, target in items)
    return XML + f'<Relationships xmlns="{PKG_RELS}">{body}</Relationships>'


def content_types(defaults, overrides) -> str:
    body = '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    body += '<Default Extension="xml" ContentType="application/xml"/>'
    body += "".join(f'<Default Extension="{e}" ContentType="{t}"/>' for e, t in defaults)
    body += "".join(f'<Override PartName="{p}" ContentType="{t}"/>' for p, t in overrides)
    return XML + f'<Types xmlns="{CT}">{body}</Types>'


def docx(paragraphs) -> bytes:
    w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
    title_style = '<w:pPr><w:pStyle w:val="Title"/></w:pPr>'
    bold = "<w:rPr><w:b/></w:rPr>"
    body = "".join(
        f'<w:p>{title_style if n == 0 else ""}<w:r>{bold if n == 0 else ""}'
        f'<w:t xml:space="preserve">{p}</w:t></w:r></w:p>'
        for n, p in enumerate(paragraphs))
    document = XML + f'<w:document xmlns:w="{w}"><w:body>{body}<w:sectPr/></w:body></w:document>'
    return zip_bytes([
        ("[Content_Types].xml", content_types([], [
            ("/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml")])),
        ("_rels/.rels", rels(("rId1", "officeDocument", "word/document.xml"))),
        ("word/document.xml", document),
    ])


def xlsx(rows) -> bytes:
    s = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"

    def cell(ref, value):
        if isinstance(value, (int, float)):
            return f'<c r="{ref}"><v>{value}</v></c>'
        if isinstance(value, str) and value.startswith("="):
            return f'<c r="{ref}"><f>{value[1:]}</f></c>'
        return f'<c r="{ref}" t="inlineStr"><is><t>{value}</t></is></c>'

    sheet_rows = "".join(
        f'<row r="{r}">' + "".join(cell(f"{chr(65 + c)}{r}", v) for c, v in enumerate(row)) + "</row>"
        for r, row in enumerate(rows, 1))
    sheet = XML + f'<worksheet xmlns="{s}"><sheetData>{sheet_rows}</sheetData></worksheet>'
    workbook = XML + (f'<workbook xmlns="{s}" xmlns:r="{DOC_RELS}"><sheets>'
                      '<sheet name="Budget" sheetId="1" r:id="rId1"/></sheets></workbook>')
    return zip_bytes([
        ("[Content_Types].xml", content_types([], [
            ("/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"),
            ("/xl/worksheets/sheet1.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml")])),
        ("_rels/.rels", rels(("rId1", "officeDocument", "xl/workbook.xml"))),
        ("xl/workbook.xml", workbook),
        ("xl/_rels/workbook.xml.rels", rels(("rId1", "worksheet", "worksheets/sheet1.xml"))),
        ("xl/worksheets/sheet1.xml", sheet),
    ])


def pptx(slides) -> bytes:
    p = "http://schemas.openxmlformats.org/presentationml/2006/main"
    a = "http://schemas.openxmlformats.org/drawingml/2006/main"
    ns = f'xmlns:a="{a}" xmlns:r="{DOC_RELS}" xmlns:p="{p}"'
    empty_tree = ('<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
                  '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/>'
                  '<a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>')

    def text_box(shape_id, name, y, size, text):
        return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="{name}"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
                f'<p:spPr><a:xfrm><a:off x="685800" y="{y}"/><a:ext cx="7772400" cy="1143000"/></a:xfrm>'
                f'<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>'
                f'<a:p><a:r><a:rPr lang="en-US" sz="{size}"/><a:t>{text}</a:t></a:r></a:p></p:txBody></p:sp>')

    master = XML + (f'<p:sldMaster {ns}><p:cSld><p:spTree>{empty_tree}</p:spTree></p:cSld>'
                    '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" '
                    'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
                    'folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/>'
                    '</p:sldLayoutIdLst></p:sldMaster>')
    layout = XML + (f'<p:sldLayout {ns} type="blank"><p:cSld name="Blank"><p:spTree>{empty_tree}</p:spTree></p:cSld>'
                    '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')
    colours = "".join(f'<a:{n}><a:srgbClr val="{v}"/></a:{n}>' for n, v in [
        ("dk1", "000000"), ("lt1", "FFFFFF"), ("dk2", "1F497D"), ("lt2", "EEECE1"), ("accent1", "4F81BD"),
        ("accent2", "C0504D"), ("accent3", "9BBB59"), ("accent4", "8064A2"), ("accent5", "4BACC6"),
        ("accent6", "F79646"), ("hlink", "0000FF"), ("folHlink", "800080")])
    fonts = '<a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/>'
    fill = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    line = f'<a:ln w="9525">{fill}</a:ln>'
    theme = XML + (f'<a:theme xmlns:a="{a}" name="Demo"><a:themeElements><a:clrScheme name="Demo">{colours}</a:clrScheme>'
                   f'<a:fontScheme name="Demo"><a:majorFont>{fonts}</a:majorFont><a:minorFont>{fonts}</a:minorFont>'
                   f'</a:fontScheme><a:fmtScheme name="Demo"><a:fillStyleLst>{fill * 3}</a:fillStyleLst>'
                   f'<a:lnStyleLst>{line * 3}</a:lnStyleLst><a:effectStyleLst>'
                   + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3 +
                   f'</a:effectStyleLst><a:bgFillStyleLst>{fill * 3}</a:bgFillStyleLst></a:fmtScheme>'
                   '</a:themeElements></a:theme>')
    slide_ids = "".join(f'<p:sldId id="{256 + n}" r:id="rId{n + 2}"/>' for n in range(len(slides)))
    presentation = XML + (f'<p:presentation {ns}><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
                          f'</p:sldMasterIdLst><p:sldIdLst>{slide_ids}</p:sldIdLst>'
                          '<p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/>'
                          '<p:defaultTextStyle><a:defPPr><a:defRPr lang="en-US"/></a:defPPr>'
                          '<a:lvl1pPr marL="0" algn="l"><a:defRPr sz="1800"/></a:lvl1pPr></p:defaultTextStyle>'
                          '</p:presentation>')
    members = [
        ("[Content_Types].xml", content_types([], [
            ("/ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"),
            ("/ppt/slideMasters/slideMaster1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"),
            ("/ppt/slideLayouts/slideLayout1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"),
            ("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml")] + [
            (f"/ppt/slides/slide{n + 1}.xml", "application/vnd.openxmlformats-officedocument.presentationml.slide+xml")
            for n in range(len(slides))])),
        ("_rels/.rels", rels(("rId1", "officeDocument", "ppt/presentation.xml"))),
        ("ppt/presentation.xml", presentation),
        ("ppt/_rels/presentation.xml.rels", rels(("rId1", "slideMaster", "slideMasters/slideMaster1.xml"),
                                                 *[(f"rId{n + 2}", "slide", f"slides/slide{n + 1}.xml") for n in range(len(slides))],
                                                 (f"rId{len(slides) + 2}", "theme", "theme/theme1.xml"))),
        ("ppt/slideMasters/slideMaster1.xml", master),
        ("ppt/slideMasters/_rels/slideMaster1.xml.rels", rels(("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
                                                             ("rId2", "theme", "../theme/theme1.xml"))),
        ("ppt/slideLayouts/slideLayout1.xml", layout),
        ("ppt/slideLayouts/_rels/slideLayout1.xml.rels", rels(("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"))),
        ("ppt/theme/theme1.xml", theme),
    ]
    for n, (title, body) in enumerate(slides, 1):
        tree = empty_tree + text_box(2, "Title", 914400, 4000, title) + text_box(3, "Body", 2743200, 2400, body)
        members.append((f"ppt/slides/slide{n}.xml", XML + f'<p:sld {ns}><p:cSld><p:spTree>{tree}</p:spTree></p:cSld></p:sld>'))
        members.append((f"ppt/slides/_rels/slide{n}.xml.rels", rels(("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"))))
    return zip_bytes(members)


# ---- the tree -----------------------------------------------------------------------------

def main() -> None:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "demo-tree"
    day = 86400
    t = 1714555800  # 2024-05-01 09:30 UTC; files get distinct times going back from here
    write(root, "README.md", "# Demo tree\n\nA small tree for trying the Quillmere client: search for *report*, "
          "*fox* or `*.png`, open the content search for **budget**, preview the documents.\n", t)
    write(root, "notes/todo.txt", "Todo\n- write the quarterly report\n- book the meeting room\n- water the plants\n", t - 1 * day)
    write(root, "notes/meeting-2024-03.txt", "Meeting notes, March 2024\nThe quick brown fox reviewed the budget.\n"
          "Decisions: ship the search preview; revisit icons.\n", t - 40 * day)
    write(root, "notes/café résumé.txt", "Crème brûlée, espresso and a résumé of the week.\n", t - 3 * day)
    write(root, "code/hello.py", 'def greet(name: str) -> str:\n    """Say hello."""\n    return f"Hello, {name}!"\n\n\n'
          'if __name__ == "__main__":\n    print(greet("Quillmere"))\n', t - 5 * day)
    write(root, "code/main.cpp", '#include <iostream>\n\nint main() {\n  std::cout << "quick search\\n";\n  return 0;\n}\n', t - 6 * day)
    write(root, "code/app.js", "export function total(items) {\n  return items.reduce((sum, item) => sum + item.price, 0);\n}\n", t - 7 * day)
    write(root, "code/style.css", "body { font-family: sans-serif; }\n.result b { color: #2d6cdf; }\n", t - 8 * day)
    write(root, "web/index.html", "<!doctype html>\n<html><head><title>Demo page</title></head>\n<body><h1>Welcome</h1>\n"
          "<p>This page sits in the demo tree. Its text is searchable: <em>lighthouse</em>.</p></body></html>\n", t - 9 * day)
    write(root, "images/sunset.png", png(64, 48, sunset), t - 10 * day)
    write(root, "images/checker.bmp", bmp(32, 32, checker), t - 11 * day)
    write(root, "images/logo.svg", LOGO_SVG, t - 12 * day)
    tone_wav(root / "audio/tone-a440.wav", t - 13 * day)
    write(root, "video/moving-bar.avi", uncompressed_avi(32, 24, 12, 6), t - 14 * day)
    webm_video(root / "video/moving-bar.webm", t - 14 * day - 3600)
    write(root, "documents/report.pdf", pdf(["Quarterly report", "Revenue grew by 12 percent.",
                                              "Costs fell; the fox stayed quick."]), t - 15 * day)
    write(root, "documents/letter.docx", docx(["Letter to the team", "Thank you for the quarterly report.",
                                               "The budget for next quarter is attached."]), t - 16 * day)
    write(root, "documents/budget.xlsx", xlsx([["Item", "Q1", "Q2"], ["Servers", 1200, 1350], ["Travel", 400, 250],
                                               ["Total", "=SUM(B2:B3)", "=SUM(C2:C3)"]]), t - 17 * day)
    write(root, "documents/slides.pptx", pptx([("Quillmere demo", "Search file names and contents as you type."),
                                               ("Next steps", "Mount remote servers and merge their results.")]), t - 18 * day)
    write(root, "data/sales.csv", "month,region,amount\n2024-01,north,1200\n2024-02,south,980\n2024-03,north,1430\n", t - 19 * day)
    write(root, "data/config.json", '{\n  "theme": "dark",\n  "pageSize": 20,\n  "servers": ["local"]\n}\n', t - 20 * day)
    write(root, "archive/old-notes.zip", zip_bytes([("old/todo.txt", "An old list of things to do.\n")]), t - 60 * day)
    write(root, "projects/quillmere/docs/design.md", "## Design\n\nThe index is a flat array; names are lower-cased "
          "once so a substring search scans memory in order.\n", t - 21 * day)
    for folder in ["notes", "code", "web", "images", "audio", "video", "documents", "data", "archive",
                   "projects/quillmere/docs", "projects/quillmere", "projects"]:
        os.utime(root / folder, (t - 2 * day, t - 2 * day))


if __name__ == "__main__":
    main()
