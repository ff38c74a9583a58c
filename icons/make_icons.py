#!/usr/bin/env python3
"""Draws every HUD, suggestion, texture and toolbar icon of Dravvel into this folder, and the
stipple texture into ../images.

Standard library only: shapes are signed distance functions in pixel units, filled with
analytic anti-aliasing (coverage = clamp(0.5 - distance)) and composited "over" in straight
alpha, then written as 8-bit RGBA PNG files with zlib. Run it from anywhere:

    python3 icons/make_icons.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Palette
PLATE = (38, 50, 70, 235)
PLATE_EDGE = (150, 172, 205, 255)
INK = (245, 247, 250, 255)
SHADE = (175, 190, 215, 255)
ACCENT = (255, 168, 38, 255)
RED = (222, 58, 48, 255)
BLUE = (84, 164, 255, 255)
GREEN = (92, 200, 110, 255)
DARK = (20, 26, 36, 255)


# ---------------------------------------------------------------- distance functions

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Scaled-circle approximation; exact enough for anti-aliasing of convex icons.
    s = min(rx, ry)
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * s


def box(x0, y0, x1, y1, r=0.0):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return d


def seg_dist(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    L = dx * dx + dy * dy
    t = 0.0 if L == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / L))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def line(points, width):
    """A thick polyline with round joints and caps."""
    segs = list(zip(points, points[1:]))
    half = width / 2
    return lambda x, y: min(seg_dist(x, y, a[0], a[1], b[0], b[1]) for a, b in segs) - half


def polygon(points):
    n = len(points)

    def d(x, y):
        best = min(seg_dist(x, y, *points[i], *points[(i + 1) % n]) for i in range(n))
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < xi + (y - yi) * (xj - xi) / (yj - yi):
                inside = not inside
            j = i
        return -best if inside else best
    return d


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def arc(cx, cy, r, a0, a1, width):
    """Arc from angle a0 to a1 (degrees, counter-clockwise on screen, y down), round caps."""
    pts = []
    steps = 48
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    return line(pts, width)


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


def smooth_union(a, b, k):
    def d(x, y):
        da, db = a(x, y), b(x, y)
        h = max(k - abs(da - db), 0.0) / k
        return min(da, db) - h * h * k * 0.25
    return d


def outline(f, width):
    return lambda x, y: abs(f(x, y)) - width / 2


def arrow_head(tipx, tipy, dirx, diry, length, half_width):
    L = math.hypot(dirx, diry)
    ux, uy = dirx / L, diry / L
    bx, by = tipx - ux * length, tipy - uy * length
    return polygon([(tipx, tipy), (bx - uy * half_width, by + ux * half_width), (bx + uy * half_width, by - ux * half_width)])


# ---------------------------------------------------------------- canvas

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def draw(self, f, colour, bounds=None):
        """colour: RGBA tuple or a function (x, y) -> RGBA tuple."""
        x0, y0, x1, y1 = bounds if bounds else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        fixed = not callable(colour)
        for py in range(y0, y1):
            for px in range(x0, x1):
                x, y = px + 0.5, py + 0.5
                cov = 0.5 - f(x, y)
                if cov <= 0:
                    continue
                cov = min(cov, 1.0)
                c = colour if fixed else colour(x, y)
                a = cov * c[3] / 255.0
                p = self.px[py * self.w + px]
                da = p[3]
                oa = a + da * (1 - a)
                if oa <= 0:
                    continue
                for i in range(3):
                    p[i] = (c[i] * a + p[i] * da * (1 - a)) / oa
                p[3] = oa

    def fill_all(self, colour):
        for p in self.px:
            p[0], p[1], p[2], p[3] = colour[0], colour[1], colour[2], colour[3] / 255.0

    def save(self, name, folder=HERE):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                p = self.px[y * self.w + x]
                raw += bytes(max(0, min(255, int(round(v)))) for v in (p[0], p[1], p[2], p[3] * 255))

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(png)


def vertical_gradient(top, bottom, y0, y1):
    def c(x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(4))
    return c


def button(w=64, h=64, plate=PLATE, edge=PLATE_EDGE):
    """The common button plate: a rounded square with a light rim and a soft top sheen."""
    c = Canvas(w, h)
    r = min(w, h) * 0.18
    c.draw(box(1.5, 1.5, w - 1.5, h - 1.5, r), edge)
    body = tuple(min(255, v + 22) for v in plate[:3]) + (plate[3],)
    c.draw(box(3.5, 3.5, w - 3.5, h - 3.5, r - 2), vertical_gradient(body, plate, 3, h - 3))
    return c


# ---------------------------------------------------------------- icons

def close_x():
    c = button(plate=(150, 36, 32, 240), edge=(250, 190, 180, 255))
    c.draw(union(line([(19, 19), (45, 45)], 8), line([(45, 19), (19, 45)], 8)), INK)
    return c


def popup_arrow(down):
    c = button(64, 32)
    pts = [(18, 10), (46, 10), (32, 24)] if down else [(18, 23), (46, 23), (32, 9)]
    c.draw(polygon(pts), INK)
    return c


def zoom():
    c = button()
    c.draw(line([(37, 37), (52, 52)], 9), ACCENT)
    c.draw(circle(27, 27, 15), (70, 100, 140, 255))
    c.draw(ring(27, 27, 15, 5), INK)
    c.draw(union(line([(20, 27), (34, 27)], 4), line([(27, 20), (27, 34)], 4)), INK)
    return c


def pan():
    c = button()
    cx = cy = 32
    shaft = union(line([(14, cy), (50, cy)], 5), line([(cx, 14), (cx, 50)], 5))
    heads = union(arrow_head(56, cy, 1, 0, 11, 8), arrow_head(8, cy, -1, 0, 11, 8),
                  arrow_head(cx, 8, 0, -1, 11, 8), arrow_head(cx, 56, 0, 1, 11, 8))
    c.draw(union(shaft, heads), INK)
    c.draw(circle(cx, cy, 5), ACCENT)
    return c


def orbit():
    c = button()
    c.draw(circle(32, 32, 10), lambda x, y: (120 + 2 * (44 - y), 175, 255, 255))
    c.draw(arc(32, 32, 21, 80, 370, 5), INK)
    # Arrow head at the end of the arc, along its counter-clockwise tangent.
    a = math.radians(370)
    ex, ey = 32 + 21 * math.cos(a), 32 - 21 * math.sin(a)
    tx, ty = -math.sin(a), -math.cos(a)
    c.draw(arrow_head(ex + 7 * tx, ey + 7 * ty, tx, ty, 13, 8), INK)
    return c


# Oblique cube: front square and back square offset up and right.
CUBE_FRONT = [(14, 24), (40, 24), (40, 50), (14, 50)]
CUBE_BACK = [(24, 14), (50, 14), (50, 40), (24, 40)]
CUBE_FACES = {
    "Front": CUBE_FRONT,
    "Back": CUBE_BACK,
    "Top": [CUBE_FRONT[0], CUBE_FRONT[1], CUBE_BACK[1], CUBE_BACK[0]],
    "Bottom": [CUBE_FRONT[3], CUBE_FRONT[2], CUBE_BACK[2], CUBE_BACK[3]],
    "Left": [CUBE_FRONT[0], CUBE_BACK[0], CUBE_BACK[3], CUBE_FRONT[3]],
    "Right": [CUBE_FRONT[1], CUBE_BACK[1], CUBE_BACK[2], CUBE_FRONT[2]],
}


def view(face):
    c = button()
    hidden = face in ("Back", "Bottom", "Left")
    # Hidden faces show through the wireframe in a softer tone.
    c.draw(polygon(CUBE_FACES[face]), (255, 168, 38, 150 if hidden else 255))
    edges = []
    for quad in (CUBE_FRONT, CUBE_BACK):
        edges.append(quad + [quad[0]])
    for i in range(4):
        edges.append([CUBE_FRONT[i], CUBE_BACK[i]])
    for e in edges:
        c.draw(line(e, 2.5), INK)
    return c


def cancel():
    c = button()
    c.draw(circle(32, 32, 20), RED)
    c.draw(union(line([(23, 23), (41, 41)], 6), line([(41, 23), (23, 41)], 6)), INK)
    return c


def blob_shade(cx, cy, r, base):
    """Sphere-like shading: light from the upper left."""
    def col(x, y):
        t = max(0.0, min(1.0, 1 - math.hypot(x - (cx - r * 0.4), y - (cy - r * 0.4)) / (1.6 * r)))
        return tuple(base[i] * (0.55 + 0.45 * t) + 255 * 0.35 * t * t for i in range(3)) + (255,)
    return col


def blobby_sweep():
    c = button()
    shape = smooth_union(smooth_union(ellipse(26, 36, 15, 12), ellipse(40, 28, 13, 11), 10), circle(38, 42, 8), 8)
    c.draw(shape, blob_shade(32, 32, 20, (110, 185, 255)))
    c.draw(outline(shape, 1.5), INK)
    return c


def linear_sweep():
    c = button()
    back = box(24, 12, 52, 40, 8)
    front = box(12, 24, 40, 52, 8)
    c.draw(back, (70, 120, 190, 255))
    c.draw(union(line([(16, 27), (28, 15)], 2), line([(37, 49), (49, 37)], 2), line([(37, 27), (49, 15)], 2)), SHADE)
    c.draw(front, (120, 185, 255, 255))
    c.draw(outline(front, 2), INK)
    c.draw(outline(back, 1.5), SHADE)
    return c


def blend_blobby_sweep():
    c = button()
    ground = box(6, 40, 58, 56, 3)
    blob = ellipse(32, 28, 14, 13)
    c.draw(ground, (120, 132, 150, 255))
    c.draw(smooth_union(blob, ground, 12), blob_shade(32, 30, 18, (110, 185, 255)))
    c.draw(outline(smooth_union(blob, ground, 12), 1.5), INK)
    return c


def cut_surface():
    c = button()
    solid = box(8, 16, 56, 52, 4)
    hole = ellipse(32, 30, 14, 10)
    c.draw(subtract(solid, hole), (120, 185, 255, 255))
    c.draw(outline(hole, 2.5), RED)
    c.draw(outline(solid, 1.5), INK)
    return c


def revolution():
    c = button()
    profile = [(24, 12), (40, 12), (38, 20), (46, 34), (44, 46), (36, 53), (28, 53), (20, 46), (18, 34), (26, 20)]
    vase = polygon(profile)
    c.draw(vase, lambda x, y: (90 + 2.5 * (x - 18), 150 + 1.2 * (x - 18), 240, 255))
    c.draw(outline(vase, 1.5), INK)
    c.draw(line([(32, 6), (32, 58)], 1.5), ACCENT)
    c.draw(outline(ellipse(32, 12, 8, 3), 1.5), INK)
    c.draw(arc(32, 34, 18, 200, 340, 3), ACCENT)
    c.draw(arrow_head(49, 40, 0.5, -1, 8, 5), ACCENT)
    return c


def surface_points_line():
    c = button()
    c.draw(box(6, 40, 58, 58, 3), (120, 132, 150, 255))
    pts = [(10, 44), (20, 30), (32, 24), (44, 26), (54, 16)]
    c.draw(line(pts, 3), INK)
    for p in pts:
        c.draw(circle(p[0], p[1], 4), ACCENT)
    return c


def sweep_resize():
    c = button()
    c.draw(box(18, 18, 46, 46, 6), (110, 170, 240, 255))
    c.draw(line([(12, 32), (52, 32)], 4), INK)
    c.draw(union(arrow_head(58, 32, 1, 0, 10, 8), arrow_head(6, 32, -1, 0, 10, 8)), INK)
    return c


def join_union():
    c = button()
    shape = union(circle(25, 32, 14), circle(40, 32, 14))
    c.draw(shape, (110, 185, 255, 255))
    c.draw(outline(shape, 2), INK)
    return c


def join_blend():
    c = button()
    shape = smooth_union(circle(22, 32, 12), circle(44, 32, 12), 18)
    c.draw(shape, blob_shade(32, 32, 20, (110, 185, 255)))
    c.draw(outline(shape, 2), INK)
    return c


def blend_power():
    c = button()
    shape = smooth_union(circle(22, 38, 11), circle(44, 38, 11), 12)
    c.draw(shape, blob_shade(32, 38, 20, (110, 185, 255)))
    c.draw(outline(shape, 1.5), INK)
    # A gauge: how strongly the two blend.
    c.draw(arc(32, 38, 26, 40, 140, 3.5), ACCENT)
    c.draw(line([(32, 38), (44, 16)], 3), ACCENT)
    c.draw(circle(32, 38, 3), ACCENT)
    return c


def sphere_radius():
    c = button()
    c.draw(circle(32, 32, 22), blob_shade(32, 32, 22, (110, 185, 255)))
    c.draw(ring(32, 32, 22, 2), INK)
    c.draw(line([(32, 32), (52, 23)], 3), ACCENT)
    c.draw(circle(32, 32, 3.5), ACCENT)
    return c


def smooth_diff_sharpness():
    c = button()
    solid = box(10, 14, 54, 52, 0)
    bite = circle(54, 14, 20)
    c.draw(subtract(solid, bite), (110, 185, 255, 255))
    c.draw(outline(subtract(solid, bite), 2), INK)
    # The sharp creases the sharpness controls.
    c.draw(union(circle(34, 14, 3.5), circle(54, 34, 3.5)), ACCENT)
    return c


def mesh_resolution():
    c = button()
    n, x0, y0, s = 4, 10, 10, 11
    c.draw(box(x0, y0, x0 + n * s, y0 + n * s, 0), (70, 110, 170, 255))
    lines = []
    for i in range(n + 1):
        lines.append(line([(x0 + i * s, y0), (x0 + i * s, y0 + n * s)], 1.6))
        lines.append(line([(x0, y0 + i * s), (x0 + n * s, y0 + i * s)], 1.6))
    for i in range(n):
        for j in range(n):
            lines.append(line([(x0 + i * s, y0 + (j + 1) * s), (x0 + (i + 1) * s, y0 + j * s)], 1.2))
    for f in lines:
        c.draw(f, INK)
    return c


def open_folder():
    c = button()
    c.draw(box(10, 18, 30, 26, 3), (220, 160, 40, 255))
    c.draw(box(10, 22, 54, 50, 3), (230, 175, 50, 255))
    c.draw(polygon([(14, 30), (58, 30), (52, 50), (8, 50)]), (255, 210, 90, 255))
    c.draw(outline(polygon([(14, 30), (58, 30), (52, 50), (8, 50)]), 1.5), (120, 80, 10, 255))
    return c


def checker_patch(c, x0, y0, x1, y1, squares=4):
    sx, sy = (x1 - x0) / squares, (y1 - y0) / squares

    def col(x, y):
        i, j = int((x - x0) // sx), int((y - y0) // sy)
        return (235, 235, 240, 255) if (i + j) % 2 == 0 else (90, 150, 230, 255)
    c.draw(box(x0, y0, x1, y1, 0), col)


def dashed(points, width, dash=5, gap=4):
    """A closed dashed outline."""
    pts = points + [points[0]]
    pieces = []
    carry = 0.0
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        L = math.hypot(bx - ax, by - ay)
        t = -carry
        while t < L:
            s0, s1 = max(t, 0), min(t + dash, L)
            if s1 > s0:
                pieces.append(line([(ax + (bx - ax) * s0 / L, ay + (by - ay) * s0 / L),
                                    (ax + (bx - ax) * s1 / L, ay + (by - ay) * s1 / L)], width))
            t += dash + gap
        carry = t - L
    return union(*pieces)


LOOP = [(32 + 17 * math.cos(a) + 3 * math.cos(3 * a), 32 + 14 * math.sin(a)) for a in
        [i * 2 * math.pi / 24 for i in range(24)]]


def surface_crop():
    c = button()
    checker_patch(c, 10, 10, 54, 54)
    c.draw(subtract(box(10, 10, 54, 54, 0), polygon(LOOP)), (20, 26, 36, 170))
    c.draw(dashed(LOOP, 2.5), ACCENT)
    return c


def blur_patch():
    c = button()
    checker_patch(c, 10, 10, 54, 54)

    def glow(x, y):
        t = max(0.0, 1 - math.hypot(x - 32, y - 32) / 22)
        return (255, 255, 255, int(255 * t * t * 0.9))
    c.draw(box(10, 10, 54, 54, 0), glow)
    c.draw(outline(box(10, 10, 54, 54, 0), 2), INK)
    return c


def blur_region():
    c = button()
    checker_patch(c, 10, 10, 54, 54)
    c.draw(polygon(LOOP), (225, 230, 240, 215))
    c.draw(dashed(LOOP, 2.5), ACCENT)
    return c


def create_patch():
    c = button()
    checker_patch(c, 8, 16, 44, 52)
    c.draw(outline(box(8, 16, 44, 52, 0), 2), INK)
    c.draw(circle(46, 18, 12), GREEN)
    c.draw(union(line([(40, 18), (52, 18)], 4), line([(46, 12), (46, 24)], 4)), INK)
    return c


def copy_patch():
    c = button()
    checker_patch(c, 8, 8, 38, 38, 3)
    c.draw(outline(box(8, 8, 38, 38, 0), 2), SHADE)
    checker_patch(c, 24, 24, 56, 56, 3)
    c.draw(outline(box(24, 24, 56, 56, 0), 2.5), INK)
    return c


def scissors(c, colour):
    c.draw(union(ring(18, 46, 7, 3.5), ring(46, 46, 7, 3.5)), colour)
    c.draw(polygon([(22, 40), (25, 38), (48, 8), (44, 10)]), colour)
    c.draw(polygon([(42, 40), (39, 38), (16, 8), (20, 10)]), colour)
    c.draw(circle(32, 29, 2.5), DARK)


def cut_texture():
    c = button()
    c.draw(dashed([(8, 22), (56, 22), (56, 56), (8, 56)], 2), SHADE)
    scissors(c, INK)
    return c


def paste_texture():
    c = button()
    c.draw(box(12, 12, 46, 56, 4), (170, 120, 70, 255))
    c.draw(box(22, 8, 36, 16, 3), SHADE)
    checker_patch(c, 28, 28, 56, 56, 3)
    c.draw(outline(box(28, 28, 56, 56, 0), 2), INK)
    return c


def vector_stroke():
    c = button()
    c.draw(line([(12, 50), (42, 20)], 6), INK)
    c.draw(arrow_head(52, 10, 1, -1, 16, 10), ACCENT)
    return c


def vector_polyline():
    c = button()
    pts = [(10, 48), (24, 22), (38, 42), (54, 14)]
    c.draw(line(pts, 6), INK)
    for p in pts:
        c.draw(circle(p[0], p[1], 4), ACCENT)
    return c


# Textures: not buttons, used on surfaces.

def red_square():
    # Pure white inside becomes transparent when loaded; the red frame marks a patch's square.
    c = Canvas(64, 64)
    c.fill_all((255, 255, 255, 255))
    c.draw(outline(box(2, 2, 62, 62, 0), 4), (230, 20, 20, 255))
    return c


def line_texture():
    # A stroke body running along the first texture axis.
    c = Canvas(64, 64)
    c.draw(box(-10, 22, 74, 42, 0), (20, 20, 24, 255))
    return c


def round_endcap_texture():
    c = Canvas(64, 64)
    c.draw(union(box(24, 22, 74, 42, 0), circle(24, 32, 10)), (20, 20, 24, 255))
    return c


def triangle_endcap_texture():
    c = Canvas(64, 64)
    c.draw(union(box(30, 22, 74, 42, 0), polygon([(4, 32), (32, 12), (32, 52)])), (20, 20, 24, 255))
    return c


def stipple():
    # One round ink dot on transparent ground: the texture of the stippled point display.
    # Its colour replaces the fragment's and an alpha test drops the transparent corners.
    c = Canvas(32, 32)
    c.draw(circle(16, 16, 12), (20, 20, 24, 255))
    return c


# Images below the resource root's "images" folder.
IMAGES = {
    "stipple.png": stipple,
}

ICONS = {
    "closeX.png": close_x,
    "PopUpDownArrow.png": lambda: popup_arrow(True),
    "PopUpUpArrow.png": lambda: popup_arrow(False),
    "zoom.png": zoom,
    "pan.png": pan,
    "orbit.png": orbit,
    "viewFront.png": lambda: view("Front"),
    "viewBack.png": lambda: view("Back"),
    "viewTop.png": lambda: view("Top"),
    "viewBottom.png": lambda: view("Bottom"),
    "viewLeft.png": lambda: view("Left"),
    "viewRight.png": lambda: view("Right"),
    "cancel.png": cancel,
    "blobbySweep.png": blobby_sweep,
    "linearSweep.png": linear_sweep,
    "blendBlobbySweep.png": blend_blobby_sweep,
    "cutSurface.png": cut_surface,
    "revolution.png": revolution,
    "surfacePointsLine.png": surface_points_line,
    "sweepResize.png": sweep_resize,
    "joinUnion.png": join_union,
    "joinBlend.png": join_blend,
    "blendPower.png": blend_power,
    "sphereRadius.png": sphere_radius,
    "smoothDiffSharpness.png": smooth_diff_sharpness,
    "meshResolution.png": mesh_resolution,
    "open.png": open_folder,
    "surfaceCrop.png": surface_crop,
    "blurPatch.png": blur_patch,
    "blurRegion.png": blur_region,
    "createPatch.png": create_patch,
    "copyPatch.png": copy_patch,
    "cutTexture.png": cut_texture,
    "pasteTexture.png": paste_texture,
    "vectorStroke.png": vector_stroke,
    "vectorPolyLine.png": vector_polyline,
    "redsquare.png": red_square,
    "lineTexture.png": line_texture,
    "roundEndcapTexture.png": round_endcap_texture,
    "triangleEndcapTexture.png": triangle_endcap_texture,
}


def main():
    for name, make in ICONS.items():
        make().save(name)
    images = os.path.join(os.path.dirname(HERE), "images")
    os.makedirs(images, exist_ok=True)
    for name, make in IMAGES.items():
        make().save(name, images)
    print("wrote %d icons to %s and %d images to %s" % (len(ICONS), HERE, len(IMAGES), images))


if __name__ == "__main__":
    main()
