"""Opens borven_palettes.html in a headless browser, as a user would from
file://, and checks what it loaded: one <img> per TIM in the DOM, each link
a file, and a screenshot holding the colours of every TIM's CLUT.

palettes_screenshot.py <browser> <page.html> <work dir> <tim>...
"""
import html.parser
import os
import shutil
import subprocess
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "fixture"))
from png_rows import png_rows  # noqa: E402
from tim_clut import clut_entries, rgb_of  # noqa: E402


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
    try:
        width, height, bpp, rows = png_rows(data)
    except ValueError as error:
        fail("the screenshot is %s" % error)
    colours = set()
    for line in rows:
        for x in range(0, width * bpp, bpp):
            colours.add(bytes(line[x:x + 3]))
    return width, height, colours


def clut_colours(tim):
    """The colours the TIM's non-zero CLUT entries are drawn in, widened from
    5 to 8 bits as the SVG does."""
    with open(tim, "rb") as f:
        data = f.read()
    return {bytes(rgb_of(e)) for e in clut_entries(data) if e != 0}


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
