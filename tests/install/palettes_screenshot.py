"""Opens borven_palettes.html in a headless browser, as a user would from
file://, and checks what it loaded: one <img> per TIM in the DOM, each link
a file, and a screenshot holding the colours of every TIM's CLUT.

palettes_screenshot.py <browser> <page.html> <work dir> <tim>...
"""
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import urllib.parse
import zlib


def fail(what):
    raise SystemExit("FAILED: " + what)


class Images(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.sources = []

    def handle_starttag(self, tag, attrs):
        if tag == "img":
            self.sources.append(dict(attrs).get("src", ""))


def browser(program, work, *args):
    # A profile of its own in the work directory, so that nothing of the
    # user's is read or left behind.
    run = subprocess.run(
        [program, "--headless", "--no-sandbox", "--disable-gpu",
         "--hide-scrollbars", "--user-data-dir=" + os.path.join(work, "profile")]
        + list(args), capture_output=True, timeout=120)
    if run.returncode != 0:
        fail("%s exited with %d: %s" % (program, run.returncode, run.stderr))
    return run.stdout.decode("utf-8")


def png_pixels(path):
    """The set of RGB colours of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the screenshot is no PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(
                ">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                fail("the screenshot is no 8-bit RGB or RGBA PNG")
            bpp = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    colours, prev, at = set(), bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else
                                      b if pb <= pc else c)) & 255
        for x in range(0, stride, bpp):
            colours.add(bytes(line[x:x + 3]))
        prev = line
    return width, height, colours


def clut_colours(tim):
    """The colours the TIM's non-zero CLUT entries are drawn in, widened from
    5 to 8 bits as the SVG does."""
    with open(tim, "rb") as f:
        data = f.read()
    size = struct.unpack_from("<I", data, 8)[0]
    entries = struct.unpack_from("<%dH" % ((size - 12) // 2), data, 20)
    return {bytes(((e >> s & 31) << 3) | ((e >> s & 31) >> 2)
                  for s in (0, 5, 10)) for e in entries if e != 0}


def main():
    program, page, work = sys.argv[1:4]
    tims = sys.argv[4:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    url = "file://" + urllib.parse.quote(os.path.abspath(page))
    dom = browser(program, work, "--dump-dom", url)
    images = Images()
    images.feed(dom)
    if len(images.sources) != len(tims):
        fail("%d <img> in the DOM for %d TIMs" % (len(images.sources), len(tims)))
    for source in images.sources:
        target = os.path.join(os.path.dirname(page), urllib.parse.unquote(source))
        if not os.path.isfile(target):
            fail("the link %s resolves to no file" % source)
    shot = os.path.join(work, "page.png")
    browser(program, work, "--screenshot=" + shot, "--window-size=1200,800", url)
    width, height, colours = png_pixels(shot)
    print("screenshot: %dx%d, %d distinct colours" % (width, height, len(colours)))
    if len(colours) < 16:
        fail("the screenshot is all but blank")
    for tim in tims:
        wanted = clut_colours(tim)
        found = wanted & colours
        print("%s: %d of its %d CLUT colours in the screenshot: %s" % (
            os.path.basename(tim), len(found), len(wanted),
            " ".join("#" + c.hex() for c in sorted(found))))
        if found != wanted:
            fail("%s: missing %s" % (tim, " ".join(
                "#" + c.hex() for c in sorted(wanted - found))))


main()
