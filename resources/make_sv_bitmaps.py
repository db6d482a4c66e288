#!/usr/bin/env python3
"""Draws the device window's tool bar bitmaps (28 x 20, pure green is the
mask colour) as PNG files into resources/tessolan/.  Run it again after
changing a picture; the PNG files are what the build embeds."""

import math
import os

from make_bitmaps import Canvas, png

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tessolan")
GREEN = (0, 255, 0)
CORE = (60, 60, 200)
CLAD = (180, 180, 255)
DARK = (40, 40, 40)
RED = (200, 30, 30)
JOINT = (100, 100, 255)
GOLD = (200, 170, 30)
W, H = 28, 20


def new():
    return Canvas(W, H, GREEN)


def save(c, name):
    png(os.path.join(OUT, name + ".png"), c.w, c.h, c.px)


def guide(c, x0, x1, yc, half, clad=True):
    if clad:
        c.rect(x0, yc - half - 3, x1, yc + half + 3, CLAD)
    c.rect(x0, yc - half, x1, yc + half, CORE)


def section(name, shape):
    c = new()
    shape(c)
    save(c, name)


def main():
    section("IDB_SVWGsection", lambda c: guide(c, 3, 24, 10, 2))

    def bend(c):
        c.rect(3, 3, 24, 17, CLAD)
        for x in range(3, 25):
            y = int(round(14 - 8 * math.sin(math.pi * (x - 3) / 21)))
            c.rect(x, y - 2, x, y + 2, CORE)
    section("IDB_SVbend", bend)

    def taper(c):
        c.rect(3, 3, 24, 17, CLAD)
        for x in range(3, 25):
            h = 1 + int(round(4 * (x - 3) / 21))
            c.rect(x, 10 - h, x, 10 + h, CORE)
    section("IDB_SVtaper", taper)

    def lens(c):
        c.rect(3, 3, 24, 17, CLAD)
        for x in range(3, 25):
            h = 1 + int(round(4 * math.sin(math.pi * (x - 3) / 21)))
            c.rect(x, 10 - h, x, 10 + h, CORE)
    section("IDB_SVWGLens", lens)

    def ridge(kind):
        def draw(c):
            c.rect(2, 4, 25, 16, (140, 140, 255))
            for x in range(2, 26):
                f = (x - 2) / 23
                if kind == "straight":
                    tops = [(8, 12)]
                elif kind == "taper":
                    h = 1 + int(round(3 * f))
                    tops = [(10 - h, 10 + h)]
                elif kind == "sin":
                    y = int(round(10 + 3 * math.cos(math.pi * f)))
                    tops = [(y - 1, y + 1)]
                else:
                    tops = [(6, 8), (12, 14)]
                for a, b in tops:
                    c.rect(x, a, x, b, DARK)
        return draw
    for k, n in (("straight", "IDB_SVstraightRidge"), ("taper", "IDB_SVtaperRidge"), ("sin", "IDB_SVsinRidge"),
                 ("twin", "IDB_SVtwinRidge")):
        section(n, ridge(k))

    def sjoint(c):
        guide(c, 2, 12, 10, 2)
        guide(c, 15, 25, 11, 3)
        c.rect(13, 2, 14, 18, JOINT)
    section("IDB_SVsimpleJoint", sjoint)

    def fjoint(c):
        guide(c, 1, 8, 10, 2)
        guide(c, 19, 26, 10, 2)
        c.rect(10, 3, 17, 17, JOINT)
    section("IDB_SVfspaceJoint", fjoint)

    def io(c):
        c.rect(4, 2, 10, 18, (255, 255, 128))
        for k, y in enumerate((6, 14)):
            for x in range(12, 25):
                h = int(round(3 * (24 - x) / 12))
                c.rect(x, y - h, x, y + h, GOLD)
    section("IDB_SVioSection", io)

    def periodic(joint):
        def draw(c):
            for k in range(4):
                x = 2 + 6 * k
                c.rect(x, 5 if k % 2 else 7, x + 4, 15 if k % 2 else 13, CORE)
                if joint and k < 3:
                    c.rect(x + 5, 3, x + 5, 17, JOINT)
        return draw
    section("IDB_SVsimplePeriodic", periodic(False))
    section("IDB_SVperiodic", periodic(True))

    def symreal(c):
        c.rect(2, 4, 12, 16, CLAD)
        c.rect(2, 9, 12, 11, CORE)
        for d in range(-3, 4):
            c.set(14 + abs(d), 10 + d, DARK)
        c.rect(17, 6, 25, 14, CORE)
    section("IDB_SVSymbolicRealToggle", symreal)

    def gds(c):
        c.rect(3, 3, 24, 17, (230, 230, 230))
        c.rect(6, 6, 21, 8, RED)
        c.rect(6, 12, 21, 14, CORE)
        c.rect(13, 6, 15, 14, GOLD)
    section("IDB_SVexportGDS", gds)

    def planside(c):
        c.rect(2, 6, 12, 14, CORE)
        c.rect(16, 3, 18, 17, CORE)
        c.rect(20, 8, 25, 12, CLAD)
    section("IDB_SVPlanSideToggle", planside)

    def calcdata(c):
        c.rect(2, 4, 25, 16, CLAD)
        for x in (6, 10, 14, 18, 22):
            c.rect(x, 4, x, 16, RED)
    section("IDB_SVCalcDataToggle", calcdata)

    def smat(c):
        c.rect(3, 3, 24, 17, (255, 255, 255))
        for i in range(4):
            for j in range(4):
                col = RED if i == j else DARK
                c.rect(5 + 5 * j, 4 + 4 * i, 7 + 5 * j, 5 + 4 * i, col)
    section("IDB_SVviewSmat", smat)

    def field(kind):
        def draw(c):
            c.rect(2, 2, 25, 17, (255, 255, 255) if kind != "rix" else (230, 220, 255))
            for x in range(2, 26):
                y = int(round(10 - 6 * math.exp(-((x - 14) / 6.0) ** 2))) if kind != "rix" else (5 if 9 < x < 19 else 13)
                c.rect(x, y, x, 17, RED if kind != "rix" else (125, 100, 170))
            if kind in ("in", "out"):
                x = 3 if kind == "in" else 22
                c.rect(x, 3, x + 2, 16, DARK)
        return draw
    section("IDB_SVsetinput", field("in"))
    section("IDB_SVviewoutfield", field("out"))
    section("IDB_SVviewfield", field("plain"))
    section("IDB_SVviewrix", field("rix"))

    def toggle(base):
        def draw(c):
            base(c)
            for d in range(0, 6):
                c.set(20 + d, 2 + d, DARK)
                c.set(25 - d, 2 + d, DARK)
        return draw
    section("IDB_SVToggleFieldView", toggle(field("plain")))
    section("IDB_SVToggleRixView", toggle(field("rix")))

    def diag(c):
        c.rect(2, 2, 25, 17, (255, 255, 255))
        for x in range(3, 25):
            y = int(round(15 - 10 * (1 - math.exp(-(x - 3) / 5.0))))
            c.rect(x, y, x, y + 1, RED)
        c.rect(3, 16, 24, 16, DARK)
    section("IDB_SVdiagnostics", diag)

    # The layout editor: a plan of two shapes with a pencil across it.
    def layoutedit(c):
        c.rect(2, 3, 25, 16, CLAD)
        c.rect(4, 8, 13, 11, CORE)
        c.rect(14, 6, 22, 13, CORE)
        for d in range(0, 10):
            c.rect(14 + d, 16 - d, 15 + d, 17 - d, GOLD)
        c.rect(13, 17, 13, 18, DARK)
    section("IDB_SVLayoutEdit", layoutedit)
    tree_icons()


def tree_icons():
    """The project tree's icons of the scanners, devices and layouts
    (16 x 16, the transparent colour is pure red as in the core's)."""
    clear = (255, 0, 0)

    def icon(name, draw):
        c = Canvas(16, 16, clear, True)
        draw(c)
        png(os.path.join(OUT, name + ".png"), c.w, c.h, c.px, clear)

    def wgscanner(c):
        # a guide at three widths along a scan
        c.rect(1, 12, 14, 14, (170, 170, 190))
        for x, h in ((2, 1), (7, 2), (12, 3)):
            c.rect(x - 1, 11 - h, x + 1, 11, CORE)
        c.rect(1, 2, 14, 2, DARK)
        c.rect(12, 1, 12, 3, DARK)

    def svdevice(c):
        # sections in a row with joints between them
        c.rect(1, 5, 14, 10, CLAD)
        c.rect(1, 7, 4, 8, CORE)
        c.rect(6, 6, 9, 9, CORE)
        c.rect(11, 7, 14, 8, CORE)
        c.rect(5, 4, 5, 11, JOINT)
        c.rect(10, 4, 10, 11, JOINT)

    def svlayout(c):
        # shapes laid out in the plan
        c.rect(1, 2, 14, 13, CLAD)
        c.rect(1, 7, 8, 8, CORE)
        c.fill(lambda x, y: 8 <= x <= 14 and abs(y - (7.5 - (x - 8) * 0.6)) < 1.2, CORE)

    def svscanner(c):
        # a device between two end marks
        c.rect(1, 6, 14, 9, CLAD)
        c.rect(4, 7, 11, 8, CORE)
        c.rect(1, 3, 1, 12, DARK)
        c.rect(14, 3, 14, 12, DARK)
        c.rect(2, 2, 13, 2, GOLD)

    icon("wgscanner", wgscanner)
    icon("svdevice", svdevice)
    icon("svlayout", svlayout)
    icon("svscanner", svscanner)


if __name__ == "__main__":
    main()
