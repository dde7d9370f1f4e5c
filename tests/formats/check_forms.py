"""Checks borven's JSON, SVG and raw outputs with tools that know nothing of
borven: Python's json module, a renderer, an assembler and an emulator.

check_forms.py json|svg|raw <borven> <work dir> [tool paths...]
"""
import json
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "fixture"))
from png_rows import png_rows  # noqa: E402
from tim_clut import clut_entries, rgb_of  # noqa: E402


def tim(flags, w, h, entries, x=0, y=480):
    """A TIM from named fields: header, CLUT block, a small pixel block."""
    clut = struct.pack("<IHHHH", 12 + 2 * len(entries), x, y, w, h)
    clut += struct.pack("<%dH" % len(entries), *entries)
    pixels = struct.pack("<IHHHH", 12 + 8, 320, 0, 2, 2) + b"\xee" * 8
    return struct.pack("<II", 16, flags) + clut + pixels


def specials(count):
    """Entries with 0x0000, 0x8000, STP colours and plain colours among them."""
    pattern = [0x0000, 0x8000, 0x801F, 0x7FFF, 0x03E0, 0xFC00, 0x0421, 0x1234]
    return [pattern[i % len(pattern)] if i % 3 == 0 else (i * 0x0929) & 0xFFFF
            for i in range(count)]


# name, flags (8: 4-bit, 9: 8-bit), w, h, entries
TIMS = [
    ("4-bit, one row", 8, 16, 1, specials(16)),
    ("8-bit, one row", 9, 256, 1, [(i * 0x0101 + 0x1000) & 0xFFFF
                                   for i in range(256)]),
    ("4-bit, three rows", 8, 16, 3, specials(48)),
    ("8-bit, two rows", 9, 256, 2, specials(512)),
    ("a last partial row", 8, 16, 3, specials(40)),
]


def run_borven(borven, work, fmt, data, out):
    path = os.path.join(work, "in.tim")
    with open(path, "wb") as f:
        f.write(data)
    run = subprocess.run([borven, "--format=" + fmt, "in.tim", out, "pal"],
                         cwd=work, capture_output=True)
    if run.returncode != 0:
        raise SystemExit("borven failed: %r" % run.stdout)
    warnings = [line[len("borven: in.tim: warning: "):]
                for line in run.stderr.decode().splitlines()]
    with open(os.path.join(work, out), "rb") as f:
        return f.read(), warnings


def expect(cond, what):
    if not cond:
        raise SystemExit("FAILED: " + what)


def check_json(borven, work):
    for name, flags, w, h, _ in TIMS:
        data = tim(flags, w, h, _)
        text, warnings = run_borven(borven, work, "json", data, "out.json")
        doc = json.loads(text.decode("utf-8"))
        entries = clut_entries(data)
        expect(doc["tim"] == "in.tim" and doc["label"] == "pal", name + ": names")
        expect(doc["depth"] == (4 if flags == 8 else 8), name + ": depth")
        expect((doc["x"], doc["y"], doc["w"], doc["h"]) == (0, 480, w, h),
               name + ": geometry")
        expect(doc["count"] == len(entries), name + ": count")
        expect(doc["warnings"] == warnings, name + ": warnings")
        rows = [entries[i:i + w] for i in range(0, len(entries), w)]
        expect(len(doc["rows"]) == len(rows), name + ": row count")
        for got, want in zip(doc["rows"], rows):
            expect(got["entries"] == want, name + ": entries")
            expect(got["transparent"] == want.count(0), name + ": transparent")
            expect(got["stp"] == sum(1 for e in want if e & 0x8000), name + ": stp")
            expect(got["opaque_black"] == want.count(0x8000), name + ": black")
        print("json: %s: %d entries in %d rows, %d warnings" %
              (name, len(entries), len(rows), len(warnings)))


def read_png(path):
    """RGB of each pixel of an 8-bit RGB or RGBA PNG, as rsvg-convert writes
    it (RGB for a picture without a transparent pixel)."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        _, _, bpp, rows = png_rows(data)
    except ValueError as error:
        expect(False, "an 8-bit RGB or RGBA PNG (%s)" % error)
    return lambda x, y: tuple(rows[y][bpp * x:bpp * x + 3])


def near(a, b):
    return all(abs(p - q) <= 2 for p, q in zip(a, b))


def check_svg(borven, work, rsvg):
    import re
    for name, flags, w, h, _ in TIMS:
        data = tim(flags, w, h, _)
        text, _w = run_borven(borven, work, "svg", data, "out.svg")
        marker_colours, white_outlines = set(), set()
        png = os.path.join(work, "out.png")
        subprocess.run([rsvg, "-o", png, os.path.join(work, "out.svg")],
                       check=True)
        pixel = read_png(png)
        squares = [(int(x), int(y)) for x, y in re.findall(
            rb'<rect x="(\d+)" y="(\d+)" width="16" height="16"', text)]
        titles = re.findall(rb'<title>(entry [^<]*)</title>', text)
        entries = clut_entries(data)
        expect(len(squares) == len(entries), name + ": a square per entry")
        expect(titles == [title_of(i, e) for i, e in enumerate(entries)],
               name + ": each square's title")
        row_top = None
        for i, entry in enumerate(entries):
            x, y = squares[i]
            k = i % w
            if k == 0:
                row_top = y
            # Lines of 16 squares, each CLUT row a block of its own.
            expect(x == squares[0][0] + 16 * (k % 16) and
                   y == row_top + 16 * (k // 16), name + ": layout at %d" % i)
            centre = pixel(x + 8, y + 8)
            corner = pixel(x + 13, y + 2)
            # A dark outline on every side (the right and bottom ones the
            # square's last pixels, the others the neighbours' last).
            outline = {pixel(x - 1, y + 8), pixel(x + 15, y + 8),
                       pixel(x + 8, y - 1), pixel(x + 8, y + 15)}
            expect(all(max(p) <= 16 for p in outline),
                   name + ": outline of entry %d: %r" % (i, outline))
            if entry == 0:
                # Checker cells away from the diagonal, then the diagonal,
                # unlike both: no flat colour looks like this square.
                light, dark = pixel(x + 10, y + 2), pixel(x + 4, y + 4)
                expect(light != dark, name + ": checker at %d" % i)
                expect(pixel(x + 2, y + 10) == light and
                       pixel(x + 12, y + 12) == dark, name + ": checker cells")
                diagonal = pixel(x + 12, y + 4)
                expect(diagonal == pixel(x + 4, y + 12) and
                       diagonal not in (light, dark),
                       name + ": diagonal at %d" % i)
                marker_colours.update((light, dark, diagonal))
                continue
            if entry & 0x7FFF == 0x7FFF:
                white_outlines.update(outline)
            expect(near(centre, rgb_of(entry)),
                   name + ": colour of entry %d: %r, not %r" %
                   (i, centre, rgb_of(entry)))
            marked = not near(corner, centre)
            expect(marked == bool(entry & 0x8000),
                   name + ": STP mark of entry %d (0x%04x)" % (i, entry))
        if marker_colours and white_outlines:
            expect(not marker_colours & white_outlines,
                   name + ": a white square's outline is like the marker")
        print("svg: %s: %d squares rendered and sampled" % (name, len(entries)))
    check_large_svg(borven, work, rsvg)


def title_of(index, entry):
    """What the square of `entry` says on hover."""
    text = "entry %d (0x%x): 0x%04x" % (index, index, entry)
    if entry == 0:
        return (text + ", transparent").encode()
    text += ", rgb %d %d %d" % rgb_of(entry)
    return (text + (", STP" if entry & 0x8000 else "")).encode()


def check_large_svg(borven, work, rsvg):
    """The largest CLUT VRAM holds, 256 x 512: a picture no taller than
    16,384 px, which the renderer (it refuses past 32,767) draws whole."""
    import re
    entries = specials(256 * 512)
    text, _w = run_borven(borven, work, "svg", tim(9, 256, 512, entries, y=0),
                          "big.svg")
    size = re.search(rb'<svg [^>]*width="(\d+)" height="(\d+)"', text)
    expect(size and int(size.group(2)) <= 16384,
           "256x512: the picture's height %r" % (size and size.group(2)))
    expect(len(re.findall(rb'<rect x="\d+" y="\d+" width="16"', text)) ==
           len(entries), "256x512: a square per entry")
    png = os.path.join(work, "big.png")
    subprocess.run([rsvg, "-o", png, os.path.join(work, "big.svg")],
                   check=True)
    with open(png, "rb") as f:
        width, height = struct.unpack(">II", f.read(24)[16:24])
    expect((width, height) == (int(size.group(1)), int(size.group(2))),
           "256x512: rendered %dx%d" % (width, height))
    print("svg: 256x512: %d entries, rendered %dx%d" %
          (len(entries), width, height))


def check_raw(borven, work, cc, emulator):
    data = tim(9, 256, 1, specials(256))
    blob, _ = run_borven(borven, work, "raw", data, "pal.bin")
    expect(blob == data[20:20 + 512], "raw: the CLUT's bytes")
    with open(os.path.join(work, "pal.s"), "w") as f:
        f.write('\t.section .rodata\n\t.balign 4\n\t.global pal\n'
                '\t.global pal_end\npal:\n\t.incbin "pal.bin"\npal_end:\n')
    with open(os.path.join(work, "main.c"), "w") as f:
        f.write('#include <stdint.h>\n#include <stdio.h>\n'
                'extern const uint16_t pal[];\nextern const uint16_t pal_end[];\n'
                'int main(void)\n{\n  const uint16_t *e;\n'
                '  if ((uintptr_t)pal % 4 != 0) return 1;\n'
                '  for (e = pal; e != pal_end; ++e) printf("%04x\\n", *e);\n'
                '  return 0;\n}\n')
    subprocess.run([cc, "-c", "pal.s", "-o", "pal.o"], cwd=work, check=True)
    subprocess.run([cc, "-static", "-O2", "main.c", "pal.o", "-o", "show"],
                   cwd=work, check=True)
    run = subprocess.run([emulator, "./show"], cwd=work, capture_output=True,
                         check=True)
    shown = [int(v, 16) for v in run.stdout.split()]
    expect(shown == clut_entries(data), "raw: the entries at pal, up to pal_end")
    print("raw: %d entries read back at pal under %s" %
          (len(shown), os.path.basename(emulator)))


def main():
    mode, borven, work = sys.argv[1:4]
    tools = sys.argv[4:]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if mode == "json":
        check_json(borven, work)
    elif mode == "svg":
        check_svg(borven, work, tools[0])
    else:
        check_raw(borven, work, tools[0], tools[1])


main()
