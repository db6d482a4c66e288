#!/usr/bin/env python3
"""Draws the core library's small bitmaps (tool bar, run indicator, tree
icons, logo, splash) as PNG files into resources/zrcore/.  Run it again after
changing a picture; the PNG files are what the build embeds."""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "zrcore")


def png(path, w, h, px, clear=None):
    """RGB, or RGBA when clear is a colour: its pixels become transparent
    (they keep the colour, so a mask made from it finds them as well)."""
    if clear is None:
        raw = b"".join(b"\0" + bytes(c for p in px[y * w:(y + 1) * w] for c in p) for y in range(h))
    else:
        raw = b"".join(b"\0" + bytes(c for p in px[y * w:(y + 1) * w]
                                      for c in (p + ((0,) if p == clear else (255,)))) for y in range(h))

    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    kind = 2 if clear is None else 6
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, kind, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


class Canvas:
    def __init__(self, w, h, bg, clear=False):
        self.w, self.h = w, h
        self.bg = bg
        self.clear = clear
        self.px = [bg] * (w * h)

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def fill(self, inside, c):
        for y in range(self.h):
            for x in range(self.w):
                if inside(x + 0.5, y + 0.5):
                    self.set(x, y, c)

    def save(self, name):
        png(os.path.join(OUT, name + ".png"), self.w, self.h, self.px, self.bg if self.clear else None)


GREY = (192, 192, 192)
RED = (255, 0, 0)
GREEN = (0, 255, 0)
WHITE = (255, 255, 255)
BLUE = (30, 80, 160)
DARK = (40, 40, 40)
STEEL = (90, 100, 120)


def gear(name, phase):
    c = Canvas(16, 16, GREY, True)

    def inside(x, y):
        dx, dy = x - 8, y - 8
        r = math.hypot(dx, dy)
        a = math.atan2(dy, dx) + phase
        tooth = 6.8 if math.cos(8 * a) > 0.2 else 5.2
        return 2.0 < r <= tooth

    c.fill(inside, STEEL if phase == 0 else BLUE)
    c.save(name)


def triangle(name, fill):
    c = Canvas(16, 16, GREY, True)
    c.fill(lambda x, y: y > 2 and y < 15 and abs(x - 8) < (y - 2) * 0.6, fill)
    if fill != GREY:
        c.rect(7, 6, 8, 10, DARK)
        c.rect(7, 12, 8, 13, DARK)
    else:
        c.fill(lambda x, y: y > 2 and y < 15 and abs(abs(x - 8) - (y - 2) * 0.6) < 0.6, (150, 150, 150))
    c.save(name)


def icons():
    t = Canvas(16, 16, RED, True)  # project tree: three linked boxes
    t.rect(1, 1, 6, 5, BLUE)
    t.rect(3, 6, 3, 12, DARK)
    t.rect(4, 8, 8, 8, DARK)
    t.rect(4, 12, 8, 12, DARK)
    t.rect(9, 6, 14, 10, (60, 140, 60))
    t.rect(9, 11, 14, 14, (60, 140, 60))
    t.save("tree")
    i = Canvas(16, 16, RED, True)
    i.disc(8, 8, 7, BLUE)
    i.rect(7, 7, 8, 12, WHITE)
    i.rect(7, 4, 8, 5, WHITE)
    i.save("info")
    e = Canvas(16, 16, RED, True)
    e.disc(8, 8, 7, (200, 30, 30))
    for k in range(-3, 4):
        for d in (0, 1):
            e.set(8 + k, 8 + k - d, WHITE)
            e.set(8 + k, 8 - k - d, WHITE)
    e.save("error")


def node_icons():
    f = Canvas(16, 16, RED, True)  # folder (type headers)
    f.rect(1, 3, 6, 4, (200, 160, 40))
    f.rect(1, 4, 14, 13, (230, 190, 60))
    f.save("folder")
    p = Canvas(16, 16, RED, True)  # project: a rib on a slab
    p.rect(1, 10, 14, 14, (170, 170, 190))
    p.rect(5, 5, 10, 9, (70, 90, 140))
    p.disc(7.5, 9, 3, (255, 140, 40))
    p.save("fmmproject")
    v = Canvas(16, 16, RED, True)  # variables: x =
    for k in range(-3, 4):
        v.set(4 + k, 8 + k, DARK)
        v.set(4 + k, 8 - k, DARK)
    v.rect(9, 6, 14, 6, DARK)
    v.rect(9, 10, 14, 10, DARK)
    v.save("variables")
    n = Canvas(16, 16, RED, True)  # notes: a sheet with lines
    n.rect(3, 1, 12, 14, WHITE)
    for y in (4, 7, 10):
        n.rect(5, y, 10, y, STEEL)
    n.save("notes")
    s = Canvas(16, 16, RED, True)  # script: a prompt
    s.rect(1, 2, 14, 13, DARK)
    for k in range(3):
        s.set(3 + k, 5 + k, (120, 220, 120))
        s.set(3 + k, 9 - k, (120, 220, 120))
    s.rect(8, 10, 12, 10, (120, 220, 120))
    s.save("script")
    for name, shape in (("IDB_WGswguide", "slab"), ("IDB_WGrwguide", "rib"), ("IDB_WGmwguide", "shape"),
                        ("IDB_WGfwguide", "fibre")):
        g = Canvas(16, 16, RED, True)
        if shape == "slab":
            g.rect(1, 6, 14, 9, (70, 90, 140))
            g.rect(1, 10, 14, 14, (170, 170, 190))
        elif shape == "rib":
            g.rect(1, 10, 14, 14, (170, 170, 190))
            g.rect(1, 8, 14, 9, (70, 90, 140))
            g.rect(5, 4, 10, 7, (70, 90, 140))
        elif shape == "shape":
            g.rect(1, 11, 14, 14, (170, 170, 190))
            g.fill(lambda x, y: 3 < y <= 10 and abs(x - 8) < (y - 2) * 0.8, (70, 90, 140))
        else:
            g.disc(8, 8, 7, (170, 170, 190))
            g.disc(8, 8, 3, (70, 90, 140))
        g.save(name)


def toolbar():
    o = Canvas(16, 16, RED, True)  # open: a folder
    o.rect(1, 4, 6, 5, (200, 160, 40))
    o.rect(1, 5, 14, 13, (230, 190, 60))
    o.rect(1, 13, 14, 13, DARK)
    o.save("prjopen")
    s = Canvas(16, 16, RED, True)  # save: a disc
    s.rect(2, 2, 13, 13, BLUE)
    s.rect(4, 2, 11, 6, WHITE)
    s.rect(5, 9, 10, 13, GREY)
    s.save("prjsave")
    c = Canvas(16, 16, GREEN, True)  # chart: bars
    c.rect(1, 14, 14, 14, DARK)
    c.rect(2, 9, 4, 13, BLUE)
    c.rect(6, 5, 8, 13, (200, 60, 60))
    c.rect(10, 2, 12, 13, (60, 140, 60))
    c.save("zvchartopen")
    p = Canvas(16, 16, GREEN, True)  # chart options: sliders
    for y, x in ((3, 10), (8, 4), (13, 8)):
        p.rect(1, y, 14, y, DARK)
        p.rect(x - 1, y - 2, x + 1, y + 2, BLUE)
    p.save("zvoptions")


def editing_tools():
    """Commit, revert, clipboard and undo tools of the text editor frame."""
    a = Canvas(16, 16, RED, True)  # apply: a tick
    for i in range(5):
        a.rect(2 + i, 8 + i, 3 + i, 9 + i, (40, 140, 40))
    for i in range(8):
        a.rect(6 + i, 11 - i, 7 + i, 12 - i, (40, 140, 40))
    a.save("apply")
    r = Canvas(16, 16, RED, True)  # revert: an arrow bending back
    r.rect(4, 4, 12, 5, BLUE)
    r.rect(11, 4, 12, 12, BLUE)
    r.rect(4, 11, 12, 12, BLUE)
    for i in range(4):
        r.rect(4 - i, 4 - i, 4 - i, 5 + i, BLUE)
    r.save("revert")
    c = Canvas(16, 16, RED, True)  # copy: two sheets
    c.rect(1, 1, 9, 11, DARK)
    c.rect(2, 2, 8, 10, WHITE)
    c.rect(6, 5, 14, 15, DARK)
    c.rect(7, 6, 13, 14, WHITE)
    c.save("copy")
    x = Canvas(16, 16, RED, True)  # cut: scissors
    for i in range(9):
        x.set(3 + i, 1 + i, DARK)
        x.set(12 - i, 1 + i, DARK)
    x.disc(4.5, 12.5, 2.5, BLUE)
    x.disc(11.5, 12.5, 2.5, BLUE)
    x.save("cut")
    p = Canvas(16, 16, RED, True)  # paste: a sheet on a clipboard
    p.rect(2, 2, 11, 14, (160, 110, 50))
    p.rect(5, 1, 8, 3, DARK)
    p.rect(7, 6, 14, 15, DARK)
    p.rect(8, 7, 13, 14, WHITE)
    p.save("paste")
    for name, flip in (("undo", False), ("redo", True)):
        u = Canvas(16, 16, RED, True)  # a curved arrow, left for undo
        for y in range(16):
            for x in range(16):
                xx = 15 - x if flip else x
                d = math.hypot(xx + 0.5 - 9, y + 0.5 - 10)
                if 3.5 <= d <= 5.5 and y < 11:
                    u.set(x, y, BLUE)
                if xx <= 6 and 8 <= y <= 13 and abs(xx - 3.5) <= (13 - y) * 0.7:
                    u.set(x, y, BLUE)
        u.save(name)
    d = Canvas(16, 16, RED, True)  # save to disk: a diskette with a label
    d.rect(2, 1, 13, 14, DARK)
    d.rect(3, 2, 12, 13, (60, 110, 190))
    d.rect(5, 2, 10, 6, WHITE)
    d.rect(8, 3, 9, 5, DARK)
    d.rect(4, 9, 11, 13, GREY)
    d.save("save")
    q = Canvas(16, 16, RED, True)  # close the page: a cross on a sheet
    q.rect(2, 1, 13, 14, DARK)
    q.rect(3, 2, 12, 13, WHITE)
    for i in range(7):
        q.rect(4 + i, 4 + i, 5 + i, 5 + i, (190, 30, 30))
        q.rect(10 - i, 4 + i, 11 - i, 5 + i, (190, 30, 30))
    q.save("closeed")


def program_icons():
    """The program's own frame icons (resources/tessolan)."""
    b = Canvas(16, 16, RED, True)  # block editor: a text block between brackets
    b.rect(1, 1, 3, 14, BLUE)
    b.rect(12, 1, 14, 14, BLUE)
    b.rect(4, 1, 11, 14, WHITE)
    b.rect(1, 1, 4, 2, BLUE)
    b.rect(11, 13, 14, 14, BLUE)
    for y in (4, 7, 10):
        b.rect(5, y, 10, y, DARK)
    png(os.path.join(os.path.dirname(OUT), "tessolan", "blocked.png"), b.w, b.h, b.px, b.bg)


def logo():
    w, h = 240, 120
    c = Canvas(w, h, RED, True)  # red is the transparent colour
    # a rib waveguide cross-section with its mode
    c.rect(20, 80, 220, 100, (170, 170, 190))      # substrate
    c.rect(20, 66, 220, 79, (70, 90, 140))         # slab
    c.rect(95, 40, 145, 65, (70, 90, 140))         # rib
    for y in range(30, 95):
        for x in range(60, 181):
            v = math.exp(-((x - 120) / 38.0) ** 2 - ((y - 62) / 16.0) ** 2)
            if v > 0.25:
                k = int(255 * (1 - v))
                base = c.px[y * w + x]
                if base != RED:
                    c.set(x, y, (255, max(80, k), 40))
    c.save("mainlogo")
    b = Canvas(32, 32, (245, 247, 250))
    for y in range(32):
        for x in range(32):
            if (x + y) % 16 == 0:
                b.set(x, y, (232, 236, 242))
    b.save("logo_bg1")
    s = Canvas(320, 160, (30, 50, 90))
    s.rect(40, 110, 280, 130, (120, 130, 160))
    s.rect(40, 94, 280, 109, (200, 210, 230))
    s.rect(130, 60, 190, 93, (200, 210, 230))
    for y in range(40, 130):
        for x in range(70, 251):
            v = math.exp(-((x - 160) / 45.0) ** 2 - ((y - 88) / 20.0) ** 2)
            if v > 0.3:
                s.set(x, y, (255, int(120 + 100 * (1 - v)), 40))
    s.save("splashscreen")
    a = Canvas(32, 32, (30, 50, 90))
    a.rect(3, 20, 28, 24, (200, 210, 230))
    a.rect(12, 12, 19, 19, (200, 210, 230))
    a.disc(16, 17, 4, (255, 150, 40))
    a.save("appicon")


def markers():
    """The handle markers: 16 x 16 on a pure red background (the mask)."""
    r = Canvas(16, 16, RED)
    r.disc(8, 8, 6, (0, 0, 0))
    r.disc(8, 8, 4.5, WHITE)
    r.rect(7, 2, 8, 13, (0, 0, 0))
    r.rect(2, 7, 13, 8, (0, 0, 0))
    r.save("IDB_rotation_centre")
    d = Canvas(16, 16, RED)
    d.rect(4, 4, 11, 11, (0, 0, 0))
    d.rect(5, 5, 10, 10, GREY)
    d.save("IDB_disabled_handle")


def _very_light(x, y):
    return y % 3 == 0 and ((y % 6 == 0 and x % 6 == 0) or (y % 6 == 3 and x % 6 == 3))


def _light(x, y):
    return y % 2 == 0 and ((y % 4 == 0 and x % 4 == 0) or (y % 4 == 2 and x % 4 == 2))


# name, size, black pixel test (x column, y row, from the top left)
SHADINGS = [
    ("loose_heavy_horiz", 8, lambda x, y: y % 8 < 5),
    ("loose_heavy_vert", 8, lambda x, y: x % 8 < 5),
    ("loose_light_horiz", 8, lambda x, y: y % 8 >= 5),
    ("loose_light_vert", 8, lambda x, y: x % 8 >= 5),
    ("loose_heavy_forward", 8, lambda x, y: (x + y) % 8 < 5),
    ("loose_heavy_back", 8, lambda x, y: (x - y) % 8 < 5),
    ("loose_light_forward", 8, lambda x, y: (x + y) % 8 >= 5),
    ("loose_light_back", 8, lambda x, y: (x - y) % 8 >= 5),
    ("tight_heavy_horiz", 10, lambda x, y: y % 5 < 3),
    ("tight_heavy_vert", 10, lambda x, y: x % 5 < 3),
    ("tight_light_horiz", 10, lambda x, y: y % 5 >= 3),
    ("tight_light_vert", 10, lambda x, y: x % 5 >= 3),
    ("tight_heavy_forward", 10, lambda x, y: (x + y) % 5 < 3),
    ("tight_heavy_back", 10, lambda x, y: (x - y) % 5 < 3),
    ("tight_light_forward", 10, lambda x, y: (x + y) % 5 >= 3),
    ("tight_light_back", 10, lambda x, y: (x - y) % 5 >= 3),
    ("stipple_very_light", 12, _very_light),
    ("stipple_light", 8, _light),
    ("stipple_quite_light", 8, lambda x, y: x % 2 == 0 and y % 2 == 0),
    ("stipple_medium", 8, lambda x, y: (x + y) % 2 == 0),
    ("stipple_quite_heavy", 8, lambda x, y: not (x % 2 == 0 and y % 2 == 0)),
    ("stipple_heavy", 8, lambda x, y: not _light(x, y)),
    ("stipple_very_heavy", 12, lambda x, y: not _very_light(x, y)),
]


def shadings():
    """The stipple fill patterns: black pattern pixels on white, tiling."""
    for name, n, black in SHADINGS:
        c = Canvas(n, n, WHITE)
        for y in range(n):
            for x in range(n):
                if black(x, y):
                    c.set(x, y, (0, 0, 0))
        c.save("IDB_shading_" + name)


def canvas_tools():
    """The canvas tool button's bitmaps (select, scroll, zoom) and the
    zoom-out cursor."""
    a = Canvas(16, 16, RED, True)  # select: an arrow pointer
    for y in range(1, 13):
        for x in range(1, 1 + min(y, 13 - y if y > 9 else y)):
            a.set(x + 2, y + 1, DARK)
    a.rect(6, 11, 7, 15, DARK)
    a.save("IDB_normal_cursor")
    h = Canvas(16, 16, RED, True)  # scroll: an open hand
    for i, top in enumerate((3, 1, 1, 2)):
        h.rect(4 + 2 * i, top, 4 + 2 * i, 9, (200, 150, 110))
    h.rect(4, 8, 11, 13, (200, 150, 110))
    h.rect(1, 6, 2, 9, (200, 150, 110))
    h.rect(2, 9, 3, 10, (200, 150, 110))
    h.save("IDB_scroll_hand")
    for name, plus in (("IDB_zoom_in", True), ("IDC_magnifier_minus", False)):
        m = Canvas(16, 16, RED, True)  # a lens with + or -
        for y in range(16):
            for x in range(16):
                d = math.hypot(x + 0.5 - 6.5, y + 0.5 - 6.5)
                if 3.6 <= d <= 5.2:
                    m.set(x, y, DARK)
                elif d < 3.6:
                    m.set(x, y, WHITE)
        m.rect(4, 6, 8, 6, DARK)
        if plus:
            m.rect(6, 4, 6, 8, DARK)
        for i in range(5):
            m.rect(10 + i, 10 + i, 11 + i, 11 + i, STEEL)
        m.save(name)


def chart_tools():
    """The line chart window's tool pictures and the zoom-out cursor."""
    def arrow(name, left):
        m = Canvas(16, 16, RED, True)
        for y in range(3, 13):
            half = 5 - abs(y - 8) if y != 8 else 5
            for x in range(3, 3 + max(0, half) * 2 // 2 + 1):
                m.set(x if left else 15 - x, y, BLUE)
        m.rect(8, 7, 12, 9, BLUE) if left else m.rect(3, 7, 7, 9, BLUE)
        m.save(name)
    arrow("IDB_ZV_leftarrow", True)
    arrow("IDB_ZV_rightarrow", False)
    m = Canvas(16, 16, RED, True)  # a pointer
    for y in range(2, 13):
        for x in range(3, 3 + (y - 2) // 2 + 1):
            m.set(x + (y - 2) // 4, y, DARK)
    m.rect(7, 11, 8, 14, DARK)
    m.save("IDB_ZV_pointer")
    for name, plus in (("IDB_ZV_zoom", True), ("IDB_ZV_zoomout", False)):
        m = Canvas(16, 16, RED, True)  # a lens with + or -
        for y in range(16):
            for x in range(16):
                d = math.hypot(x + 0.5 - 6.5, y + 0.5 - 6.5)
                if 3.6 <= d <= 5.2:
                    m.set(x, y, DARK)
                elif d < 3.6:
                    m.set(x, y, WHITE)
        m.rect(4, 6, 8, 6, DARK)
        if plus:
            m.rect(6, 4, 6, 8, DARK)
        for i in range(5):
            m.rect(10 + i, 10 + i, 11 + i, 11 + i, STEEL)
        m.save(name)
    m = Canvas(16, 16, RED, True)  # cross-hair
    m.rect(7, 1, 8, 14, DARK)
    m.rect(1, 7, 14, 8, DARK)
    m.save("IDB_ZV_crosshair")
    m = Canvas(16, 16, RED, True)  # two lines and the distance between them
    m.rect(2, 2, 2, 13, DARK)
    m.rect(13, 2, 13, 13, DARK)
    m.rect(3, 7, 12, 8, BLUE)
    m.save("IDB_ZV_distance")
    m = Canvas(16, 16, RED, True)  # a peak with its width bar
    for x in range(16):
        y = int(round(14 - 11 * math.exp(-((x - 7.5) / 2.5) ** 2)))
        m.rect(x, y, x, 14, BLUE)
    m.rect(3, 9, 12, 9, DARK)
    m.save("IDB_ZV_peak")


def scanner_tools():
    """The scanner windows' tools (resources/tessolan), 24 x 20 on green."""
    tess = os.path.join(os.path.dirname(OUT), "tessolan")

    def save(c, name):
        png(os.path.join(tess, name + ".png"), c.w, c.h, c.px, None)

    def device(c, x0, label):
        c.rect(x0, 8, x0 + 9, 11, BLUE)  # a guide through a box
        c.rect(x0 + 2, 5, x0 + 7, 14, STEEL)
        c.rect(x0 + 3, 8, x0 + 6, 11, BLUE)
        for k in range(label):
            c.rect(x0 + 1 + 3 * k, 16, x0 + 2 + 3 * k, 18, DARK)

    def guide(c, x0, label):
        c.rect(x0, 4, x0 + 9, 15, GREY)  # a cross-section with its core
        c.rect(x0 + 3, 8, x0 + 6, 11, BLUE)
        for k in range(label):
            c.rect(x0 + 1 + 3 * k, 16, x0 + 2 + 3 * k, 18, DARK)

    for name, n in (("IDB_SVdev1", 1), ("IDB_SVdev2", 2)):
        c = Canvas(24, 20, GREEN)
        device(c, 7, n)
        save(c, name)
    for name, n in (("IDB_TSwg1", 1), ("IDB_TSwg2", 2)):
        c = Canvas(24, 20, GREEN)
        guide(c, 7, n)
        save(c, name)
    for name, draw in (("IDB_SVrepldev", device), ("IDB_TSreplwg", guide)):
        c = Canvas(24, 20, GREEN)
        draw(c, 1, 1)
        c.rect(11, 9, 13, 10, DARK)  # an arrow to the copy
        c.rect(13, 8, 13, 11, DARK)
        draw(c, 14, 2)
        save(c, name)
    c = Canvas(24, 20, GREEN)  # the item half way along a scan
    c.rect(2, 9, 21, 10, DARK)
    c.rect(2, 6, 3, 13, DARK)
    c.rect(20, 6, 21, 13, DARK)
    c.rect(10, 4, 13, 15, BLUE)
    save(c, "IDB_TSinterwg")
    c = Canvas(24, 20, GREEN)  # a curve over axes
    c.rect(3, 2, 3, 17, DARK)
    c.rect(3, 17, 21, 17, DARK)
    for x in range(4, 21):
        y = int(round(10 - 6 * math.sin((x - 4) / 16 * 2 * math.pi)))
        c.rect(x, y, x, y + 1, BLUE)
    save(c, "IDB_THplottemp")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for i, ph in enumerate((0.0, 0.13, 0.26, 0.39)):
        gear("IDB_GEAR%d" % i, ph)
    triangle("IDB_warn_signal", (250, 200, 0))
    triangle("IDB_warn_signal_hidden", GREY)
    icons()
    node_icons()
    toolbar()
    editing_tools()
    program_icons()
    logo()
    markers()
    shadings()
    canvas_tools()
    chart_tools()
    scanner_tools()
