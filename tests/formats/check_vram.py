"""Checks borven-vram's JSON and map with tools that know nothing of it:
Python's json and XML parsers, and librsvg's renderer, against TIMs that
this script makes and reads back itself.

check_vram.py json|map <borven-vram> <work dir> [rsvg-convert]
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "fixture"))
from png_rows import png_rows  # noqa: E402
from tim_clut import rgb_of  # noqa: E402

WIDTH, HEIGHT, SCALE, MARGIN, HEADING = 1024, 512, 2, 16, 32
SVG = "{http://www.w3.org/2000/svg}"


def tim(mode, clut, entries, image):
    """A TIM from named fields: header, CLUT block at `clut` (or none), a
    pixel block at `image` with its units of pixels."""
    flags = mode | (8 if clut else 0)
    data = struct.pack("<II", 16, flags)
    if clut:
        data += struct.pack("<IHHHH", 12 + 2 * len(entries), *clut)
        data += struct.pack("<%dH" % len(entries), *entries)
    x, y, w, h = image
    data += struct.pack("<IHHHH", 12 + 2 * w * h, x, y, w, h)
    return data + b"\x5a" * (2 * w * h)


def words(count, seed):
    return [(seed * 0x2711 + i * 0x0929) & 0xFFFF for i in range(count)]


A_WORDS = words(16, 1)
# name, mode, CLUT rectangle or None, entries, image rectangle
TIMS = [
    ("a.tim", 0, (0, 480, 16, 1), A_WORDS, (320, 0, 16, 16)),
    ("b.tim", 1, (0, 481, 256, 1), words(256, 2), (328, 8, 16, 16)),
    ("c.tim", 2, None, [], (600, 100, 32, 32)),
    # A CLUT past the right edge, an image past the bottom: both wrap.
    ("wrap.tim", 0, (1016, 300, 16, 2), words(32, 3), (900, 500, 16, 20)),
    # a's palette again, and one that differs from b's.
    ("same.tim", 0, (0, 480, 16, 1), A_WORDS, (700, 0, 16, 16)),
    ("e.tim", 0, (16, 481, 16, 1), words(16, 4), (640, 300, 8, 8)),
    ("24.tim", 3, None, [], (330, 4, 12, 6)),
]
SETS = [("level1", ["a.tim", "b.tim", "c.tim", "wrap.tim", "same.tim",
                    "24.tim"]),
        ("level2", ["b.tim", "e.tim", "wrap.tim"])]
RESERVED = [("fb0", (0, 0, 320, 240)), ("fb1", (0, 256, 320, 240))]


def expect(cond, what):
    if not cond:
        raise SystemExit("FAILED: " + what)


def read_tim(path):
    """(mode, CLUT rectangle or None, entries, image rectangle) of a TIM's
    bytes, read here without borven."""
    with open(path, "rb") as f:
        data = f.read()
    flags = struct.unpack_from("<I", data, 4)[0]
    at, clut, entries = 8, None, []
    if flags & 8:
        size, x, y, w, h = struct.unpack_from("<IHHHH", data, at)
        clut = (x, y, w, h)
        entries = list(struct.unpack_from("<%dH" % ((size - 12) // 2), data,
                                          at + 12))
        at += size
    image = struct.unpack_from("<HHHH", data, at + 4)
    return flags & 7, clut, entries, tuple(image)


def units(rect):
    """Every unit a rectangle covers, wrapped at VRAM's edges."""
    x, y, w, h = rect
    return {((x + i) % WIDTH, (y + j) % HEIGHT)
            for i in range(w) for j in range(h)}


def make(work):
    for name, mode, clut, entries, image in TIMS:
        with open(os.path.join(work, name), "wb") as f:
            f.write(tim(mode, clut, entries, image))


def arguments(prefix):
    args = ["--reserve=%d,%d,%d,%d,%s" % (r + (n,)) for n, r in RESERVED]
    for name, members in SETS:
        args.append("--set=" + name)
        args += [prefix + m for m in members]
    return args


def run_vram(vram, work, kind, name):
    """The output --KIND=NAME holds, after the same bytes were made again
    from another directory, the TIMs named by absolute paths under --root."""
    path = os.path.join(work, name)
    run = subprocess.run([vram, "--%s=%s" % (kind, name)] + arguments(""),
                         cwd=work, capture_output=True)
    expect(run.returncode == 0, "borven-vram: %r" % run.stderr)
    with open(path, "rb") as f:
        text = f.read()
    again = subprocess.run([vram, "--%s=%s" % (kind, path), "--root=" + work] +
                           arguments(work + os.sep),
                           cwd=os.path.dirname(work), capture_output=True)
    expect(again.returncode == 0, "second run: %r" % again.stderr)
    with open(path, "rb") as f:
        expect(f.read() == text, kind + ": the same bytes from another "
               "directory and on a second run")
    expect(b"\r" not in text, kind + ": LF line ends")
    return text


def expected_overlaps(members, tims):
    """Per (kind, subject, other): the units they share, worked out here."""
    parts = []
    for name in members:
        _, clut, entries, image = tims[name]
        if clut:
            parts.append(("clut", name, clut, entries))
        parts.append(("image", name, image, None))
    found = {}
    for i, first in enumerate(parts):
        for second in parts[i + 1:]:
            # A CLUT is the subject over an image, whichever came first.
            if first[0] == "image" and second[0] == "clut":
                (pa, na, ra, _), (pb, nb, rb, _) = second, first
            else:
                (pa, na, ra, _), (pb, nb, rb, _) = first, second
            shared = units(ra) & units(rb)
            if not shared:
                continue
            kind = {("clut", "clut"): "clut_over_clut",
                    ("clut", "image"): "clut_over_image",
                    ("image", "image"): "image_over_image"}[(pa, pb)]
            found[(kind, na, pa, nb, pb)] = shared
    for part, name, rect, _ in parts:
        for rname, area in RESERVED:
            shared = units(rect) & units(area)
            if shared:
                found[("over_reserved", name, part, rname, "reserved")] = shared
    return found


def word_at(clut, entries, unit):
    x, y, w, _ = clut
    for j in range(clut[3]):
        for i in range(w):
            if ((x + i) % WIDTH, (y + j) % HEIGHT) == unit:
                k = j * w + i
                return entries[k] if k < len(entries) else None
    return None


def check_json(vram, work):
    make(work)
    doc = json.loads(run_vram(vram, work, "json", "vram.json").decode("utf-8"))
    tims = {name: read_tim(os.path.join(work, name)) for name, *_ in TIMS}
    modes = ["4-bit", "8-bit", "16-bit", "24-bit"]
    expect(doc["vram"] == {"width": WIDTH, "height": HEIGHT}, "vram")
    expect([s["name"] for s in doc["sets"]] == [n for n, _ in SETS], "sets")
    for (set_name, members), got in zip(SETS, doc["sets"]):
        expect(got["reserved"] == [dict(name=n, x=r[0], y=r[1], w=r[2], h=r[3])
                                   for n, r in RESERVED], set_name + ": reserved")
        expect([t["name"] for t in got["tims"]] == members,
               set_name + ": the TIMs in order")
        for t in got["tims"]:
            mode, clut, _, image = tims[t["name"]]
            want_clut = None if clut is None else dict(
                x=clut[0], y=clut[1], w=clut[2], h=clut[3],
                depth=(4, 8, 16, 24)[mode])
            expect(t["clut"] == want_clut, t["name"] + ": clut")
            expect(t["image"] == dict(x=image[0], y=image[1], w=image[2],
                                      h=image[3], mode=modes[mode]),
                   t["name"] + ": image")
        want = expected_overlaps(members, tims)
        seen = {}
        for f in got["findings"]:
            if f["other"] is None:
                continue
            key = (f["kind"], f["subject"]["name"], f["subject"]["part"],
                   f["other"]["name"], f["other"]["part"])
            a = f["area"]
            seen.setdefault(key, set()).update(
                units((a["x"], a["y"], a["w"], a["h"])))
            if f["kind"] == "clut_over_clut":
                ca, ea = tims[key[1]][1:3]
                cb, eb = tims[key[3]][1:3]
                same = all(word_at(ca, ea, u) == word_at(cb, eb, u)
                           for u in units((a["x"], a["y"], a["w"], a["h"])))
                expect(f["status"] == ("shared" if same else "warning"),
                       "%s: status of %r" % (set_name, key))
            else:
                expect(f["status"] == "warning", "status of %r" % (key,))
        expect(seen == want, "%s: the overlaps: %r, not %r" %
               (set_name, sorted(seen), sorted(want)))
        print("json: %s: %d TIMs, %d overlaps as worked out here" %
              (set_name, len(members), len(want)))


def read_png(path):
    with open(path, "rb") as f:
        _, _, bpp, rows = png_rows(f.read())
    return lambda x, y: tuple(rows[y][bpp * x:bpp * x + 3])


def rect_units(rect, top):
    """The units a map rectangle covers, back in VRAM's terms."""
    x = (int(rect.get("x")) - MARGIN) // SCALE
    y = (int(rect.get("y")) - top) // SCALE
    return {(x + i, y + j) for i in range(int(rect.get("width")) // SCALE)
            for j in range(int(rect.get("height")) // SCALE)}


def check_map(vram, work, rsvg):
    make(work)
    svg = run_vram(vram, work, "map", "vram.svg")
    doc = json.loads(run_vram(vram, work, "json", "vram.json").decode("utf-8"))
    root = ET.fromstring(svg)
    expect(root.get("shape-rendering") == "crispEdges", "crispEdges")
    expect(b"href" not in svg, "self-contained")
    tims = {name: read_tim(os.path.join(work, name)) for name, *_ in TIMS}
    subprocess.run([rsvg, "-o", os.path.join(work, "vram.png"),
                    os.path.join(work, "vram.svg")], check=True)
    pixel = read_png(os.path.join(work, "vram.png"))
    groups = [g for g in root if g.tag == SVG + "g"]
    sections = []
    for g in groups:
        title = g.find(SVG + "title").text
        expect(title, "a title on every shape")
        if g.get("class") == "vram":
            top = int(g.find(SVG + "rect").get("y"))
            sections.append(dict(top=top, groups={}))
        sections[-1]["groups"].setdefault(g.get("class"), []).append(
            (title, g))
    expect(len(sections) == len(SETS), "a section per set")
    for (set_name, members), section, got in zip(SETS, sections, doc["sets"]):
        top, by_class = section["top"], section["groups"]
        expect([t.split(":")[0] for t, _ in by_class["image"]] == members,
               set_name + ": one named image per TIM")
        with_clut = [m for m in members if tims[m][1]]
        expect([t.split(":")[0] for t, _ in by_class["clut"]] == with_clut,
               set_name + ": one named CLUT per TIM that has one")
        expect([t.split(":")[0] for t, _ in by_class["reserved"]] ==
               [n for n, _ in RESERVED], set_name + ": a named area each")
        # Overlaps where the JSON has them, and nowhere else.
        drawn = []
        for kind in ("overlap", "shared"):
            for _, g in by_class.get(kind, []):
                fills = [r for r in g.findall(SVG + "rect")
                         if r.get("fill-opacity")]
                drawn.append((kind, frozenset().union(
                    *(rect_units(r, top) for r in fills))))
        said = [("overlap" if f["status"] == "warning" else "shared",
                 frozenset(units((f["area"]["x"], f["area"]["y"],
                                  f["area"]["w"], f["area"]["h"]))))
                for f in got["findings"] if f["other"] is not None]
        expect(drawn == [d for d in said if d[0] == "overlap"] +
               [d for d in said if d[0] == "shared"],
               set_name + ": overlaps where the JSON says")
        # Each CLUT unit in its entry's colour, the later TIM's where two
        # CLUTs share a unit (drawn later, as uploaded later).
        colour = {}
        for m in with_clut:
            _, clut, entries, _ = tims[m]
            x, y, w, h = clut
            for k, e in enumerate(entries[:w * h]):
                colour[((x + k % w) % WIDTH, (y + k // w) % HEIGHT)] = e
        for (ux, uy), e in colour.items():
            for dx, dy in ((0, 0), (1, 1)):
                px, py = MARGIN + ux * SCALE + dx, top + uy * SCALE + dy
                expect(pixel(px, py) == rgb_of(e),
                       "%s: unit %d,%d at %d,%d: %r, not %r" %
                       (set_name, ux, uy, px, py, pixel(px, py), rgb_of(e)))
        print("map: %s: %d shapes named, %d overlaps, %d CLUT units sampled" %
              (set_name, sum(len(v) for v in by_class.values()), len(drawn),
               len(colour)))


def main():
    mode, vram, work = sys.argv[1:4]
    vram, work = os.path.abspath(vram), os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if mode == "json":
        check_json(vram, work)
    else:
        check_map(vram, work, sys.argv[4])


main()
