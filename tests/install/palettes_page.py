"""borven-vram's page, made by the installed program from TIMs of a small
game tree, read back two ways: by Python's HTML parser (structure, links,
names, counts) and opened in headless Chromium (both colour schemes, three
widths, the squares as drawn, the filter).

palettes_page.py html <borven-vram> <make_tim> <work dir>
palettes_page.py browser <borven-vram> <make_tim> <work dir> <chromium>
"""
import errno
import html
import html.parser
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "fixture"))
from png_rows import png_rows  # noqa: E402
from tim_clut import clut_entries, rgb_of  # noqa: E402

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def fail(what):
    raise SystemExit("FAILED: " + what)


# --- The fixture ------------------------------------------------------------

WHITE, TRANSPARENT = 0x7FFF, 0x0000
JUNK = b"junk, not a TIM at all"


def tim_bytes(entries, clut_w, clut_h, clut_at, image_at):
    """A 4-bit TIM laid out field by field: identifier, flags (bit 3 a CLUT,
    mode 0), the CLUT block (length with its 12-byte header, x, y, w, h,
    entries) and a 16x16-pixel image block (4 units of 16 bits wide)."""
    clut = struct.pack("<IHHHH", 12 + 2 * len(entries), clut_at[0], clut_at[1],
                       clut_w, clut_h) + struct.pack("<%dH" % len(entries),
                                                     *entries)
    pixels = bytes(range(128))
    image = struct.pack("<IHHHH", 12 + len(pixels), image_at[0], image_at[1],
                        4, 16) + pixels
    return struct.pack("<II", 0x10, 0x08) + clut + image


def make_pages(vram, make_tim, work):
    """Two pages: `many`, of a tree with sets, a build directory inside the
    sources and TIMs that cannot be read; `one`, of a single one-entry TIM.
    Returns {page: (path, title, [(name on the page, file or None)],
    {name: cause})}."""
    shutil.rmtree(work, ignore_errors=True)
    src = os.path.join(work, "src")
    build = os.path.join(src, "build")
    for directory in ("gfx", "a&b", "ui", "build", "one"):
        os.makedirs(os.path.join(src, directory))

    def path(name):
        return os.path.join(src, name)

    def write(name, data):
        with open(path(name), "wb") as f:
            f.write(data)

    # A white entry beside a transparent one, then a few of each kind.
    write("white_by_clear.tim", tim_bytes(
        [WHITE, TRANSPARENT, 0x801F, 0x8000] + [0x03E0 + i for i in range(12)],
        16, 1, (0, 490), (448, 0)))
    for name, args, seed in (("gfx/c.tim", ("4", "16", "1"), 3),
                             ("gfx/a.tim", ("4", "16", "1"), 1),
                             ("gfx/B.tim", ("8", "256", "1"), 2),
                             ("a&b/r&d.tim", ("4", "16", "1"), 4),
                             ("build/gen.tim", ("4", "16", "16"), 5)):
        subprocess.run([make_tim] + list(args) + [path(name), str(seed)],
                       check=True)
    write("ui/bad.tim", JUNK)
    with open(path("gfx/a.tim"), "rb") as f:
        write("ui/cut.tim", f.read()[:10])
    write("one/single.tim", tim_bytes([WHITE], 1, 1, (0, 500), (512, 0)))

    # Named by absolute paths, so that a path the page shows would be seen.
    roots = ["--root=" + src, "--build-root=" + build]
    calls = {
        "many": ["--project=R&D <game>"] + roots + [
            "--set=game", path("gfx/c.tim"), path("gfx/a.tim"),
            path("gfx/B.tim"), path("white_by_clear.tim"),
            "--set=tools", path("build/gen.tim"),
            "--show", path("a&b/r&d.tim"), path("ui/bad.tim"),
            path("ui/cut.tim"), path("ui/gone.tim")],
        "one": roots + ["--set=solo", path("one/single.tim")],
    }
    titles = {"many": "Palettes and VRAM of R&D <game>",
              "one": "Palettes and VRAM of the build"}
    # The order the page must keep: directories, then names, case aside.
    names = {
        "many": ["white_by_clear.tim", "<build>/gen.tim", "a&b/r&d.tim",
                 "gfx/a.tim", "gfx/B.tim", "gfx/c.tim", "ui/bad.tim",
                 "ui/cut.tim", "ui/gone.tim"],
        "one": ["one/single.tim"],
    }
    causes = {
        "ui/bad.tim": "the first word is 0x%08x, where a TIM has 0x00000010"
                      % struct.unpack_from("<I", JUNK)[0],
        "ui/cut.tim": "the file ends inside the CLUT block's header",
        "ui/gone.tim": os.strerror(errno.ENOENT),
    }
    pages = {}
    for page, args in calls.items():
        out = os.path.join(work, page + ".html")
        run = subprocess.run([vram, "--page=" + out, "--no-warnings"] + args,
                             capture_output=True, cwd=work)
        broken = {n: c for n, c in causes.items() if n in names[page]}
        expect(run.returncode == (1 if broken else 0),
               "%s: exit status %d (%s)" % (page, run.returncode, run.stdout))
        files = [(n, path(n.replace("<build>", "build")) if n not in broken
                  else None) for n in names[page]]
        pages[page] = (out, titles[page], files, broken)
    return pages


# --- The page as HTML -------------------------------------------------------

class Page(html.parser.HTMLParser):
    """Every element with its attributes, the headings in order, the text
    within each article and the page's text as a reader sees it."""

    def __init__(self):
        super().__init__()
        self.elements = []  # (tag, attrs)
        self.headings = []  # [level, text]
        self.articles = []  # (attrs, [text])
        self.labels = []    # the palettes' pictures' aria-labels
        self.text = []
        self.inside = set()  # of style, script, article, h1 to h6

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.elements.append((tag, attrs))
        if re.fullmatch(r"h[1-6]", tag):
            self.headings.append([int(tag[1]), ""])
        elif tag == "article":
            self.articles.append((attrs, []))
        elif tag == "svg" and "clut" in attrs.get("class", "").split():
            self.labels.append(attrs.get("aria-label"))
        if tag in ("style", "script", "article") or tag in HEADINGS:
            self.inside.add(tag)

    def handle_startendtag(self, tag, attrs):
        self.elements.append((tag, dict(attrs)))

    def handle_endtag(self, tag):
        self.inside.discard(tag)

    def handle_data(self, data):
        if self.inside & {"style", "script"}:
            return
        self.text.append(data)
        if self.inside & HEADINGS:
            self.headings[-1][1] += data
        if "article" in self.inside:
            self.articles[-1][1].append(data)


HEADINGS = {"h%d" % level for level in range(1, 7)}


def plural(n, one, many):
    return "%d %s" % (n, one if n == 1 else many)


# Every counted noun the page prints, singular and plural.
NOUNS = [("TIM", "TIMs"), ("CLUT", "CLUTs"), ("warning", "warnings"),
         ("entry", "entries"), ("directory", "directories"),
         ("reserved area", "reserved areas"),
         ("palette shared", "palettes shared"), ("line", "lines")]


def check_html(pages, work):
    counted = set()
    for page, (out, title, files, broken) in pages.items():
        with open(out, "rb") as f:
            raw = f.read()
        parsed = Page()
        parsed.feed(raw.decode("utf-8"))
        parsed.close()
        names = [n for n, _ in files]

        shown = [a.get("data-name") for a, _ in parsed.articles]
        expect(shown == names, "%s: the articles %r, in the order %r" %
               (page, shown, names))
        for attrs, text in parsed.articles:
            name = attrs.get("data-name")
            marked = "broken" in attrs.get("class", "").split()
            expect(marked == (name in broken),
                   "%s: %s marked broken: %s" % (page, name, marked))
            if name in broken:
                expect("cannot be read: " + broken[name] in "".join(text),
                       "%s: %s does not say it cannot be read: %s" %
                       (page, name, broken[name]))

        ids = [a["id"] for _, a in parsed.elements if "id" in a]
        twice = sorted({i for i in ids if ids.count(i) > 1})
        expect(not twice, "%s: ids given twice: %s" % (page, twice))
        targets = [a["href"][1:] for _, a in parsed.elements
                   if a.get("href", "").startswith("#")]
        targets += [m for _, a in parsed.elements
                    for m in re.findall(r"url\(#([^)]*)\)", a.get("fill", ""))]
        missing = sorted(set(targets) - set(ids))
        expect(targets and not missing,
               "%s: %d links to ids, of which no id for %s" %
               (page, len(targets), missing))

        levels = [level for level, _ in parsed.headings]
        skipped = [(a, b) for a, b in zip(levels, levels[1:]) if b > a + 1]
        expect(levels[:1] == [1] and levels.count(1) == 1 and not skipped,
               "%s: headings %s" % (page, levels))
        expect(parsed.headings[0][1] == title,
               "%s: the title %r" % (page, parsed.headings[0][1]))

        for directory in {work, os.path.realpath(work)}:
            expect(directory.encode() not in raw,
                   "%s: the path %s is on the page" % (page, directory))

        wanted = []
        for name, tim in files:
            if tim:
                with open(tim, "rb") as f:
                    entries = clut_entries(f.read())
                wanted.append("%s: palette of %s, %d transparent" % (
                    name, plural(len(entries), "entry", "entries"),
                    entries.count(TRANSPARENT)))
        expect(parsed.labels == wanted, "%s: aria-labels %r, not %r" %
               (page, parsed.labels, wanted))

        words = "|".join(re.escape(w) for pair in NOUNS for w in pair)
        for text in ["".join(parsed.text)] + parsed.labels:
            for n, word in re.findall(r"\b(\d+) (%s)\b" % words, text):
                singular = [one for one, many in NOUNS if word in (one, many)]
                right = (word in singular) == (int(n) == 1)
                expect(right, "%s: \"%s %s\"" % (page, n, word))
                counted.add((word, int(n) == 1))
        print("html: %s: %d articles in order, %d broken with their cause, "
              "%d ids, %d links, headings %s" % (
                  page, len(shown), len(broken), len(ids), len(targets),
                  "".join(map(str, levels))))
    # Both forms of the nouns that matter were seen, or the check above
    # proved nothing.
    for word in ("TIM", "TIMs", "entry", "entries", "warning", "warnings"):
        expect((word, word in [one for one, _ in NOUNS]) in counted,
               "no \"%s\" counted on either page" % word)
    print("html: counted nouns: %s" % ", ".join(
        sorted("%s (%s)" % (w, "1" if one else "n") for w, one in counted)))


# --- The page in a browser --------------------------------------------------

# Appended to a copy of the page: on load, it writes what the browser made
# of the page into <pre id="probe">, as JSON, for --dump-dom to return.
PROBE = r"""<script>
addEventListener('load', function () {
  var out = {}, root = document.documentElement;
  out.dark = matchMedia('(prefers-color-scheme: dark)').matches;
  out.innerWidth = innerWidth;
  out.scrollWidth = root.scrollWidth;
  var css = getComputedStyle(root);
  out.colours = {};
  ['--fg', '--muted', '--link', '--warn', '--bad', '--bg', '--panel']
    .forEach(function (n) { out.colours[n] = css.getPropertyValue(n).trim(); });
  out.filterShown = document.querySelector('p.filter').getClientRects().length > 0;
  out.titles = {};
  document.querySelectorAll('article.tim').forEach(function (a) {
    out.titles[a.dataset.name] = Array.prototype.map.call(
      a.querySelectorAll('svg.clut .squares g > title'),
      function (t) { return t.textContent; });
  });
  function hidden(selector, key) {
    return Array.prototype.filter.call(document.querySelectorAll(selector),
      function (e) { return e.getClientRects().length == 0; }).map(key);
  }
  var filter = document.getElementById('filter');
  out.filter = {};
  ['B.T', ''].forEach(function (q) {
    filter.value = q;
    filter.dispatchEvent(new Event('input'));
    out.filter[q] = {
      articles: hidden('article.tim', function (e) { return e.dataset.name; }),
      dirs: hidden('section.dir', function (e) {
        return e.querySelector('h3').textContent; }),
      contents: hidden('#contents li[data-name]', function (e) {
        return e.dataset.name; })};
  });
  var white = document.querySelector('article[data-name="white_by_clear.tim"]');
  white.scrollIntoView();
  out.squares = Array.prototype.slice.call(
    white.querySelectorAll('svg.clut .squares rect:not(.stp)'), 0, 2)
    .map(function (r) { var b = r.getBoundingClientRect();
      return [b.left, b.top, b.right, b.bottom]; });
  var probe = document.createElement('pre');
  probe.id = 'probe';
  probe.textContent = JSON.stringify(out);
  document.body.appendChild(probe);
});
</script>
"""

# Headless Chromium lays a window out no narrower than 500 px, and sizes a
# screenshot's view only after the page's load: the page is shown in a
# frame of the width wanted, whose probe's results the outer page copies.
FRAME = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>body{margin:0}
iframe{display:block;border:0;width:%dpx;height:%dpx}</style></head>
<body><iframe srcdoc="%s" onload="document.getElementById('probe').textContent
=this.contentDocument.getElementById('probe').textContent"></iframe>
<pre id="probe" hidden></pre></body></html>
"""

WIDTHS = [(360, 800), (1400, 800), (3840, 1200)]
# Blink's preferred colour scheme: 0 dark, 1 light.
SCHEMES = [("light", "1"), ("dark", "0")]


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


def luminance(colour):
    """WCAG's relative luminance of #rrggbb."""
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(int(colour[i:i + 2], 16)) for i in (1, 3, 5))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def title_of(index, entry):
    """What the page's square of `entry` says on hover."""
    text = "entry %d (0x%X): 0x%04X" % (index, index, entry)
    if entry == TRANSPARENT:
        return text + ", transparent"
    return text + ", rgb %d %d %d" % rgb_of(entry) + (
        ", STP" if entry & 0x8000 else "")


def pixel_box(rows, bpp, box, inset):
    """The colours of the pixels of `box` (left, top, right, bottom in CSS px
    at one device pixel each), `inset` px in from its edge; with inset 0, the
    edge itself."""
    x0, y0, x1, y1 = (int(v) for v in box)
    colours = []
    for y in range(y0 + inset, y1 - inset + 1):
        for x in range(x0 + inset, x1 - inset + 1):
            if inset or x in (x0, x1) or y in (y0, y1):
                colours.append(tuple(rows[y][x * bpp:x * bpp + 3]))
    return colours


def check_squares(rows, bpp, squares, where):
    """The white square is white inside and outlined dark; the transparent
    one beside it shows the checker's grey and the diagonal's red."""
    white, clear = squares
    inside = set(pixel_box(rows, bpp, white, 2))
    expect(inside == {(255, 255, 255)},
           "%s: the white square holds %s" % (where, sorted(inside)[:4]))
    outline = pixel_box(rows, bpp, white, 0)
    light = [c for c in outline if sum(c) > 3 * 96]
    expect(not light, "%s: %d of the white square's %d outline pixels are "
           "light, e.g. %s" % (where, len(light), len(outline), light[:3]))
    marker = set(pixel_box(rows, bpp, clear, 2))
    red = any(r > 180 and g < 80 and b < 80 for r, g, b in marker)
    grey = (192, 192, 192) in marker
    expect(red and grey and marker != inside,
           "%s: the transparent square holds %s" % (where, sorted(marker)[:6]))
    return len(outline)


def check_browser(program, pages, work):
    out, _, files, _ = pages["many"]
    with open(out, encoding="utf-8") as f:
        text = f.read()
    if text.count("</body>") != 1:
        fail("the page has %d </body>" % text.count("</body>"))
    copy = text.replace("</body>", PROBE + "</body>")
    seen = {}
    for width, height in WIDTHS:
        framed = os.path.join(work, "at-%d.html" % width)
        with open(framed, "w", encoding="utf-8") as f:
            f.write(FRAME % (width, height, html.escape(copy, quote=True)))
        url = "file://" + urllib.parse.quote(framed)
        for scheme, blink in SCHEMES:
            where = "%d px, %s" % (width, scheme)
            flags = ["--blink-settings=preferredColorScheme=" + blink,
                     "--window-size=%d,%d" % (width, height)]
            dom = browser(program, work, "--dump-dom", *flags, url)
            found = re.search(r'<pre id="probe" hidden="">(.*?)</pre>', dom,
                              re.S)
            if not found or not found.group(1):
                fail("%s: the probe wrote nothing" % where)
            probe = json.loads(html.unescape(found.group(1)))
            seen[scheme] = probe["colours"]
            expect(probe["dark"] == (scheme == "dark"),
                   "%s: prefers-color-scheme: dark is %s" %
                   (where, probe["dark"]))
            expect(probe["innerWidth"] == width, "%s: laid out %d px wide" %
                   (where, probe["innerWidth"]))
            expect(probe["scrollWidth"] <= width, "%s: scrolls sideways, "
                   "scrollWidth %d" % (where, probe["scrollWidth"]))
            print("browser: %s: scheme seen %s, innerWidth %d, scrollWidth %d"
                  % (where, "dark" if probe["dark"] else "light",
                     probe["innerWidth"], probe["scrollWidth"]))
            expect(probe["filterShown"], "%s: the filter is hidden" % where)
            others = [n for n, _ in files if n != "gfx/B.tim"]
            dirs = [".", "<build>", "a&b", "ui"]
            expect(probe["filter"] == {
                "B.T": {"articles": others, "dirs": dirs, "contents": others},
                "": {"articles": [], "dirs": [], "contents": []}},
                "%s: what the filter hid: %s" % (where, probe["filter"]))

            shot = os.path.join(work, "%d-%s.png" % (width, scheme))
            browser(program, work, "--screenshot=" + shot, *flags, url)
            with open(shot, "rb") as f:
                data = f.read()
            bottom = max(int(b[3]) for b in probe["squares"]) + 2
            try:
                w, h, bpp, rows = png_rows(data, max(bottom, 1))
            except ValueError as error:
                fail("%s: the screenshot is %s" % (where, error))
            expect((w, h) == (width, height),
                   "%s: a screenshot of %dx%d" % (where, w, h))
            corner = "#%02x%02x%02x" % tuple(rows[0][:3])
            expect(corner == probe["colours"]["--bg"], "%s: the screenshot's "
                   "background %s, not --bg %s" %
                   (where, corner, probe["colours"]["--bg"]))
            ring = check_squares(rows, bpp, probe["squares"], where)
            print("browser: %s: screenshot %dx%d, background %s, white square "
                  "outlined (%d px), transparent marker drawn" %
                  (where, w, h, corner, ring))
    # Titles do not depend on the width or scheme: the last load's.
    titled = 0
    for name, tim in files:
        wanted = []
        if tim:
            with open(tim, "rb") as f:
                entries = clut_entries(f.read())
            wanted = [title_of(i, e) for i, e in enumerate(entries[:1024])]
        expect(probe["titles"].get(name) == wanted,
               "%s: the squares' titles %s" % (name, probe["titles"].get(name)))
        titled += len(wanted)
    print("browser: %d squares titled with index and value, e.g. %r, %r" % (
        titled, probe["titles"]["white_by_clear.tim"][0],
        probe["titles"]["white_by_clear.tim"][1]))
    for scheme, colours in seen.items():
        for back in ("--bg", "--panel"):
            for fore in ("--fg", "--muted", "--link", "--warn", "--bad"):
                ratio = contrast(colours[fore], colours[back])
                expect(ratio >= 4.5, "%s: %s on %s: contrast %.2f" %
                       (scheme, fore, back, ratio))
                print("browser: contrast %s: %s %s on %s %s: %.2f" % (
                    scheme, fore, colours[fore], back, colours[back], ratio))
    expect(seen["light"] != seen["dark"], "the schemes' colours are the same")


def main():
    mode = sys.argv[1]
    # borven-vram runs in the work directory.
    vram, make_tim, work = (os.path.abspath(a) for a in sys.argv[2:5])
    pages = make_pages(vram, make_tim, work)
    if mode == "html":
        check_html(pages, work)
    else:
        check_browser(sys.argv[5], pages, work)
    if failures:
        raise SystemExit("FAILED: %d checks" % len(failures))


main()
