#!/usr/bin/env python3
"""Generates the app's animated emoji as .tgs files (gzip-compressed Lottie JSON).

    python3 tools/emojigen/emojigen.py [OUT_DIR]     (default: assets/emoji)

Every picture is drawn here from plain shapes, gradients and keyframes on a
512 x 512 canvas at 60 frames per second, and loops seamlessly: the last
frame leads back into the first. Only the standard library is used; the
output is deterministic, so running the script again changes no file.
"""
import gzip
import json
import math
import os
import sys

W = H = 512
FPS = 60

# ---------------------------------------------------------------- primitives


def hexc(value):
    """0xRRGGBB as Lottie's [r, g, b] in 0..1."""
    return [((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255]


def rnd(v):
    if isinstance(v, float):
        return round(v, 3)
    if isinstance(v, list):
        return [rnd(x) for x in v]
    if isinstance(v, dict):
        return {k: rnd(x) for k, x in v.items()}
    return v


EASES = {
    # (out tangent of the start, in tangent of the end) as bezier handles
    "lin": ((0.0, 0.0), (1.0, 1.0)),
    "inout": ((0.42, 0.0), (0.58, 1.0)),
    "out": ((0.2, 0.0), (0.2, 1.0)),
    "in": ((0.6, 0.0), (0.9, 1.0)),
    "soft": ((0.33, 0.0), (0.67, 1.0)),
}


def static(v):
    return {"a": 0, "k": v}


def keyed(frames):
    """frames: (t, value[, ease]) in time order; ease shapes the segment that
    starts at that key. Values may be numbers, lists or path dicts."""
    ks = []
    for i, item in enumerate(frames):
        t, v = item[0], item[1]
        ease = item[2] if len(item) > 2 else "soft"
        wrap = (lambda x: [x]) if isinstance(v, dict) else (lambda x: x if isinstance(x, list) else [x])
        if i + 1 < len(frames):
            (ox, oy), (ix, iy) = EASES[ease]
            ks.append({"t": t, "s": wrap(v), "e": wrap(frames[i + 1][1]),
                       "o": {"x": [ox], "y": [oy]}, "i": {"x": [ix], "y": [iy]}})
        else:
            ks.append({"t": t, "s": wrap(v)})
    return {"a": 1, "k": ks}


def sampled(fn, t0, t1, step=3):
    """A property that follows fn(t) from t0 to t1, sampled every `step` frames."""
    ts = list(range(t0, t1, step)) + [t1]
    return keyed([(t, fn(t), "lin") for t in ts])


def prop(v):
    return v if isinstance(v, dict) and "a" in v else static(v)


def shape_path(vertices, closed=True, ins=None, outs=None):
    n = len(vertices)
    return {"i": ins or [[0, 0]] * n, "o": outs or [[0, 0]] * n, "v": vertices, "c": closed}


def smooth_closed(points, tension=0.5):
    """A closed smooth path through the points (Catmull-Rom as bezier)."""
    n = len(points)
    ins, outs = [], []
    for i in range(n):
        p0, p2 = points[i - 1], points[(i + 1) % n]
        dx, dy = (p2[0] - p0[0]) * tension / 3, (p2[1] - p0[1]) * tension / 3
        ins.append([-dx, -dy])
        outs.append([dx, dy])
    return shape_path([list(p) for p in points], True, ins, outs)


KAPPA = 0.5523


def circle_path(cx, cy, r):
    k = r * KAPPA
    return shape_path([[cx, cy - r], [cx + r, cy], [cx, cy + r], [cx - r, cy]], True,
                      [[-k, 0], [0, -k], [k, 0], [0, k]], [[k, 0], [0, k], [-k, 0], [0, -k]])


def rounded_rect_path(cx, cy, w, h, r):
    x0, y0, x1, y1 = cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2
    k = r * KAPPA
    v = [[x0 + r, y0], [x1 - r, y0], [x1, y0 + r], [x1, y1 - r], [x1 - r, y1], [x0 + r, y1], [x0, y1 - r], [x0, y0 + r]]
    ins = [[-k, 0], [0, 0], [0, -k], [0, 0], [k, 0], [0, 0], [0, k], [0, 0]]
    outs = [[0, 0], [k, 0], [0, 0], [0, k], [0, 0], [-k, 0], [0, 0], [0, -k]]
    return shape_path(v, True, ins, outs)


def arc_path(cx, cy, r, a0, a1):
    """An open arc from angle a0 to a1 (degrees, clockwise on screen)."""
    segs = max(1, int(math.ceil(abs(a1 - a0) / 90)))
    step = (a1 - a0) / segs
    k = 4 / 3 * math.tan(math.radians(step) / 4) * r
    v, ins, outs = [], [], []
    for i in range(segs + 1):
        a = math.radians(a0 + step * i)
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        tx, ty = -math.sin(a) * k, math.cos(a) * k
        v.append([x, y])
        ins.append([-tx, -ty])
        outs.append([tx, ty])
    return shape_path(v, False, ins, outs)


# ------------------------------------------------------------------- shapes


def sh(path):
    return {"ty": "sh", "ks": prop(path)}


def ellipse(cx, cy, w, h=None):
    return {"ty": "el", "p": prop([cx, cy]), "s": prop([w, w if h is None else h]), "d": 1}


def rect(cx, cy, w, h, r=0):
    return {"ty": "rc", "p": prop([cx, cy]), "s": prop([w, h]), "r": prop(r), "d": 1}


def fill(color, opacity=100):
    return {"ty": "fl", "c": prop(hexc(color) + [1]), "o": prop(opacity), "r": 1}


def stroke(color, width, opacity=100, cap=2, join=2):
    return {"ty": "st", "c": prop(hexc(color) + [1]), "o": prop(opacity), "w": prop(width),
            "lc": cap, "lj": join, "ml": 4}


def _stops(stops, alphas=None):
    """Colour stops (position, 0xRRGGBB), then optional opacity stops
    (position, 0..1) after them, as Lottie lays gradients out."""
    flat = []
    for pos, col in stops:
        flat += [pos] + hexc(col)
    for pos, alpha in alphas or []:
        flat += [pos, alpha]
    return flat


def lgrad(stops, start, end, opacity=100, alphas=None):
    return {"ty": "gf", "o": prop(opacity), "r": 1, "t": 1, "s": prop(start), "e": prop(end),
            "g": {"p": len(stops), "k": prop(_stops(stops, alphas))}}


def rgrad(stops, centre, edge, opacity=100, alphas=None):
    return {"ty": "gf", "o": prop(opacity), "r": 1, "t": 2, "s": prop(centre), "e": prop(edge),
            "h": prop(0), "a": prop(0), "g": {"p": len(stops), "k": prop(_stops(stops, alphas))}}


def lgrad_stroke(stops, start, end, width, opacity=100, cap=2, join=2):
    return {"ty": "gs", "o": prop(opacity), "w": prop(width), "lc": cap, "lj": join, "ml": 4, "t": 1,
            "s": prop(start), "e": prop(end), "g": {"p": len(stops), "k": prop(_stops(stops))}}


def trim(start, end, offset=0):
    return {"ty": "tm", "s": prop(start), "e": prop(end), "o": prop(offset), "m": 1}


def tr(p=(0, 0), a=(0, 0), s=(100, 100), r=0, o=100):
    return {"ty": "tr", "p": prop(list(p) if not isinstance(p, dict) else p),
            "a": prop(list(a)), "s": prop(list(s) if not isinstance(s, dict) else s),
            "r": prop(r), "o": prop(o), "sk": static(0), "sa": static(0)}


def group(name, items, **transform):
    """items in Lottie order: geometry first, then its paint (fills, strokes)."""
    return {"ty": "gr", "nm": name, "it": list(items) + [tr(**transform)]}


def layer(name, groups, end, p=(256, 256), a=(256, 256), s=(100, 100), r=0, o=100, masks=None):
    """groups bottom to top."""
    def pt(v):
        return prop(v if isinstance(v, dict) else list(v) + [0])

    lay = {"ddd": 0, "ty": 4, "nm": name, "sr": 1, "ao": 0, "bm": 0, "ip": 0, "op": end, "st": 0,
           "ks": {"o": prop(o), "r": prop(r), "p": pt(p), "a": pt(a),
                  "s": prop(s if isinstance(s, dict) else list(s) + [100])},
           "shapes": list(reversed(groups))}
    if masks:
        lay["hasMask"] = True
        lay["masksProperties"] = [{"inv": False, "mode": "a", "pt": prop(m), "o": static(100),
                                   "x": static(0), "nm": "mask"} for m in masks]
    return lay


def document(name, frames, layers):
    """layers bottom to top."""
    ordered = list(reversed(layers))
    for i, lay in enumerate(ordered):
        lay["ind"] = i + 1
    return {"tgs": 1, "v": "5.5.2", "fr": FPS, "ip": 0, "op": frames, "w": W, "h": H, "nm": name,
            "ddd": 0, "assets": [], "layers": ordered}


def ease_inout(x):
    return x * x * (3 - 2 * x)


def spark(name, cx, cy, size, color, t0, t1, end):
    """A four-pointed twinkle that grows and fades between t0 and t1."""
    r, q = size / 2, size / 9
    star = shape_path([[0, -r], [q, -q], [r, 0], [q, q], [0, r], [-q, q], [-r, 0], [-q, -q]])
    mid = (t0 + t1) // 2
    scale = keyed([(0, [0, 0], "lin"), (t0, [0, 0], "out"), (mid, [100, 100], "in"), (t1, [0, 0], "lin"), (end, [0, 0])])
    return group(name, [sh(star), fill(color)], p=(cx, cy), s=scale)


# ------------------------------------------------------------------ pictures


def laptop():
    n = 144  # 2.4 s
    lid = group("lid", [sh(rounded_rect_path(256, 214, 316, 212, 24)),
                        lgrad([(0, 0x7A849C), (1, 0x454C60)], [256, 108], [256, 320])])
    glow = keyed([(0, 0, "soft"), (36, 100, "soft"), (108, 100, "soft"), (n, 0)])
    screen = group("screen", [sh(rounded_rect_path(256, 214, 284, 180, 12)),
                              lgrad([(0, 0x2C4FB0), (1, 0x141D4A)], [180, 124], [330, 304])])
    screen_glow = group("screen glow", [ellipse(256, 214, 260, 170),
                                        rgrad([(0, 0x4F7CFF), (1, 0x141D4A)], [256, 214], [386, 214], opacity=glow)])
    lines = []
    specs = [(168, 150, 0x7FE6FF, 10), (200, 112, 0xB27BFF, 28), (232, 170, 0xFF7AC6, 46), (264, 96, 0x7FE6FF, 64)]
    for i, (y, length, col, t0) in enumerate(specs):
        x0 = 158
        grow = keyed([(0, 0, "lin"), (t0, 0, "out"), (t0 + 18, 100, "lin"), (112, 100, "in"), (128, 0, "lin"), (n, 0)])
        lines.append(group("line %d" % i, [sh(shape_path([[x0, y], [x0 + length, y]], False)),
                                           trim(0, grow), stroke(col, 14, cap=2)]))
    # the cursor runs along the line being typed, then blinks at the end
    x0 = 158
    path = [(0, [x0, 168], "lin")]
    for i, (y, length, _, t0) in enumerate(specs):
        path += [(t0, [x0, y], "out"), (t0 + 18, [x0 + length, y], "lin")]
        if i + 1 < len(specs):
            path.append((specs[i + 1][3] - 1, [x0 + length, y], "lin"))
    path += [(112, [x0 + 96, 264], "in"), (128, [x0, 168], "lin"), (n, [x0, 168])]
    blink = keyed([(0, 100, "lin"), (84, 100, "lin"), (85, 0, "lin"), (94, 0, "lin"), (95, 100, "lin"),
                   (103, 100, "lin"), (104, 0, "lin"), (120, 0, "lin"), (121, 100, "lin"), (n, 100)])
    cursor = group("cursor", [rect(12, 0, 6, 24, 3), fill(0xEEF1FF, blink)], p=keyed(path))
    shine = group("shine", [sh(shape_path([[112, 124], [212, 124], [112, 262]])), fill(0xFFFFFF, 8)])
    base = group("base", [sh(shape_path([[58, 326], [454, 326], [478, 352], [470, 364], [42, 364], [34, 352]], True)),
                          lgrad([(0, 0xDCE2F0), (1, 0x8E98B0)], [256, 326], [256, 366])])
    notch = group("notch", [rect(256, 330, 76, 8, 4), fill(0x5F6880)])
    hinge = group("hinge", [rect(256, 322, 300, 8, 4), fill(0x30364A)])
    body = layer("laptop", [hinge, base, notch, lid, screen, screen_glow] + lines + [cursor, shine], n,
                 p=keyed([(0, [256, 262], "soft"), (n // 2, [256, 252], "soft"), (n, [256, 262])]))
    return document("laptop", n, [body])


def sync():
    n = 120
    tile = group("tile", [sh(rounded_rect_path(256, 256, 400, 400, 96)),
                          lgrad([(0, 0x5E8CFF), (1, 0x3A4FE0)], [120, 60], [400, 470])])
    tile_hi = group("tile light", [sh(rounded_rect_path(256, 150, 340, 150, 70)), fill(0xFFFFFF, 9)])
    arrows = []
    for i, base in enumerate((200, 20)):
        a0, a1 = base, base + 130
        r = 112
        end = math.radians(a1)
        tip = [256 + r * math.cos(end), 256 + r * math.sin(end)]
        # the arrow head points along the circle, clockwise
        tx, ty = -math.sin(end), math.cos(end)
        nx, ny = math.cos(end), math.sin(end)
        head = shape_path([[tip[0] + tx * 54, tip[1] + ty * 54], [tip[0] + nx * 46 - tx * 6, tip[1] + ny * 46 - ty * 6],
                           [tip[0] - nx * 46 - tx * 6, tip[1] - ny * 46 - ty * 6]])
        arrows.append(group("arc %d" % i, [sh(arc_path(256, 256, r, a0, a1 + 4)), stroke(0xFFFFFF, 38, cap=2)]))
        arrows.append(group("head %d" % i, [sh(head), fill(0xFFFFFF), stroke(0xFFFFFF, 12, join=2)]))
    spin = keyed([(0, 0, "inout"), (84, 360, "lin"), (n, 360)])
    pulse = keyed([(0, [100, 100], "soft"), (42, [94, 94], "soft"), (84, [104, 104], "soft"), (102, [100, 100], "lin"), (n, [100, 100])])
    back = layer("tile", [tile, tile_hi], n, s=pulse)
    front = layer("arrows", arrows, n, r=spin, s=pulse)
    return document("sync", n, [back, front])


def hourglass():
    n = 180
    drain_end, flip0, flip1 = 120, 126, 168
    cx = 256
    # the glass: two bulbs meeting at a narrow neck, symmetric about y = 256
    top_y, neck_y, half, neck = 148, 256, 104, 14
    bulb = shape_path([[cx - half, top_y], [cx + half, top_y], [cx + neck, neck_y], [cx + half, 512 - top_y],
                       [cx - half, 512 - top_y], [cx - neck, neck_y]], True,
                      [[0, 70], [0, 0], [20, -50], [0, -70], [0, 0], [-20, 50]],
                      [[0, 0], [0, 70], [20, 50], [0, 0], [0, -70], [-20, -50]])
    glass = group("glass", [sh(bulb), lgrad([(0, 0xDFF1FF), (1, 0x9CCBFF)], [cx - 100, 150], [cx + 100, 360], opacity=28),
                            stroke(0xE6F4FF, 8, opacity=75)])
    # lights at both ends, so the glass looks the same after a half turn
    glass_hi = group("glass light", [sh(shape_path([[cx - 84, 162], [cx - 62, 162], [cx - 76, 208]])),
                                     sh(shape_path([[cx + 84, 350], [cx + 62, 350], [cx + 76, 304]])), fill(0xFFFFFF, 40)])

    def bez(p0, p1, p2, p3, t):
        u = 1 - t
        return u ** 3 * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t ** 3 * p3

    # the inside of the right wall of the top bulb, as (y, x) samples
    samples = [(bez(top_y, top_y + 70, neck_y - 50, neck_y, k / 64), bez(half, half, neck + 20, neck, k / 64) - 10)
               for k in range(65)]

    def wall(y):
        for (y0, x0), (y1, x1) in zip(samples, samples[1:]):
            if y0 <= y <= y1:
                return x0 + (x1 - x0) * (y - y0) / max(1e-6, y1 - y0)
        return samples[-1][1]

    def top_sand(level):
        ys = [level + (neck_y - 4 - level) * k / 3 for k in (1, 2)]
        w = [max(6, wall(y)) for y in [level] + ys]
        return shape_path([[cx - w[0], level], [cx + w[0], level], [cx + w[1], ys[0]], [cx + w[2], ys[1]],
                           [cx + 6, neck_y - 4], [cx - 6, neck_y - 4], [cx - w[2], ys[1]], [cx - w[1], ys[0]]])

    def turned(path):  # the same sand after a half turn about the centre
        return shape_path([[512 - x, 512 - y] for x, y in path["v"]])

    floor = 512 - top_y - 8
    fw = wall(top_y + 8)

    def pile(h):
        return shape_path([[cx + fw, floor], [cx - fw, floor], [cx - 70, floor - 0.35 * h], [cx - 36, floor - 0.8 * h],
                           [cx - 8, floor - h], [cx + 8, floor - h], [cx + 36, floor - 0.8 * h], [cx + 70, floor - 0.35 * h]])

    full = 176
    levels = sampled(lambda t: top_sand(full + (neck_y - 4 - full) * min(1, t / drain_end) ** 0.9), 0, drain_end, 6)
    sand = lambda y0, y1: lgrad([(0, 0xFFDA70), (1, 0xF2A33A)], [cx, y0], [cx, y1])
    top = group("top sand", [sh(levels), sand(170, 252)])
    grow = [(t, pile(86 * min(1, t / drain_end)), "lin") for t in range(0, drain_end + 1, 6)]
    grow += [(flip0 + 20, pile(86), "inout"), (flip1, turned(top_sand(full)), "lin"), (n, turned(top_sand(full)))]
    bottom = group("bottom sand", [sh(keyed(grow)), sand(260, 360)])
    stream_o = keyed([(0, 0, "lin"), (6, 100, "lin"), (drain_end - 6, 100, "lin"), (drain_end, 0, "lin"), (n, 0)])
    stream = group("stream", [rect(cx, 306, 6, 100, 3), fill(0xF7B84A, stream_o)])
    cap_grad = lambda y0, y1: lgrad([(0, 0xC98A52), (1, 0x8A5230)], [cx, y0], [cx, y1])
    caps = [group("cap top", [sh(rounded_rect_path(cx, 132, 276, 34, 14)), cap_grad(115, 149)]),
            group("cap bottom", [sh(rounded_rect_path(cx, 380, 276, 34, 14)), cap_grad(397, 363)])]
    posts = [group("post %d" % i, [sh(rounded_rect_path(cx + dx, 256, 16, 230, 8)), fill(0xA86A3C)]) for i, dx in
             enumerate((-120, 120))]
    turn = keyed([(0, 0, "lin"), (flip0, 0, "inout"), (flip1, 180, "lin"), (n, 180)])
    body = layer("hourglass", posts + [stream, top, bottom, glass, glass_hi] + caps, n, r=turn)
    return document("hourglass", n, [body])


def globe():
    n = 180  # 3 s per turn
    cx = cy = 256
    r = 160
    ocean = group("ocean", [ellipse(cx, cy, 2 * r),
                            rgrad([(0, 0x7CC8FF), (0.6, 0x3B82F0), (1, 0x2049B8)], [cx - 60, cy - 70], [cx + r, cy + r])])
    period = 420
    shapes = [
        [(-120, -70), (-40, -110), (30, -80), (10, -20), (-50, 10), (-110, -10)],
        [(-60, 30), (0, 20), (20, 80), (-20, 140), (-60, 110)],
        [(80, -120), (170, -100), (190, -30), (120, 10), (70, -40)],
        [(130, 50), (200, 60), (190, 120), (140, 110)],
    ]
    lands = []
    for copy in (0, period):
        for i, pts in enumerate(shapes):
            pts2 = [(cx + x + copy - 40, cy + y) for x, y in pts]
            lands.append(group("land %d.%d" % (copy, i), [sh(smooth_closed(pts2)),
                                                          lgrad([(0, 0x6EE08F), (1, 0x2FA45E)], [cx, cy - 140], [cx, cy + 140])]))
    slide = keyed([(0, [0, 0], "lin"), (n, [-period, 0])])
    land_layer = layer("land", [{"ty": "gr", "nm": "lands", "it": list(reversed(lands)) + [tr(p=slide)]}], n,
                       masks=[circle_path(cx, cy, r)])
    grid = []
    for dy, w in ((-80, 276), (0, 320), (80, 276)):
        grid.append(group("lat %d" % dy, [ellipse(cx, cy + dy, w, 30), stroke(0xFFFFFF, 4, opacity=18)]))
    meridians = []
    for i in range(3):
        def width(t, i=i):
            ph = (t / n + i / 3) % 1.0
            return abs(math.cos(math.pi * ph)) * 2 * r * 0.98 + 1
        meridians.append(group("meridian %d" % i, [{"ty": "el", "p": static([cx, cy]),
                                                     "s": sampled(lambda t, w=width: [w(t), 2 * r * 0.98], 0, n, 6), "d": 1},
                                                    stroke(0xFFFFFF, 4, opacity=14)]))
    shade = group("shade", [ellipse(cx, cy, 2 * r), rgrad([(0, 0x0B1550), (1, 0x0B1550)], [cx - 40, cy - 50],
                                                          [cx + r + 20, cy + r], opacity=70,
                                                          alphas=[(0, 0), (0.65, 0), (1, 1)])])
    hi = group("highlight", [ellipse(cx - 62, cy - 78, 120, 70), rgrad([(0, 0xFFFFFF), (1, 0x7CC8FF)], [cx - 62, cy - 78],
                                                                       [cx, cy - 78], opacity=30)])
    ring = group("ring", [ellipse(cx, cy, 2 * r + 8), stroke(0x9FD2FF, 6, opacity=40)])
    base = layer("globe", [ocean], n)
    top = layer("globe light", grid + meridians + [shade, hi, ring], n)
    return document("globe", n, [base, land_layer, top])


def down():
    n = 72  # 1.2 s
    arrow = shape_path([[-34, -120], [34, -120], [34, 10], [92, 10], [0, 118], [-92, 10], [-34, 10]])
    body = group("arrow", [sh(arrow), lgrad([(0, 0x8FE9FF), (0.55, 0x4F7CFF), (1, 0x6D5CFF)], [0, -120], [0, 118]),
                           lgrad_stroke([(0, 0x8FE9FF), (0.55, 0x4F7CFF), (1, 0x6D5CFF)], [0, -120], [0, 118], 26)])
    hi = group("light", [sh(shape_path([[-22, -108], [-8, -108], [-8, 14], [-22, 14]])), fill(0xFFFFFF, 28)])
    move = keyed([(0, [256, 204], "in"), (30, [256, 240], "out"), (38, [256, 246], "soft"), (n, [256, 204])])
    squash = keyed([(0, [125, 125], "in"), (30, [125, 125], "out"), (38, [135, 112], "soft"), (52, [122, 129], "soft"),
                    (n, [125, 125])])
    arrow_layer = layer("arrow", [body, hi], n, p=move, a=(0, 0), s=squash)
    chevrons = []
    for i, (y, t0) in enumerate(((440, 26), (482, 34))):
        o = keyed([(0, 0, "lin"), (t0, 0, "out"), (t0 + 10, 90 - 30 * i, "soft"), (t0 + 30, 0, "lin"), (n, 0)])
        chevrons.append(layer("chevron %d" % i, [group("c", [sh(shape_path([[-44, -14], [0, 16], [44, -14]], False)),
                                                              stroke(0x8FB3FF, 16)])], n, p=(256, y), a=(0, 0), o=o))
    return document("down", n, chevrons + [arrow_layer])


def lock():
    n = 120
    lift = keyed([(0, [256, 256], "lin"), (30, [256, 256], "out"), (44, [256, 222], "soft"), (70, [256, 222], "in"),
                  (80, [256, 262], "out"), (88, [256, 254], "soft"), (96, [256, 256], "lin"), (n, [256, 256])])
    arc = arc_path(256, 196, 80, 180, 360)
    loop = shape_path([[176, 300]] + arc["v"] + [[336, 300]], False, [[0, 0]] + arc["i"] + [[0, 0]],
                      [[0, 0]] + arc["o"] + [[0, 0]])
    shackle = layer("shackle", [group("shackle", [sh(loop),
                                                  lgrad_stroke([(0, 0xEEF2FA), (1, 0x8C96AC)], [176, 120], [336, 300], 40, cap=1)]),
                                group("shackle light", [sh(arc_path(256, 196, 80, 200, 260)), stroke(0xFFFFFF, 10, opacity=45)])],
                    n, p=lift)
    body = [group("body", [sh(rounded_rect_path(256, 334, 270, 206, 44)),
                           lgrad([(0, 0xFFE07A), (0.6, 0xF7B733), (1, 0xE38A1C)], [140, 240], [380, 440])]),
            group("body light", [sh(rounded_rect_path(256, 262, 226, 40, 20)), fill(0xFFFFFF, 25)]),
            group("keyhole", [ellipse(256, 320, 44), fill(0x6B3F10)]),
            group("keyhole slot", [sh(shape_path([[246, 328], [266, 328], [274, 384], [238, 384]])), fill(0x6B3F10)])]
    jolt = keyed([(0, [100, 100], "lin"), (78, [100, 100], "out"), (84, [106, 95], "soft"), (94, [98, 102], "soft"),
                  (104, [100, 100], "lin"), (n, [100, 100])])
    body_layer = layer("body", body, n, p=(256, 436), a=(256, 436), s=jolt)
    sparks = layer("sparks", [spark("spark a", 386, 196, 56, 0xFFF3B0, 80, 104, n),
                              spark("spark b", 126, 236, 38, 0xFFFFFF, 86, 108, n),
                              spark("spark c", 408, 286, 30, 0xFFE07A, 90, 112, n)], n)
    return document("lock", n, [shackle, body_layer, sparks])


def bolt():
    n = 90  # 1.5 s
    pts = [[292, 40], [136, 288], [240, 288], [206, 472], [380, 208], [272, 208], [316, 40]]
    colours = [(0, 0xFFF59A), (0.5, 0xFFCB2E), (1, 0xFF9A1A)]
    glow_o = keyed([(0, 35, "soft"), (20, 75, "soft"), (50, 30, "soft"), (n, 35)])
    glow = layer("glow", [group("glow", [ellipse(256, 256, 420), rgrad([(0, 0xFFD84A), (1, 0xFFD84A)], [256, 256], [466, 256], opacity=glow_o,
                                                               alphas=[(0, 0.8), (1, 0)])])], n)
    bolt_g = group("bolt", [sh(shape_path(pts)), lgrad(colours, [200, 40], [320, 472]),
                            lgrad_stroke(colours, [200, 40], [320, 472], 22)])
    hi = group("bolt light", [sh(shape_path([[286, 66], [300, 66], [176, 270], [160, 270]])), fill(0xFFFFFF, 45)])
    pulse = keyed([(0, [100, 100], "out"), (12, [112, 112], "soft"), (30, [96, 96], "soft"), (48, [102, 102], "soft"), (n, [100, 100])])
    tilt = keyed([(0, 0, "out"), (12, -5, "soft"), (30, 3, "soft"), (48, 0, "lin"), (n, 0)])
    b = layer("bolt", [bolt_g, hi], n, s=pulse, r=tilt)
    sparks = []
    for i, (ang, dist, size) in enumerate(((-40, 190, 26), (150, 180, 22), (60, 200, 18), (230, 170, 20))):
        a = math.radians(ang)
        x1, y1 = 256 + math.cos(a) * dist, 256 + math.sin(a) * dist
        x0, y0 = 256 + math.cos(a) * 120, 256 + math.sin(a) * 120
        t0 = 8 + i * 6
        pos = keyed([(0, [x0, y0], "lin"), (t0, [x0, y0], "out"), (t0 + 30, [x1, y1], "lin"), (n, [x1, y1])])
        o = keyed([(0, 0, "lin"), (t0, 0, "out"), (t0 + 6, 100, "soft"), (t0 + 30, 0, "lin"), (n, 0)])
        sparks.append(layer("spark %d" % i, [group("s", [ellipse(0, 0, size), fill(0xFFF3B0)])], n, p=pos, a=(0, 0), o=o))
    return document("bolt", n, [glow] + sparks + [b])


def shield():
    n = 150  # 2.5 s
    outline = smooth_closed([(256, 52), (330, 86), (420, 102), (412, 250), (368, 368), (256, 462), (144, 368),
                             (100, 250), (92, 102), (182, 86)], tension=0.3)
    inner = smooth_closed([(256, 88), (318, 116), (388, 128), (382, 250), (344, 350), (256, 424), (168, 350),
                           (130, 250), (124, 128), (194, 116)], tension=0.3)
    base = group("shield", [sh(outline), lgrad([(0, 0x7FB0FF), (0.5, 0x4F7CFF), (1, 0x6D5CFF)], [120, 60], [400, 460])])
    face = group("face", [sh(inner), lgrad([(0, 0x3F6BF0), (1, 0x4B3FCF)], [150, 100], [360, 420])])
    rim = group("rim", [sh(inner), stroke(0xBFD3FF, 6, opacity=55)])
    draw = keyed([(0, 0, "lin"), (8, 0, "out"), (38, 100, "lin"), (n, 100)])
    undo = keyed([(0, 0, "lin"), (124, 0, "in"), (144, 100, "lin"), (n, 100)])
    check = group("check", [sh(shape_path([[180, 262], [236, 316], [336, 204]], False)), trim(undo, draw),
                            stroke(0xFFFFFF, 36, cap=2, join=2)])
    bump = keyed([(0, [100, 100], "lin"), (30, [100, 100], "out"), (40, [106, 106], "soft"), (56, [100, 100], "lin"), (n, [100, 100])])
    body = layer("shield", [base, face, rim, check], n, p=(256, 256), s=bump)
    sweep = keyed([(0, [40, 256], "lin"), (58, [40, 256], "inout"), (100, [500, 256], "lin"), (n, [500, 256])])
    band = shape_path([[-40, -240], [20, -240], [40, 240], [-20, 240]])
    shine = layer("shine", [group("band", [sh(band), fill(0xFFFFFF, 30)], p=sweep)], n, masks=[outline])
    return document("shield", n, [body, shine])


def phone():
    n = 120
    wiggle = keyed([(0, 0, "lin"), (6, -7, "soft"), (12, 7, "soft"), (18, -7, "soft"), (24, 7, "soft"), (30, -4, "soft"),
                    (36, 0, "lin"), (n, 0)])
    frame = group("frame", [sh(rounded_rect_path(256, 256, 196, 352, 40)),
                            lgrad([(0, 0x3A4258), (1, 0x1A1F30)], [180, 80], [330, 432])])
    edge = group("edge", [sh(rounded_rect_path(256, 256, 196, 352, 40)), stroke(0x8791AD, 6, opacity=70)])
    glow_o = keyed([(0, 100, "soft"), (60, 80, "soft"), (n, 100)])
    screen = group("screen", [sh(rounded_rect_path(256, 262, 168, 304, 26)),
                              lgrad([(0, 0x4F7CFF), (0.6, 0x6D5CFF), (1, 0xB05CD8)], [190, 110], [320, 414], opacity=glow_o)])
    notch = group("notch", [sh(rounded_rect_path(256, 124, 60, 14, 7)), fill(0x10131F)])
    # a round badge with a check on the screen
    badge = group("badge", [ellipse(256, 246, 96), fill(0xFFFFFF, 92)])
    tick = group("tick", [sh(shape_path([[232, 248], [250, 266], [282, 230]], False)), stroke(0x4F7CFF, 12)])
    bar = group("bar", [sh(rounded_rect_path(256, 334, 96, 14, 7)), fill(0xFFFFFF, 45)])
    bar2 = group("bar2", [sh(rounded_rect_path(256, 360, 64, 12, 6)), fill(0xFFFFFF, 28)])
    shine = group("shine", [sh(shape_path([[176, 112], [236, 112], [176, 232]])), fill(0xFFFFFF, 10)])
    body = layer("phone", [frame, screen, notch, badge, tick, bar, bar2, shine, edge], n, p=(256, 256), r=wiggle)
    waves = []
    for i, side in enumerate((-1, 1)):
        for j, (r, t0) in enumerate(((150, 2), (190, 10))):
            a0, a1 = (150, 210) if side < 0 else (-30, 30)
            o = keyed([(0, 0, "lin"), (t0, 0, "out"), (t0 + 8, 85 - 25 * j, "soft"), (t0 + 36, 0, "lin"), (n, 0)])
            s = keyed([(0, [90, 90], "lin"), (t0, [90, 90], "out"), (t0 + 36, [108, 108], "lin"), (n, [108, 108])])
            waves.append(layer("wave %d.%d" % (i, j), [group("arc", [sh(arc_path(256, 256, r, a0, a1)), stroke(0x8FB3FF, 14)])],
                               n, s=s, o=o))
    return document("phone", n, waves + [body])


PICTURES = {"laptop": laptop, "sync": sync, "hourglass": hourglass, "globe": globe, "down": down,
            "lock": lock, "bolt": bolt, "shield": shield, "phone": phone}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets", "emoji")
    os.makedirs(out, exist_ok=True)
    for name, make in PICTURES.items():
        doc = rnd(make())
        data = json.dumps(doc, separators=(",", ":"), ensure_ascii=True).encode()
        path = os.path.join(out, name + ".tgs")
        # mtime 0 keeps the output identical from run to run
        with open(path, "wb") as f:
            f.write(gzip.compress(data, compresslevel=9, mtime=0))
        print("%-10s %6d bytes json, %5d bytes tgs, %.2f s" % (name, len(data), os.path.getsize(path), doc["op"] / FPS))


if __name__ == "__main__":
    main()
