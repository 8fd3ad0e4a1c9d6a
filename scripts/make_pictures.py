#!/usr/bin/env python3
"""Makes the pictures of the painted windows in resources/builtin/shell and
the state pictures of fields, list rows and task pane groups in
resources/builtin.

Module pictures are copied from Debian's adwaita-icon-theme (48x48, GNOME
Project, CC-BY-SA-3.0 or LGPL-3). Everything else is drawn here, with the
Python standard library alone (anti-aliased by 4x4 supersampling), each in
its size and again at twice its size ("<name>@2x.png", the picture a screen
of twice the pixels shows), drawn anew from the same shapes.
Run: python3 scripts/make_pictures.py  (needs adwaita-icon-theme installed).
"""
import math
import os
import shutil
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILTIN = os.path.join(ROOT, "resources", "builtin")
OUT = os.path.join(BUILTIN, "shell")
THEME = "/usr/share/icons/Adwaita/48x48/legacy"

MODULE_PICTURES = {
    "Project.png": "document-open.png",
    "FormGroupModem.png": "modem.png",
    "PLC.png": "applications-engineering.png",
    "Variable.png": "accessories-calculator.png",
    "contact.png": "contact-new.png",
    "message.png": "mail-unread.png",
    "ModuleIcon.Alarm.png": "dialog-warning.png",
    "Switch.png": "input-dialpad.png",
    "EventModule.png": "appointment-soon.png",
    "Options.png": "preferences-system.png",
    "Connections.png": "preferences-system-network.png",
    "Monitor.png": "utilities-terminal.png",
}


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(width, height, shade, samples=4):
    """shade(x, y) -> (r, g, b, a) floats 0..1 at a sub-pixel position."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = shade(px + (sx + 0.5) / samples, py + (sy + 0.5) / samples)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha > 0:
                colour = [acc[i] / acc[3] for i in range(3)]
            else:
                colour = [0, 0, 0]
            row.append(tuple(int(round(max(0, min(1, c)) * 255)) for c in colour + [alpha]))
        rows.append(row)
    return rows


def twice_name(path):
    """The file of a picture's copy at twice its size: "@2x" before the
    extension."""
    base, extension = os.path.splitext(path)
    return base + "@2x" + extension


def draw(path, width, height, shade, samples=4):
    """Writes the picture of shade(x, y) (x, y in the picture's own pixels)
    in its size and its copy at twice the size, drawn at that size."""
    write_png(path, width, height, render(width, height, shade, samples))
    write_png(twice_name(path), 2 * width, 2 * height,
              render(2 * width, 2 * height, lambda x, y: shade(x / 2, y / 2), samples))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def hexcolour(text):
    return tuple(int(text[i:i + 2], 16) / 255 for i in (0, 2, 4))


def led(name, rim, light, dark):
    size = 16
    c = size / 2
    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > 7.5:
            return (0, 0, 0, 0)
        if d > 6.3:
            return rim + (1,)
        # lit from the top left
        t = min(1, math.hypot(x - c + 2, y - c + 2) / 7)
        base = mix(light, dark, t)
        glint = max(0, 1 - math.hypot(x - c + 2.2, y - c + 2.4) / 2.2)
        return mix(base, (1, 1, 1), glint * 0.8) + (1,)
    draw(os.path.join(OUT, name), size, size, shade)


def red_badge():
    size = 16
    c = size / 2
    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > 7.8:
            return (0, 0, 0, 0)
        if d > 6.6:
            return (1, 1, 1, 1)
        t = (y - 1) / 14
        return mix(hexcolour("e8412c"), hexcolour("a4140a"), t) + (1,)
    draw(os.path.join(OUT, "RedButton.png"), size, size, shade)


def wave_background():
    w, h = 120, 88
    top, bottom = hexcolour("f4f7fb"), hexcolour("d5deea")
    def shade(x, y):
        base = mix(top, bottom, y / h)
        crest = 58 + 7 * math.sin(x / w * 2 * math.pi)
        if y > crest:
            base = mix(base, hexcolour("c3cfdf"), min(1, (y - crest) / 30) * 0.6)
        line = abs(y - crest)
        if line < 1.0:
            base = mix(base, (1, 1, 1), 0.7 * (1 - line))
        return base + (1,)
    draw(os.path.join(OUT, "Welle.png"), w, h, shade, 2)


def scroll_button(name, pointing_left, hover):
    w, h = 22, 88
    body = hexcolour("3d6b9e") if hover else hexcolour("6e8bad")
    def shade(x, y):
        # a rounded strip with a chevron in the middle
        inset = 2
        if not (inset <= x <= w - inset and 8 <= y <= h - 8):
            return (0, 0, 0, 0)
        cx, cy = w / 2, h / 2 - 8
        dx = (cx - x) if pointing_left else (x - cx)
        arm = abs(dx - 3 + abs(y - cy) * 0.9)  # the tip points away from the centre
        if abs(y - cy) < 7 and arm < 1.6:
            return (1, 1, 1, 1)
        return body + (0.85 if hover else 0.6,)
    draw(os.path.join(OUT, name), w, h, shade)


def log_toggle(name, plus):
    size = 10
    def shade(x, y):
        if x < 0.5 or y < 0.5 or x > 9.5 or y > 9.5:
            return (0, 0, 0, 0)
        if x < 1.5 or y < 1.5 or x > 8.5 or y > 8.5:
            return hexcolour("6b7c93") + (1,)
        if 4.5 <= y <= 5.5 and 2.5 <= x <= 7.5:
            return hexcolour("1d3557") + (1,)
        if plus and 4.5 <= x <= 5.5 and 2.5 <= y <= 7.5:
            return hexcolour("1d3557") + (1,)
        return (1, 1, 1, 1)
    draw(os.path.join(OUT, name), size, size, shade)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def tick(x, y):
    return min(segment_distance(x, y, 4.6, 8.3, 7.0, 10.8), segment_distance(x, y, 7.0, 10.8, 11.6, 5.4)) < 1.25


def cross(x, y):
    return min(segment_distance(x, y, 5.2, 5.2, 10.8, 10.8), segment_distance(x, y, 10.8, 5.2, 5.2, 10.8)) < 1.3


def exclamation(x, y):
    return segment_distance(x, y, 8, 4.2, 8, 8.6) < 1.3 or math.hypot(x - 8, y - 11.6) < 1.35


def question(x, y):
    # a hook: three quarters of a circle, then down to the stem; and a dot
    d = math.hypot(x - 8, y - 6.2)
    angle = math.degrees(math.atan2(6.2 - y, x - 8))
    hook = abs(d - 2.5) < 1.15 and not (-135 < angle < -30)
    stem = segment_distance(x, y, 9.4, 8.2, 8, 9.4) < 1.15 or segment_distance(x, y, 8, 9.4, 8, 9.9) < 1.15
    return hook or stem or math.hypot(x - 8, y - 12.4) < 1.3


def state_disc(path, light, dark, rim, glyph):
    """A lit disc with a white sign: the pictures of a field's or a row's
    state."""
    size = 16
    c = size / 2
    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > 7.6:
            return (0, 0, 0, 0)
        if d > 6.6:
            return rim + (1,)
        base = mix(light, dark, min(1, math.hypot(x - c + 2, y - c + 2) / 8))
        glint = max(0, 1 - math.hypot(x - c + 1.5, y - c + 3.2) / 3.2) * 0.45
        colour = (1, 1, 1) if glyph(x, y) else mix(base, (1, 1, 1), glint)
        return colour + (1,)
    draw(path, size, size, shade)


def warning_triangle(path):
    """The picture of an obligatory field left empty."""
    size = 16
    corners = ((8, 1.4), (15.0, 14.4), (1.0, 14.4))
    def inside(x, y, grow):
        # the three edges of the triangle, each moved outwards by grow
        for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]):
            nx, ny = by - ay, ax - bx
            n = math.hypot(nx, ny)
            if ((x - ax) * nx + (y - ay) * ny) / n > grow:
                return False
        return True
    def shade(x, y):
        if not inside(x, y, 0.9):
            return (0, 0, 0, 0)
        if not inside(x, y, -0.6):
            return hexcolour("a87400") + (1,)
        if segment_distance(x, y, 8, 5.6, 8, 9.6) < 1.15 or math.hypot(x - 8, y - 12.0) < 1.2:
            return hexcolour("3a2a00") + (1,)
        return mix(hexcolour("ffe88a"), hexcolour("f0b000"), (y - 2) / 12) + (1,)
    draw(path, size, size, shade)


def task_control(name, up):
    """The collapse (up) and expand (down) buttons of a task pane group."""
    size = 16
    c = size / 2
    blue = hexcolour("2c55a0")
    def chevron(x, y, tip):
        # a chevron whose tip lies at (8, tip), pointing up or down
        arm = 3.4 if up else -3.4
        return min(segment_distance(x, y, 8 - 3.6, tip + arm, 8, tip), segment_distance(x, y, 8, tip, 8 + 3.6, tip + arm)) < 0.95
    tips = (4.4, 8.4) if up else (7.6, 11.6)
    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > 7.7:
            return (0, 0, 0, 0)
        if d > 6.9:
            return hexcolour("9fb6d8") + (1,)
        if any(chevron(x, y, tip) for tip in tips):
            return blue + (1,)
        return mix((1, 1, 1), hexcolour("d4e0f2"), (y - 1) / 14) + (1,)
    draw(os.path.join(BUILTIN, name), size, size, shade)


def main():
    os.makedirs(OUT, exist_ok=True)
    for target, source in MODULE_PICTURES.items():
        shutil.copyfile(os.path.join(THEME, source), os.path.join(OUT, target))
    grey = hexcolour("5a5a5a")
    led("LedDisconnected.png", grey, hexcolour("ff6b5a"), hexcolour("b3160b"))
    led("LedOff.png", grey, hexcolour("9a9a9a"), hexcolour("4d4d4d"))
    led("LedConnected.png", grey, hexcolour("7ee36b"), hexcolour("1f8a13"))
    led("LedConnectedRemote.png", grey, hexcolour("79b8ff"), hexcolour("1257b0"))
    led("LedBusy.png", grey, hexcolour("ffe27a"), hexcolour("d08a00"))
    led("LedBusyRemote.png", grey, hexcolour("9ff0ff"), hexcolour("0e8fb0"))
    red_badge()
    wave_background()
    scroll_button("scroll_left.png", True, False)
    scroll_button("scroll_left_on.png", True, True)
    scroll_button("scroll_right.png", False, False)
    scroll_button("scroll_right_on.png", False, True)
    log_toggle("LogCollapsed.png", True)
    log_toggle("LogExpanded.png", False)
    task_control("TaskControlUp.png", True)
    task_control("TaskControlDown.png", False)
    # States of fields (form rows, the task pane's Validate line) and of list
    # rows; they lie in resources/builtin itself.
    red = (hexcolour("ff7a66"), hexcolour("c0170b"), hexcolour("8e0f06"))
    green = (hexcolour("7bd66f"), hexcolour("238a1c"), hexcolour("1b5e20"))
    orange = (hexcolour("ffc061"), hexcolour("e06c00"), hexcolour("a34a00"))
    state_disc(os.path.join(BUILTIN, "FieldBad.PNG"), *red, cross)
    state_disc(os.path.join(BUILTIN, "NoMatch.PNG"), *orange, question)
    warning_triangle(os.path.join(BUILTIN, "FieldEmpty.PNG"))
    state_disc(os.path.join(BUILTIN, "ListRowValid.png"), *green, tick)
    state_disc(os.path.join(BUILTIN, "ListRowInvalid.png"), *red, exclamation)
    write_png(os.path.join(BUILTIN, "Blank.png"), 1, 1, [[(0, 0, 0, 0)]])


if __name__ == "__main__":
    main()
