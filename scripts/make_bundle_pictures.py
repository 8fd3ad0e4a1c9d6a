#!/usr/bin/env python3
"""Makes the pictures that resources/builtin/bundle.xml names for task panes,
form group headers and shape items.

Task pane pictures (16 x 16) are Debian adwaita-icon-theme's symbolic icons
in one colour each, with their copies at twice the size ("<name>@2x.png",
for screens of twice the pixels) from the theme's 32 x 32 icons; group
header pictures (48 x 48) are adwaita's full-colour icons, copied unchanged
(with a copy at twice the size where the theme draws the icon at 512 x 512);
the pictures of the connection kinds put adwaita icons side by side with
drawn links. Everything else is drawn here. Icons:
GNOME Project, CC-BY-SA-3.0 or LGPL-3. Python standard library only.
Run: python3 scripts/make_bundle_pictures.py  (needs adwaita-icon-theme).
"""
import math
import os
import shutil
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pictures import (ROOT, hexcolour, mix, render, segment_distance, state_disc, tick, twice_name,  # noqa: E402
                           write_png)

BUILTIN = os.path.join(ROOT, "resources", "builtin")
TASKS = os.path.join(BUILTIN, "tasks")
GROUPS = os.path.join(BUILTIN, "groups")
SHAPES = os.path.join(BUILTIN, "forms")
ICONS = "/usr/share/icons/Adwaita"

TASK_GAP = 4  # transparent columns right of a task pane picture
BLUE = "1f5f9f"
GREEN = "2e7d32"
RED = "c62828"

# Task pane and form task pictures, 16 x 16 and the gap: symbolic icon (below
# ICONS/16x16, without "-symbolic.symbolic.png") and its colour.
TASK_PICTURES = {
    "New.PNG": ("actions/list-add", BLUE),
    "Edit.PNG": ("actions/document-edit", BLUE),
    "Delete.PNG": ("places/user-trash", RED),
    "Accept.PNG": ("actions/object-select", GREEN),
    "Discard.PNG": ("ui/window-close", RED),
    "DuplicateAddress.PNG": ("actions/edit-copy", BLUE),
    "Help.png": ("legacy/help-browser", BLUE),
    "Home.PNG": ("actions/go-home", BLUE),
    "VariableSmall.png": ("legacy/accessories-calculator", BLUE),
    "VariableTypeSmall.png": ("actions/view-list-bullet", BLUE),
    "Poll.png": ("actions/view-refresh", BLUE),
    "SetValue.png": ("actions/send-to", BLUE),
    "ResetValue.png": ("actions/edit-undo", BLUE),
    "EditValue.png": ("actions/insert-text", BLUE),
    "Test.PNG": ("actions/media-playback-start", GREEN),
    "Print.PNG": ("actions/document-print", BLUE),
    "Import.PNG": ("actions/document-open", BLUE),
    "Export.PNG": ("actions/document-save-as", BLUE),
    "FormSender.png": ("mimetypes/x-office-address-book", BLUE),
    "FormSMSOutGateways.png": ("actions/mail-send", BLUE),
    "FormSMSInGateways.png": ("status/mail-unread", BLUE),
    "PlcBus.png": ("devices/network-wired", BLUE),
    "TransMode.png": ("status/network-transmit-receive", BLUE),
    "FormSwitch.png": ("devices/input-dialpad", BLUE),
    "IncomingCall.png": ("status/call-incoming", BLUE),
}

# Group header pictures, 48 x 48, copied unchanged (below ICONS/48x48).
GROUP_PICTURES = {
    "Format.png": "legacy/preferences-desktop-font.png",
    "Info.png": "legacy/dialog-information.png",
    "FormGroupAddressBook.png": "mimetypes/x-office-address-book.png",
    "FormGroupSMSOutGateways.png": "legacy/mail-forward.png",
    "FormGroupSMSInGateways.png": "legacy/mail-reply-sender.png",
    "FormGroupConnection.png": "legacy/network-idle.png",
    "FormGroupConnectionLocal.png": "legacy/network-wired.png",
    "FormGroupConnectionRemote.png": "legacy/modem.png",
    "FormGroupConnectionIP.png": "places/network-workgroup.png",
    "FormGroupConnectionTransmodeRemote.png": "legacy/network-transmit-receive.png",
    "FormGroupConnectionTransmodeLocal.png": "legacy/network-transmit.png",
    "FormGroupIncomingCall.png": "legacy/call-start.png",
    "confirm.png": "legacy/emblem-default.png",
    "PlcBusGroup.png": "legacy/network-wired.png",
}

# The pictures of the connection kinds: adwaita icons (below ICONS/48x48)
# from this computer on the left to the device, and how each pair is linked:
# "cable", "line" (a dialled line) or "net".
COMPUTER = "legacy/preferences-desktop-display.png"
MODEM = "places/network-server.png"
DEVICE = "legacy/modem.png"
NETWORK = "legacy/applications-internet.png"
PLC = "legacy/applications-engineering.png"
CONNECTION_PICTURES = {
    "ConnectionLocal.png": [COMPUTER, "cable", DEVICE],
    "ConnectionRemote.png": [COMPUTER, "cable", MODEM, "line", DEVICE],
    "ConnectionIp.png": [COMPUTER, "net", NETWORK, "net", DEVICE],
    "ConnectionTransmodeRemote.png": [COMPUTER, "cable", MODEM, "line", DEVICE, "cable", PLC],
    "ConnectionTransmodeLocal.png": [COMPUTER, "cable", DEVICE, "cable", PLC],
}


def read_png(path):
    """Rows of (r, g, b, a) floats 0..1 of an 8-bit RGBA or RGB PNG without
    interlace (what the icon theme ships)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    pos = 8
    idat = b""
    width = height = colour_type = 0
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if tag == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour_type not in (2, 6) or interlace:
                raise ValueError(path + ": only 8-bit RGB(A) without interlace is read")
        elif tag == b"IDAT":
            idat += body
        elif tag == b"IEND":
            break
    channels = 4 if colour_type == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    p = 0
    for _ in range(height):
        kind = raw[p]
        line = bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - corner
                da, db, dc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                predictor = left if da <= db and da <= dc else (up if db <= dc else corner)
                line[i] = (line[i] + predictor) & 0xFF
        previous = line
        row = []
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            alpha = px[3] / 255 if channels == 4 else 1.0
            row.append((px[0] / 255, px[1] / 255, px[2] / 255, alpha))
        rows.append(row)
    return rows


def downscale(rows, size):
    """The picture reduced to size x size: each target pixel the mean of the
    source pixels it covers, by the share each covers (colours weighted by
    their alpha)."""
    h, w = len(rows), len(rows[0])

    def spans(count, limit):
        # for each target pixel: (source index, covered share) of its pixels
        step = limit / count
        out = []
        for t in range(count):
            a, b = t * step, (t + 1) * step
            out.append([(i, min(b, i + 1) - max(a, i)) for i in range(int(a), min(limit, math.ceil(b)))])
        return out
    xs, ys = spans(size, w), spans(size, h)
    area = (w / size) * (h / size)
    result = []
    for ty in range(size):
        row = []
        for tx in range(size):
            r = g = b = alpha = 0.0
            for iy, wy in ys[ty]:
                source = rows[iy]
                for ix, wx in xs[tx]:
                    pr, pg, pb, pa = source[ix]
                    weight = wx * wy * pa
                    r += pr * weight
                    g += pg * weight
                    b += pb * weight
                    alpha += weight
            row.append((r / alpha, g / alpha, b / alpha, alpha / area) if alpha > 0 else (0, 0, 0, 0))
        result.append(row)
    return result


def group_picture_twice(name, icon):
    """A group header picture's copy at twice the size, reduced from the
    theme's 512 x 512 drawing of the same icon; none when the theme has
    the icon in no size above 48 x 48."""
    source = os.path.join(ICONS, "512x512", icon)
    if not os.path.exists(source):
        return
    write_png(os.path.join(GROUPS, twice_name(name)), 96, 96, to_bytes(downscale(read_png(source), 96)))


def to_bytes(rows):
    return [[tuple(int(round(max(0, min(1, c)) * 255)) for c in px) for px in row] for row in rows]


def task_picture(name, icon, colour, scale=1):
    """The icon in its colour and, on its right, the gap to the task's text
    (the task pane writes the text right after the picture); at a scale of 2
    its copy for screens of twice the pixels, from the theme's icon drawn at
    twice the size (below 32x32)."""
    size = 16 * scale
    source = os.path.join(ICONS, "%dx%d" % (size, size), icon + "-symbolic.symbolic.png")
    tint = hexcolour(colour)
    gap = [(0, 0, 0, 0)] * (TASK_GAP * scale)
    rows = [[tint + (px[3],) for px in row] + gap for row in read_png(source)]
    out = name if scale == 1 else twice_name(name)
    write_png(os.path.join(TASKS, out), (16 + TASK_GAP) * scale, size, to_bytes(rows))


def over(dst, src):
    """src drawn over dst, both (r, g, b, a) with straight alpha."""
    a = src[3] + dst[3] * (1 - src[3])
    if a <= 0:
        return (0, 0, 0, 0)
    return tuple((src[i] * src[3] + dst[i] * dst[3] * (1 - src[3])) / a for i in range(3)) + (a,)


def link_shade(kind, x0, x1, cy):
    """A link between two icons from x0 to x1 at height cy."""
    grey = hexcolour("555d66")
    def shade(x, y):
        if x < x0 or x > x1:
            return None
        if kind == "cable":
            if abs(y - cy) < 1.3:
                return grey + (1,)
            return None
        if kind == "line":
            # a dialled line: a zigzag with a flash in the middle
            period = 8
            t = ((x - x0) % period) / period
            wave = cy + (t * 4 - 1 if t < 0.5 else 3 - t * 4) * 4
            if abs(y - wave) < 1.2:
                return hexcolour("c77c02") + (1,)
            return None
        # net: a dashed line
        if abs(y - cy) < 1.1 and int((x - x0) / 4) % 2 == 0:
            return hexcolour("2a6ebb") + (1,)
        return None
    return shade


def connection_picture(name, chain):
    icon = 48
    gap = 34
    icons = [part for part in chain if part.endswith(".png")]
    width = len(icons) * icon + (len(icons) - 1) * gap
    height = icon
    canvas = [[(0, 0, 0, 0)] * width for _ in range(height)]
    x = 0
    links = []
    for part in chain:
        if part.endswith(".png"):
            pixels = read_png(os.path.join(ICONS, "48x48", part))
            for py in range(icon):
                for px in range(icon):
                    canvas[py][x + px] = over(canvas[py][x + px], pixels[py][px])
            x += icon
        else:
            links.append(link_shade(part, x + 2, x + gap - 2, height / 2))
            x += gap
    drawn = render(width, height, lambda sx, sy: next((c for c in (l(sx, sy) for l in links) if c), (0, 0, 0, 0)))
    for py in range(height):
        for px in range(width):
            r, g, b, a = drawn[py][px]
            if a:
                canvas[py][px] = over(canvas[py][px], (r / 255, g / 255, b / 255, a / 255))
    write_png(os.path.join(SHAPES, name), width, height, to_bytes(canvas))


def field_good():
    """The validation picture of a good value, beside the pictures of an
    empty, a wrong and an unmatched value (scripts/make_pictures.py): a green
    disc with a white tick."""
    green = (hexcolour("7bd66f"), hexcolour("238a1c"), hexcolour("1b5e20"))
    state_disc(os.path.join(TASKS, "FieldGood.PNG"), *green, tick)


def empty():
    """A shape item that shows nothing: one transparent pixel."""
    write_png(os.path.join(SHAPES, "Empty.png"), 1, 1, [[(0, 0, 0, 0)]])


# The program's mark: a rounded square, shaded from LIGHT at its top to NAVY
# at its bottom, with a dot and the arcs of a signal in white. Drawn in the
# units of the start page's logo (a square of 80 around its centre); a small
# icon gets fewer, broader arcs and a larger dot so that it stays clear.
NAVY = "003366"
LIGHT = "2a6ebb"
MARK_HALF, MARK_RADIUS = 40, 14
MARK_SIGNAL = {"rings": (18, 30, 42), "width": 3.2, "dot": 6}
MARK_SIGNAL_SMALL = {"rings": (22, 40), "width": 5.5, "dot": 9}


def signal_mark(x, y, mx, my, signal=MARK_SIGNAL):
    """The mark around (mx, my) at (x, y); None outside it."""
    half, radius = MARK_HALF, MARK_RADIUS
    qx = abs(x - mx) - (half - radius)
    qy = abs(y - my) - (half - radius)
    d = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    if d > 0:
        return None
    colour = mix(hexcolour(LIGHT), hexcolour(NAVY), (y - my + half) / (2 * half))
    ox, oy = mx - 18, my + 18  # where the signal starts
    r = math.hypot(x - ox, y - oy)
    angle = math.atan2(oy - y, x - ox)
    if r < signal["dot"]:
        return (1, 1, 1, 1)
    if 0.05 < angle < math.pi / 2 - 0.05:
        for ring in signal["rings"]:
            if abs(r - ring) < signal["width"]:
                return (1, 1, 1, 1)
    return colour + (1,)


def start_logo(scale=1):
    """The start page's logo: the mark and the program's name; at a scale of
    2 its copy for screens of twice the pixels."""
    width, height = 280, 96
    navy = hexcolour(NAVY)

    # the name in strokes of width 8: N a l o
    stroke = 4.2
    top, base = 22, 74
    segments = [
        (104, base, 104, top), (104, top, 136, base), (136, base, 136, top),  # N
        (190, 48, 190, base),  # a, its stem
        (212, top - 4, 212, base),  # l
    ]
    rings = [(173, 61, 15), (246, 61, 15)]  # a's bowl, o

    def name(x, y):
        for s in segments:
            if segment_distance(x, y, *s) < stroke:
                return navy + (1,)
        for cx, cy, r in rings:
            if abs(math.hypot(x - cx, y - cy) - r) < stroke:
                return navy + (1,)
        return None

    def shade(x, y):
        return signal_mark(x, y, 48, 48) or name(x, y) or (0, 0, 0, 0)

    out = "StartLogo.png" if scale == 1 else "StartLogo@2x.png"
    write_png(os.path.join(SHAPES, out), width * scale, height * scale,
              render(width * scale, height * scale, lambda x, y: shade(x / scale, y / scale)))


# The program's icon: the mark alone, in the sizes a desktop asks for, as
# the hicolor theme lays them out (the window's icon and the menu entry's);
# a margin of a sixteenth of the size on every side.
PROGRAM_ICON = os.path.join(ROOT, "resources", "icon", "hicolor")
PROGRAM_ICON_SIZES = (16, 32, 48, 64, 128, 256)


def program_icon(size):
    margin = size / 16
    unit = (size - 2 * margin) / (2 * MARK_HALF)
    signal = MARK_SIGNAL_SMALL if size < 32 else MARK_SIGNAL
    folder = os.path.join(PROGRAM_ICON, "%dx%d" % (size, size), "apps")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "nalo.png"), size, size,
              render(size, size, lambda x, y: signal_mark((x - margin) / unit, (y - margin) / unit, MARK_HALF,
                                                          MARK_HALF, signal) or (0, 0, 0, 0), 8))


# The wiring pictures of the PLC bus form, one per PLC system that has one
# (the bus's ExtraBusItems in NALOPLC.xml name the item): the modem's serial
# port on the left, the PLC's port on the right, and the lines between them
# that the bus form's settings use. Data lines and ground are always wired;
# the handshake lines are those the bus's BusHandshake variant can switch:
# a dashed line is wired only with the handshake values written beside it
# (the values a project stores), a line ending in a cross is switched off by
# the program ("NoDTR"). Drawn in the size the form gives the item; the
# "@2x" copy for screens at a scale factor of 2.
WIRING_SIZE = (400, 160)
DATA = BLUE
GROUND = "555d66"
HANDSHAKE = "c77c02"
# (modem signal, PLC signal, kind, tag): kind "data" (modem sends), "back"
# (PLC sends), "ground", "switched" and "switched back" (dashed, wired with
# the tag's values; the modem or the PLC sends) or "off" (the modem's line,
# switched off with the tag's value).
LINES_DATA = [("TxD", "RxD", "data", ""), ("RxD", "TxD", "back", ""), ("GND", "GND", "ground", "")]
WIRING_PICTURES = {
    # BusHandshake|All: none, HALF (the modem switches the direction with
    # RTS), FULL (RTS and CTS)
    "PlcSchemaMitsubishiFX.png": LINES_DATA + [("RTS", "CTS", "switched", "HALF, FULL"),
                                               ("CTS", "RTS", "switched back", "FULL")],
    # BusHandshake|OnlyNoDTR: DTR always off
    "PlcSchemaMitsubishiAlphaXL.png": LINES_DATA + [("DTR", "", "off", "NoDTR")],
    "PlcSchemaMoellerEasy800MFD.png": LINES_DATA + [("DTR", "", "off", "NoDTR")],
    # BusHandshake|NoDTR: none keeps DTR (the PLC sees it on DSR), NoDTR
    # switches it off
    "PlcSchemaMoellerEasy400600.png": LINES_DATA + [("DTR", "DSR", "switched", "none")],
    # no handshake setting: data lines and ground only
    "PlcSchemaMoellerPS4.png": LINES_DATA,
}

# A stroke font for the labels: each glyph lines in a box 0..w wide and
# 0..1 high (y down), polylines of points; the program's labels are sans
# serif, so are these strokes.
def _arc(cx, cy, rx, ry, a0, a1, n=10):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


GLYPHS = {
    "A": (0.62, [[(0, 1), (0.31, 0), (0.62, 1)], [(0.12, 0.62), (0.5, 0.62)]]),
    "C": (0.6, [_arc(0.32, 0.5, 0.3, 0.5, 45, 315, 14)]),
    "D": (0.6, [[(0, 0), (0, 1)], [(0, 0), (0.25, 0)] + _arc(0.25, 0.5, 0.33, 0.5, -90, 90, 12) + [(0, 1)]]),
    "E": (0.52, [[(0.5, 0), (0, 0), (0, 1), (0.5, 1)], [(0, 0.5), (0.42, 0.5)]]),
    "F": (0.5, [[(0.5, 0), (0, 0), (0, 1)], [(0, 0.5), (0.42, 0.5)]]),
    "G": (0.62, [[(0.36, 0.58), (0.62, 0.58), (0.62, 0.78)] + _arc(0.32, 0.5, 0.3, 0.5, 34, 325, 14)]),
    "H": (0.58, [[(0, 0), (0, 1)], [(0.58, 0), (0.58, 1)], [(0, 0.5), (0.58, 0.5)]]),
    "L": (0.48, [[(0, 0), (0, 1), (0.48, 1)]]),
    "N": (0.6, [[(0, 1), (0, 0), (0.6, 1), (0.6, 0)]]),
    "O": (0.66, [_arc(0.33, 0.5, 0.33, 0.5, 0, 360, 20)]),
    "R": (0.58, [[(0, 1), (0, 0), (0.3, 0)] + _arc(0.3, 0.26, 0.26, 0.26, -90, 90, 8) + [(0, 0.52)],
                 [(0.26, 0.52), (0.58, 1)]]),
    "S": (0.56, [_arc(0.28, 0.25, 0.26, 0.25, 330, 90, 10) + _arc(0.28, 0.75, 0.28, 0.25, 270, 510, 12)[1:]]),
    "T": (0.58, [[(0, 0), (0.58, 0)], [(0.29, 0), (0.29, 1)]]),
    "U": (0.58, [[(0, 0), (0, 0.7)] + _arc(0.29, 0.7, 0.29, 0.3, 180, 0, 10) + [(0.58, 0)]]),
    "e": (0.5, [[(0.02, 0.68), (0.48, 0.68)] + _arc(0.25, 0.68, 0.23, 0.32, 0, -300, 14)]),
    "n": (0.48, [[(0, 0.36), (0, 1)], _arc(0.24, 0.6, 0.24, 0.24, 200, 360, 8) + [(0.48, 1)]]),
    "o": (0.52, [_arc(0.26, 0.68, 0.24, 0.32, 0, 360, 18)]),
    "x": (0.46, [[(0, 0.36), (0.46, 1)], [(0.46, 0.36), (0, 1)]]),
    ",": (0.18, [[(0.1, 0.88), (0.02, 1.12)]]),
    " ": (0.3, []),
}


def text_strokes(text, x, y, size, align="left"):
    """Polylines of the text, its top left (or top right) at x, y, capitals
    size high."""
    gap = 0.16
    width = sum(GLYPHS[c][0] + gap for c in text) - gap
    if align == "right":
        x -= width * size
    elif align == "centre":
        x -= width * size / 2
    lines = []
    for c in text:
        w, glyph = GLYPHS[c]
        for line in glyph:
            lines.append([(x + px * size, y + py * size) for px, py in line])
        x += (w + gap) * size
    return lines


class Canvas:
    """Straight-alpha RGBA floats; shapes are drawn with 4 x 4 samples per
    pixel, each only over its own bounding box."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]

    def shape(self, box, inside, colour):
        x0, y0, x1, y1 = box
        for py in range(max(0, int(y0) - 1), min(self.height, int(y1) + 2)):
            for px in range(max(0, int(x0) - 1), min(self.width, int(x1) + 2)):
                hits = sum(inside(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4) for sy in range(4) for sx in range(4))
                if hits:
                    self.pixels[py][px] = over(self.pixels[py][px], colour + (hits / 16,))

    def line(self, points, width, colour, dash=None):
        half = width / 2
        run = 0.0
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            length = math.hypot(bx - ax, by - ay)
            if length < 1e-6:
                continue
            box = (min(ax, bx) - half, min(ay, by) - half, max(ax, bx) + half, max(ay, by) + half)

            def inside(x, y, ax=ax, ay=ay, bx=bx, by=by, length=length, start=run):
                if segment_distance(x, y, ax, ay, bx, by) > half:
                    return False
                if dash is None or length == 0:
                    return True
                t = ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / length
                return (start + t) % (2 * dash) < dash
            self.shape(box, inside, colour)
            run += length

    def rounded_box(self, x0, y0, x1, y1, radius, fill, border, width):
        def distance(x, y):
            qx = abs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius)
            qy = abs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius)
            return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
        box = (x0 - width, y0 - width, x1 + width, y1 + width)
        self.shape(box, lambda x, y: distance(x, y) <= 0, fill)
        self.shape(box, lambda x, y: abs(distance(x, y)) <= width / 2, border)

    def disc(self, cx, cy, r, colour):
        self.shape((cx - r, cy - r, cx + r, cy + r), lambda x, y: math.hypot(x - cx, y - cy) <= r, colour)

    def image(self, rows, x, y, scale):
        """A picture of read_png, scaled by a whole factor (bilinear)."""
        h, w = len(rows), len(rows[0])
        for py in range(int(h * scale)):
            for px in range(int(w * scale)):
                fx = min(max((px + 0.5) / scale - 0.5, 0), w - 1)
                fy = min(max((py + 0.5) / scale - 0.5, 0), h - 1)
                ix, iy = int(fx), int(fy)
                tx, ty = fx - ix, fy - iy
                jx, jy = min(ix + 1, w - 1), min(iy + 1, h - 1)
                acc = [0.0] * 4
                for (qx, qy, wt) in ((ix, iy, (1 - tx) * (1 - ty)), (jx, iy, tx * (1 - ty)),
                                     (ix, jy, (1 - tx) * ty), (jx, jy, tx * ty)):
                    r, g, b, a = rows[qy][qx]
                    acc[0] += r * a * wt
                    acc[1] += g * a * wt
                    acc[2] += b * a * wt
                    acc[3] += a * wt
                if acc[3] > 0:
                    colour = (acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], acc[3])
                    self.pixels[y + py][x + px] = over(self.pixels[y + py][x + px], colour)


def arrow_head(canvas, x, y, pointing_right, size, colour):
    d = 1 if pointing_right else -1

    def inside(px, py):
        t = (x - px) * d
        return 0 <= t <= size and abs(py - y) <= t * 0.5
    canvas.shape((x - size, y - size / 2, x + size, y + size / 2), inside, colour)


def wiring_picture(name, lines, scale):
    """One wiring picture at a scale factor of 1 or 2."""
    s = scale
    width, height = WIRING_SIZE
    c = Canvas(width * s, height * s)
    icons = {side: read_png(os.path.join(ICONS, "48x48", icon)) for side, icon in (("modem", DEVICE), ("plc", PLC))}
    c.image(icons["modem"], 6 * s, 4 * s, s)
    c.image(icons["plc"], (width - 54) * s, 4 * s, s)
    rows = len(lines)
    pitch = 18
    top = 56
    box_h = rows * pitch + 8
    left = (14, 92)   # the modem's port
    right = (width - 92, width - 14)  # the PLC's port
    paper = hexcolour("f4f6f8")
    rim = hexcolour("8a939c")
    ink = hexcolour("2e3436")
    for x0, x1 in (left, right):
        c.rounded_box(x0 * s, top * s, x1 * s, (top + box_h) * s, 4 * s, paper, rim, 1.2 * s)
    for i, (ours, theirs, kind, tag) in enumerate(lines):
        y = top + 4 + pitch * i + pitch / 2
        colour = hexcolour({"data": DATA, "back": DATA, "ground": GROUND}.get(kind, HANDSHAKE))
        for stroke in text_strokes(ours, (left[0] + 8) * s, (y - 4.5) * s, 9 * s):
            c.line(stroke, 1.5 * s, ink)
        if theirs:
            for stroke in text_strokes(theirs, (right[1] - 8) * s, (y - 4.5) * s, 9 * s, "right"):
                c.line(stroke, 1.5 * s, ink)
        a, b = left[1], right[0]
        c.disc(a * s, y * s, 3 * s, ink)
        if kind == "off":
            # the modem's line, switched off: a stub and a cross
            end = a + 36
            c.line([(a * s, y * s), (end * s, y * s)], 2 * s, colour)
            for dx, dy in ((-4, -4), (-4, 4)):
                c.line([((end + dx) * s, (y + dy) * s), ((end - dx) * s, (y - dy) * s)], 2.2 * s, hexcolour(RED))
            for stroke in text_strokes(tag, (end + 10) * s, (y - 4.5) * s, 9 * s):
                c.line(stroke, 1.4 * s, colour)
            continue
        c.disc(b * s, y * s, 3 * s, ink)
        dashed = kind.startswith("switched")
        c.line([((a + 3) * s, y * s), ((b - 3) * s, y * s)], 2 * s, colour, 5 * s if dashed else None)
        if kind in ("data", "switched"):
            arrow_head(c, (b - 4) * s, y * s, True, 7 * s, colour)
        elif kind in ("back", "switched back"):
            arrow_head(c, (a + 4) * s, y * s, False, 7 * s, colour)
        if tag:
            for stroke in text_strokes(tag, (a + b) / 2 * s, (y - 13) * s, 7 * s, "centre"):
                c.line(stroke, 1.2 * s, colour)
    base, extension = os.path.splitext(name)
    out = name if scale == 1 else base + "@2x" + extension
    write_png(os.path.join(SHAPES, out), width * s, height * s, to_bytes(c.pixels))


def main():
    for folder in (TASKS, GROUPS, SHAPES):
        os.makedirs(folder, exist_ok=True)
    for name, (icon, colour) in TASK_PICTURES.items():
        for scale in (1, 2):
            task_picture(name, icon, colour, scale)
    for name, icon in GROUP_PICTURES.items():
        shutil.copyfile(os.path.join(ICONS, "48x48", icon), os.path.join(GROUPS, name))
        group_picture_twice(name, icon)
    for name, chain in CONNECTION_PICTURES.items():
        connection_picture(name, chain)
    field_good()
    empty()
    start_logo()
    start_logo(2)
    for size in PROGRAM_ICON_SIZES:
        program_icon(size)
    for name, lines in WIRING_PICTURES.items():
        for scale in (1, 2):
            wiring_picture(name, lines, scale)


if __name__ == "__main__":
    main()
