#!/usr/bin/env python3
"""Makes the pictures that resources/builtin/bundle.xml names for task panes,
form group headers and shape items.

Task pane pictures (16 x 16) are Debian adwaita-icon-theme's symbolic icons
in one colour each; group header pictures (48 x 48) are adwaita's full-colour
icons, copied unchanged; the pictures of the connection kinds put adwaita
icons side by side with drawn links. Everything else is drawn here. Icons:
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
from make_pictures import ROOT, hexcolour, mix, render, segment_distance, state_disc, tick, write_png  # noqa: E402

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


def to_bytes(rows):
    return [[tuple(int(round(max(0, min(1, c)) * 255)) for c in px) for px in row] for row in rows]


def task_picture(name, icon, colour):
    """The icon in its colour and, on its right, the gap to the task's text
    (the task pane writes the text right after the picture)."""
    source = os.path.join(ICONS, "16x16", icon + "-symbolic.symbolic.png")
    tint = hexcolour(colour)
    gap = [(0, 0, 0, 0)] * TASK_GAP
    rows = [[tint + (px[3],) for px in row] + gap for row in read_png(source)]
    write_png(os.path.join(TASKS, name), 16 + TASK_GAP, 16, to_bytes(rows))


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


def start_logo():
    """The start page's logo: a signal mark and the program's name."""
    width, height = 280, 96
    navy = hexcolour("003366")
    light = hexcolour("2a6ebb")
    # mark: a rounded square with a dot and three arcs of a signal
    mx, my, half, radius = 48, 48, 40, 14

    def mark(x, y):
        qx = abs(x - mx) - (half - radius)
        qy = abs(y - my) - (half - radius)
        d = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
        if d > 0:
            return None
        colour = mix(light, navy, (y - my + half) / (2 * half))
        ox, oy = mx - 18, my + 18  # where the signal starts
        r = math.hypot(x - ox, y - oy)
        angle = math.atan2(oy - y, x - ox)
        if r < 6:
            return (1, 1, 1, 1)
        if 0.05 < angle < math.pi / 2 - 0.05:
            for ring in (18, 30, 42):
                if abs(r - ring) < 3.2:
                    return (1, 1, 1, 1)
        return colour + (1,)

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
        return mark(x, y) or name(x, y) or (0, 0, 0, 0)

    write_png(os.path.join(SHAPES, "StartLogo.png"), width, height, render(width, height, shade))


def main():
    for folder in (TASKS, GROUPS, SHAPES):
        os.makedirs(folder, exist_ok=True)
    for name, (icon, colour) in TASK_PICTURES.items():
        task_picture(name, icon, colour)
    for name, icon in GROUP_PICTURES.items():
        shutil.copyfile(os.path.join(ICONS, "48x48", icon), os.path.join(GROUPS, name))
    for name, chain in CONNECTION_PICTURES.items():
        connection_picture(name, chain)
    field_good()
    empty()
    start_logo()


if __name__ == "__main__":
    main()
