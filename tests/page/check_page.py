"""The benchmark's page in a real browser: headless Chromium renders
quorvel-bench.html from a run's folder, and what it shows must be that run's:
the verdict of quorvel-bench-report.txt above, a picture for each of its lines
in its order, each line's p50 and p99 as the report gives them, and steps
that, read back through the picture's own axes, are the hold errors of
hold-errors.dat. The screenshot must show the verdict's colour at the top and
both series' colours in the picture.

check_page.py RUN_DIR SCREENSHOT
"""
import html.parser
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

run_dir, screenshot = sys.argv[1], sys.argv[2]
if os.name == "nt":
    print("skipped: the page is checked in Debian's headless Chromium, which scripts/test installs")
    sys.exit(77)
page = os.path.join(run_dir, "quorvel-bench.html")
problems = []


def chromium(*arguments):
    """Chromium as the tests run it: headless, asking nothing of the network,
    in a profile of its own that starts empty; its shared memory in a file,
    as a container's /dev/shm may be too small for it."""
    with tempfile.TemporaryDirectory() as profile:
        command = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--disable-dev-shm-usage", "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        done = subprocess.run(command + list(arguments) + ["file://" + os.path.abspath(page)],
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            sys.exit(f"chromium exited with {done.returncode}: {done.stderr[-2000:]}")
        return done.stdout


# What the run says of itself.
report = open(os.path.join(run_dir, "quorvel-bench-report.txt"), encoding="utf-8").read()
verdict = re.search(r"^verdict: (.*)$", report, re.M).group(1)
number = r"(-?[\d.]+)"
reported = {}
for m in re.finditer(r"^(.+?): \d+ jumps, \d+ failed; hold error at the window p50 " + number + " p99 " + number
                     + " ms, reference " + number + " " + number + r" \([^)]*\)(.*)$", report, re.M):
    line = {"window": [float(m.group(i)) for i in range(2, 6)]}
    hook = re.match(r"; at the first hook p50 " + number + " p99 " + number + " ms, reference " + number + " "
                    + number, m.group(6))
    line["first hook"] = [float(hook.group(i)) for i in range(1, 5)] if hook else None
    reported[m.group(1)] = line
if not reported:
    sys.exit("the report names no line")
distributions = {}
for block in open(os.path.join(run_dir, "hold-errors.dat"), encoding="utf-8").read().split("\n\n\n"):
    rows = block.strip().splitlines()
    if rows and rows[0].startswith("# "):
        distributions[rows[0][2:]] = [tuple(map(float, row.split())) for row in rows[1:]]


class Page(html.parser.HTMLParser):
    """The rendered document's verdict, and each picture's panels: their
    ticks, steps and figures."""

    def __init__(self):
        super().__init__()
        self.verdict = None
        self.lines = []  # (name, {where: panel})
        self.text_of = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = a.get("class", "").split()
        if tag == "h1" and "verdict" in classes:
            self.text_of = ("verdict", None)
            self.verdict = ""
        elif tag == "svg" and "holds" in classes:
            self.lines.append((a["data-line"], {}))
        elif tag == "g" and "panel" in classes:
            self.panel = {"x-ticks": [], "y-ticks": [], "series": {}, "figures": {}, "absent": ""}
            self.lines[-1][1][a["data-where"]] = self.panel
        elif tag == "polyline" and "series" in classes:
            numbers = list(map(float, re.split(r"[ ,]+", a["points"].strip()))) if a["points"].strip() else []
            self.panel["series"][a["data-who"]] = list(zip(numbers[0::2], numbers[1::2]))
        elif tag == "text" and classes and classes[0] in ("x-tick", "y-tick", "figures", "absent"):
            self.text_of = (classes[0], a)
            self.text = ""

    def handle_data(self, data):
        if self.text_of and self.text_of[0] == "verdict":
            self.verdict += data
        elif self.text_of:
            self.text += data

    def handle_endtag(self, tag):
        if not self.text_of or tag not in ("h1", "text"):
            return
        kind, a = self.text_of
        self.text_of = None
        if kind == "x-tick":
            self.panel["x-ticks"].append((float(a["x"]), float(self.text)))
        elif kind == "y-tick":
            self.panel["y-ticks"].append((float(a["y"]), float(self.text)))
        elif kind == "figures":
            self.panel["figures"][a["data-who"]] = self.text
        elif kind == "absent":
            self.panel["absent"] = self.text


# Whole in itself: nothing for the browser to fetch or run.
source = open(page, encoding="utf-8").read()
for outside in ("<script", "<link", "<img", "<iframe", "<object", "src=", "href=", "url(", "@import"):
    if outside in source:
        problems.append(f"the page holds {outside!r}: it reaches outside itself")

dom = Page()
dom.feed(chromium("--dump-dom"))
if dom.verdict != "verdict: " + verdict:
    problems.append(f"the page's verdict is {dom.verdict!r}, the report's {verdict!r}")
if [name for name, _ in dom.lines] != list(reported):
    problems.append(f"the page's lines are {[n for n, _ in dom.lines]}, the report's {list(reported)}")


def axis(ticks, scale):
    """The picture's own mapping from its ticks: the place of a value, as a
    line through the first and the last tick, which every tick must lie on."""
    (p0, v0), (p1, v1) = ticks[0], ticks[-1]
    per = (p1 - p0) / (scale(v1) - scale(v0))
    for p, v in ticks:
        if abs(p0 + (scale(v) - scale(v0)) * per - p) > 0.05:
            problems.append(f"the tick {v} is not where the others put it")
    return lambda p: (p - p0) / per + scale(v0), min(v0, v1), max(v0, v1)


for name, panels in dom.lines:
    for where in ("first hook", "window"):
        panel = panels.get(where)
        figures = reported.get(name, {}).get(where)
        if panel is None:
            problems.append(f"{name}: no picture at the {where}")
            continue
        if figures is None:
            if panel["series"] or "witness" not in panel["absent"]:
                problems.append(f"{name}: the {where} was not measured, but its picture does not say so")
            continue
        for who, (p50, p99) in (("Quorvel", figures[0:2]), ("reference", figures[2:4])):
            text = panel["figures"].get(who, "")
            shown = re.match(r".*: p50 " + number + ", p99 " + number + ", max", text)
            if not shown or (float(shown.group(1)), float(shown.group(2))) != (p50, p99):
                problems.append(f"{name} at the {where}, {who}: the page says {text!r}, the report p50 {p50} p99 {p99}")
        x_of, least, most = axis(sorted(panel["x-ticks"]), math.log10)
        share_of, _, _ = axis(sorted(panel["y-ticks"]), lambda s: s)
        for who, (p50, p99) in (("Quorvel", figures[0:2]), ("reference", figures[2:4])):
            steps = panel["series"].get(who, [])
            drawn = []
            for i in range(0, len(steps) - 1, 2):
                (x, y0), (x1, y1) = steps[i], steps[i + 1]
                drawn.append(10 ** x_of(x))
                n = len(steps) // 2
                if x != x1 or abs(share_of(y1) - (i // 2 + 1) / n) > 0.001 or abs(share_of(y0) - i // 2 / n) > 0.001:
                    problems.append(f"{name} at the {where}, {who}: press {i // 2 + 1} is no step up by 1/{n}")
            # Both as the report works them out: the value at the share's place.
            for q, reported_value in ((0.5, p50), (0.99, p99)):
                value = drawn[min(len(drawn), math.ceil(q * len(drawn))) - 1] if drawn else 0
                expected = min(max(reported_value, least), most)
                if abs(value - expected) > 0.0006 + 0.002 * expected:
                    problems.append(f"{name} at the {where}, {who}: p{round(q * 100)} drawn at {value:.4f} ms, "
                                    f"the report has {reported_value}")
            if where != "window":
                continue
            errors = distributions.get(f"{name}: {who}", [])
            if len(drawn) != len(errors):
                problems.append(f"{name}, {who}: {len(drawn)} steps drawn for {len(errors)} presses")
                continue
            for i, ((error, share), value) in enumerate(zip(errors, drawn)):
                expected = min(max(error, least), most)
                # The run's file keeps 4 decimals, the page 2 of a pixel.
                if abs(value - expected) > 0.00006 + 0.002 * expected:
                    problems.append(f"{name}, {who}: press {i + 1} drawn at {value:.5f} ms, the run has {error}")
                if abs(share - (i + 1) / len(errors)) > 0.0001:
                    problems.append(f"{name}, {who}: the run's file has press {i + 1} at a share of {share}")

# The screenshot: tall enough for every line.
height = 400 + 360 * len(dom.lines)
chromium("--window-size=1000,%d" % height, "--hide-scrollbars", "--screenshot=" + os.path.abspath(screenshot))


def pixels(path):
    """The rows of an 8-bit RGB or RGBA PNG, as Chromium writes it, each a
    list of (r, g, b)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, rows, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "a PNG of another kind"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    size = 3 if colour == 2 else 4
    raw, stride, previous, image = zlib.decompress(idat), width * size, bytearray(width * size), []
    for r in range(rows):
        kind, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up, up_left = previous[i], previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                nearest = min((abs(p - left), 0, left), (abs(p - up), 1, up), (abs(p - up_left), 2, up_left))[2]
                line[i] = (line[i] + nearest) & 255
        image.append([tuple(line[i:i + 3]) for i in range(0, stride, size)])
        previous = line
    return image


def near(colour, hex_colour, slack=12):
    return all(abs(c - int(hex_colour[i:i + 2], 16)) <= slack for c, i in zip(colour, (1, 3, 5)))


image = pixels(screenshot)
banner = "#2e7d32" if verdict == "good" else "#c62828"
if not near(image[4][4], banner):
    problems.append(f"the top of the page is {image[4][4]}, not the verdict's colour {banner}")
counts = {"#1f4f9f": 0, "#e07b00": 0}
colours = set()
for row in image:
    for colour in row:
        colours.add(colour)
        for hex_colour in counts:
            if near(colour, hex_colour, 24):
                counts[hex_colour] += 1
if len(colours) < 20:
    problems.append(f"the screenshot has {len(colours)} colours: nothing rendered")
# Each series has its swatch of 18 x 4 pixels under every picture at the
# window, and its steps, 2.5 px wide and as tall as the picture, where the
# other's do not lie over them.
for hex_colour, count in counts.items():
    if count < 60 * len(dom.lines) + 150:
        problems.append(f"{count} pixels of the colour {hex_colour} for {len(dom.lines)} lines")

if problems:
    print(f"{page} does not show the run of {run_dir}:", *problems, sep="\n  ")
    sys.exit(1)
print(f"{page}: the verdict, {len(dom.lines)} lines and their holds, as the run measured them; "
      f"screenshot {screenshot} ({len(image[0])} x {len(image)}, pixels of each series: {counts})")
