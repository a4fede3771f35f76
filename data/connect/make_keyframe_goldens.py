#!/usr/bin/env python3
"""Writes the golden keyframe texts of the connect tests into keyframes/.

The motion is built from per-frame parameters so that the tracking texts can
be checked by hand: under "Motion Tracking" the effective transformation of
frame 3 + k (k = 0..9) on a 200 by 100 frame is

    linear part  R(25 + 20k degrees) diag(1 + 0.05k, 1.2 - 0.03k) [[1, 0], [tan(5 + k degrees), 1]]
    centre       (100, 50) carried to (100 + 6k, 50 + k*k/2)

so the "Affine (Mixed Transform)" text shows exactly these numbers (positions,
scales 100(1 + 0.05k) and 100(1.2 - 0.03k) percent, rotations 25 + 20k and
skews 5 + k degrees), and every other text is a short formula away from them.
The recorded affine of each frame is that transformation after the inverse of
the initial transform (4, -2, 0.5, 0, 0, 0.5). "Motion Compensation" exports
the inverse of the recorded affine. The export inaccuracy is 0: every frame
keeps its key. The "Auto" texts are those of the model that "Auto" must pick
for the motion kept to a translation, a rotation or a rotation with uniform
scale (scale 1 + 0.05k), with the initial transform a shift by (4, -2).
Rotations are unwrapped, so frame 11 shows 185 degrees rather
than -175.

The formulas below are written out from the export models' definitions,
independently of the C++ code; the C++ test rebuilds the same motion and
compares its text byte for byte.
"""
import math
import os

W, H, FIRST, COUNT = 200, 100, 3, 10
INITIAL = (4.0, -2.0, 0.5, 0.0, 0.0, 0.5)  # tx, ty, a, b, c, d
DEG = 57.29577951308232


def mul(p, q):  # p after q
    ptx, pty, pa, pb, pc, pd = p
    qtx, qty, qa, qb, qc, qd = q
    return (pa * qtx + pb * qty + ptx, pc * qtx + pd * qty + pty,
            pa * qa + pb * qc, pa * qb + pb * qd, pc * qa + pd * qc, pc * qb + pd * qd)


def inverse(m):
    tx, ty, a, b, c, d = m
    det = a * d - b * c
    return ((b * ty - d * tx) / det, (c * tx - a * ty) / det, d / det, -b / det, -c / det, a / det)


def tracked(k, kind):
    th = math.radians(25 + 20 * k)
    sx, sy, h = 1 + 0.05 * k, 1.2 - 0.03 * k, math.tan(math.radians(5 + k))
    if kind != "affine":
        sy, h = sx, 0.0
    if kind in ("rigid", "translation"):
        sx = sy = 1.0
    if kind == "translation":
        th = 0.0
    ct, st = math.cos(th), math.sin(th)
    # R diag(sx, sy) [[1, 0], [h, 1]] = R [[sx, 0], [sy h, sy]]
    a, b = ct * sx - st * sy * h, -st * sy
    c, d = st * sx + ct * sy * h, ct * sy
    px, py = 100 + 6 * k, 50 + k * k / 2
    return (px - (a * 100 + b * 50), py - (c * 100 + d * 50), a, b, c, d)


def recorded(k, kind, initial):
    return mul(tracked(k, kind), inverse(initial))


def effective(k, task, kind="affine", initial=INITIAL):
    t = recorded(k, kind, initial)
    return inverse(t) if task == "Compensation" else mul(t, initial)


def g(v):
    return "%g" % v


def unwrap(angles, period):
    out = [angles[0]]
    for a in angles[1:]:
        p = out[-1]
        a -= period * round((a - p) / period)
        if a - p > period / 2:
            a -= period
        elif p - a > period / 2:
            a += period
        out.append(a)
    return out


def uniform(a, b, c, d, neg):
    det = a * d - b * c
    t = (a * a + b * b + c * c + d * d) / det - 2
    q = (math.sqrt(t) if neg else -math.sqrt(t)) if t > 0 else 0.0
    x, y = 2 * (b - c) + q * (a + d), 2 * (a + d) + q * (c - b)
    u, v = x * (b + c) + y * (a - d), y * (b + c) - x * (a - d)
    psi = 0.5 * math.atan2(u, v) if neg else 0.5 * math.atan2(-u, -v)
    return math.sqrt(det), psi, q, math.atan2(-x, y)


def gap(u, p):
    r = math.remainder(u[3] - p[3], 2 * math.pi)
    ax = math.remainder(u[1] - p[1], math.pi)
    k = math.atan(u[2]) - math.atan(p[2])
    return r * r + ax * ax + k * k


def header():
    return ("Adobe After Effects 5.0 Keyframe Data\n\n\tUnits Per Second\t25\n\tSource Width\t%d\n"
            "\tSource Height\t%d\n\tSource Pixel Aspect Ratio\t1\n\tComp Pixel Aspect Ratio\t1\n" % (W, H))


def rows2(vals, z=""):
    return "".join("\t%d\t%s\t%s%s\n" % (FIRST + k, g(x), g(y), z) for k, (x, y) in enumerate(vals))


def rows1(vals):
    return "".join("\t%d\t%s\n" % (FIRST + k, g(v)) for k, v in enumerate(vals))


def centre(m):
    tx, ty, a, b, c, d = m
    return (a * 100 + b * 50 + tx, c * 100 + d * 50 + ty)


LAYER_POS = "\nPosition\n\tFrame\tX pixels\tY pixels\tZ pixels\n"
LAYER_SCALE = "\nScale\n\tFrame\tX percent\tY percent\tZ percent\n"
LAYER_ROT = "\nRotation\n\tFrame\tdegrees\n"


def text(model, task, kind="affine", initial=INITIAL):
    ms = [effective(k, task, kind, initial) for k in range(COUNT)]
    out = header()
    if model in ("Translation", "Rigid", "RigidScale", "Affine3"):
        out += LAYER_POS + rows2([centre(m) for m in ms], "\t0")
    if model in ("Rigid", "RigidScale"):
        if model == "RigidScale":
            s = [50 * math.hypot(m[3] - m[4], m[2] + m[5]) for m in ms]
            out += LAYER_SCALE + rows2([(v, v) for v in s], "\t0")
        rot = unwrap([math.atan2(m[4] - m[3], m[2] + m[5]) for m in ms], 2 * math.pi)
        out += LAYER_ROT + rows1([DEG * r for r in rot])
    if model == "Affine3":
        sc, rot, sk = [], [], []
        for _, _, a, b, c, d in ms:
            sy = math.sqrt(b * b + d * d)
            sc.append((100 * (a * d - b * c) / sy, 100 * sy))
            rot.append(math.atan2(-b, d))
            sk.append(DEG * math.atan((a * b + c * d) / (b * b + d * d)))
        out += LAYER_SCALE + rows2(sc, "\t0")
        out += LAYER_ROT + rows1([DEG * r for r in unwrap(rot, 2 * math.pi)])
        out += "\nSkew\tTransform\tEffect Parameter #6\n\tFrame\n" + rows1(sk)
    if model in ("Affine1", "Affine2"):
        def head(n, name, cols):
            return "\n%s\tTransform\tEffect Parameter #%d\n\tFrame%s\n" % (name, n, cols)
        out += head(2, "Position", "\tX pixels\tY pixels") + rows2([centre(m) for m in ms])
        rot, hs, ws, ks, axes = [], [], [], [], []
        prev = None
        for _, _, a, b, c, d in ms:
            det = a * d - b * c
            if model == "Affine1":
                k = (a * b + c * d) / det
                ws.append(math.sqrt((a * a + c * c) / (k * k + 1)))
                hs.append(math.sqrt(b * b + d * d))
                ks.append(k)
                rot.append(math.atan2(-b, d))
            else:
                # Both signs of the skew decompose the matrix exactly; the
                # first frame takes the sign of a + b - c - d, each later one
                # the decomposition nearer the frame before, so that the
                # parameters move smoothly.
                cands = [uniform(a, b, c, d, neg) for neg in (a + b - c - d < 0, not (a + b - c - d < 0))]
                if prev is not None:
                    cands.sort(key=lambda u: gap(u, prev))  # stable: the rule's own wins a tie
                s_, psi, q, phi = prev = cands[0]
                hs.append(s_)
                ks.append(q)
                rot.append(phi)
                axes.append(psi)
        rot = unwrap(rot, 2 * math.pi)
        axes = [-r for r in rot] if model == "Affine1" else unwrap(axes, math.pi)
        if model == "Affine1":
            out += head(3, "Uniform Scale", "") + "\t%d\t0\n" % FIRST
        out += head(4, "Scale Height", "") + rows1([100 * v for v in hs])
        if model == "Affine1":
            out += head(5, "Scale Width", "") + rows1([100 * v for v in ws])
        out += head(6, "Skew", "") + rows1([DEG * math.atan(k) for k in ks])
        out += head(7, "Skew Axis", "\tdegrees") + rows1([DEG * v for v in axes])
        out += head(8, "Rotation", "\tdegrees") + rows1([DEG * v for v in rot])
    if model == "CornerPin":
        names = ["Upper Left", "Upper Right", "Lower Left", "Lower Right"]
        for n, (cx, cy) in enumerate([(0, 0), (W, 0), (0, H), (W, H)]):
            pts = [(m[2] * cx + m[3] * cy + m[0], m[4] * cx + m[5] * cy + m[1]) for m in ms]
            out += "\n%s\tCorner Pin\tEffect Parameter #%d\n\tFrame\tX pixels\tY pixels\n" % (names[n], n + 1)
            out += rows2(pts)
    return out + "\n\nEnd of Keyframe Data\n"


if __name__ == "__main__":
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "keyframes")
    os.makedirs(here, exist_ok=True)
    for model in ("Translation", "Rigid", "RigidScale", "Affine1", "Affine2", "Affine3", "CornerPin"):
        for task in ("Tracking", "Compensation"):
            with open(os.path.join(here, "%s_%s.txt" % (model, task)), "w", newline="\n") as f:
                f.write(text(model, task))
    # "Auto" on the simpler motions (initial transform a shift by (4, -2)):
    # the texts of the model it should pick.
    for kind, model in (("translation", "Translation"), ("rigid", "Rigid"), ("similarity", "RigidScale")):
        for task in ("Tracking", "Compensation"):
            with open(os.path.join(here, "Auto_%s_%s.txt" % (kind, task)), "w", newline="\n") as f:
                f.write(text(model, task, kind, (4.0, -2.0, 1.0, 0.0, 0.0, 1.0)))
