#!/usr/bin/python3
# Makes colour-glyphs.ttf, the colour font of test_text_rendering: COLR (version 0) layers with a
# CPAL palette, as in Windows' emoji font. Glyphs: U+1F44B waving hand, U+1F30D globe, the
# regional indicators R and U, and the RU flag as their ccmp ligature. Every base glyph also has a
# plain outline, so a renderer that ignores the colour layers draws one flat shape in the pen colour.
#   python3 make_colour_glyphs.py colour-glyphs.ttf "Quorvel Colour Glyphs"    (Debian: python3-fonttools)
import math, sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import otTables
from fontTools.colorLib.builder import buildCOLR, buildCPAL
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString

def poly(pen, pts):
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()

def rect(pen, x0, y0, x1, y1):
    poly(pen, [(x0, y0), (x0, y1), (x1, y1), (x1, y0)])

def circle(pen, cx, cy, r, n=32):
    poly(pen, [(round(cx + r * math.cos(2 * math.pi * i / n)), round(cy - r * math.sin(2 * math.pi * i / n))) for i in range(n)])

def glyph(draw):
    pen = TTGlyphPen(None)
    draw(pen)
    return pen.glyph()

shapes = {
    ".notdef": lambda p: rect(p, 100, 0, 500, 700),
    "space": lambda p: None,
    # waving hand: palm + fingers (yellow), cuff (orange)
    "hand.palm": lambda p: circle(p, 500, 330, 260),
    "hand.fingers": lambda p: [rect(p, 290 + i * 110, 430, 370 + i * 110, 800) for i in range(4)],
    "hand.cuff": lambda p: rect(p, 330, -120, 670, 90),
    # globe: ocean (blue), land (green)
    "globe.ocean": lambda p: circle(p, 500, 340, 440),
    "globe.land": lambda p: [poly(p, [(260, 560), (470, 640), (520, 420), (360, 300), (220, 380)]),
                             poly(p, [(560, 250), (760, 330), (800, 120), (620, 20)])],
    # regional indicators: a tile (grey) with a letter bar (dark)
    "ri.tile": lambda p: rect(p, 80, -100, 920, 760),
    "ri.bar": lambda p: rect(p, 300, 100, 700, 560),
    # flag of Russia: white, blue, red stripes and a thin grey frame
    "flag.frame": lambda p: rect(p, 20, -60, 980, 720),
    "flag.white": lambda p: rect(p, 40, 473, 960, 700),
    "flag.blue": lambda p: rect(p, 40, 207, 960, 473),
    "flag.red": lambda p: rect(p, 40, -40, 960, 207),
}
def union(*names):
    return lambda p: [shapes[n](p) for n in names]
shapes["u1F44B"] = union("hand.palm", "hand.fingers", "hand.cuff")
shapes["u1F30D"] = union("globe.ocean")
shapes["u1F1F7"] = union("ri.tile")
shapes["u1F1FA"] = union("ri.tile")
shapes["flag_RU"] = union("flag.frame")

order = list(shapes)
palette = [(0xFF, 0xCC, 0x33), (0xE0, 0x7A, 0x10), (0x1E, 0x6F, 0xE8), (0x2E, 0xB8, 0x3C),
           (0x99, 0x99, 0x99), (0x33, 0x33, 0x33), (0xFF, 0xFF, 0xFF), (0x00, 0x39, 0xA6), (0xD5, 0x2B, 0x1E)]
layers = {
    "u1F44B": [("hand.palm", 0), ("hand.fingers", 0), ("hand.cuff", 1)],
    "u1F30D": [("globe.ocean", 2), ("globe.land", 3)],
    "u1F1F7": [("ri.tile", 4), ("ri.bar", 5)],
    "u1F1FA": [("ri.tile", 4), ("ri.bar", 5)],
    "flag_RU": [("flag.frame", 4), ("flag.white", 6), ("flag.blue", 7), ("flag.red", 8)],
}

fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x20: "space", 0x1F44B: "u1F44B", 0x1F30D: "u1F30D", 0x1F1F7: "u1F1F7", 0x1F1FA: "u1F1FA"})
fb.setupGlyf({n: glyph(shapes[n]) for n in order})
fb.setupHorizontalMetrics({n: (300 if n == "space" else 1000, 0) for n in order})
fb.setupHorizontalHeader(ascent=880, descent=-120)
family = sys.argv[2]
fb.setupNameTable({"familyName": family, "styleName": "Regular",
                   "uniqueFontIdentifier": family + " 1.0", "fullName": family,
                   "psName": family.replace(" ", ""), "version": "Version 1.0"})
fb.setupOS2(sTypoAscender=880, sTypoDescender=-120, usWinAscent=880, usWinDescent=120,
            ulUnicodeRange1=1, ulCodePageRange1=1)
fb.setupPost()
addOpenTypeFeaturesFromString(fb.font, "feature ccmp { sub u1F1F7 u1F1FA by flag_RU; } ccmp;")
fb.font["CPAL"] = buildCPAL([[(r / 255, g / 255, b / 255, 1.0) for r, g, b in palette]])
fb.font["COLR"] = buildCOLR(layers, version=0)
fb.save(sys.argv[1])
