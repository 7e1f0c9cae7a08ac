#!/usr/bin/env python3
"""Writes the example data set of examples/demo: four auxiliary grids and a point file.

Deterministic (fixed seed, standard library only). Run from anywhere:
    python3 scripts/make-demo.py [OUTDIR]
"""
import math
import os
import random
import sys

NCOLS, NROWS, CELL = 200, 150, 25.0
XLL, YLL = 150000.0, 420000.0
NODATA = -9999


def cell_centre(c, r):
    """Column c and row r from 1, row 1 north."""
    return XLL + (c - 0.5) * CELL, YLL + (NROWS - r + 0.5) * CELL


def bumps(rng, n, scale, width):
    return [(rng.uniform(XLL, XLL + NCOLS * CELL), rng.uniform(YLL, YLL + NROWS * CELL),
             rng.gauss(0, scale), width * rng.uniform(0.6, 1.4)) for _ in range(n)]


def field(bs, x, y):
    return sum(a * math.exp(-((x - bx) ** 2 + (y - by) ** 2) / (2 * w * w)) for bx, by, a, w in bs)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "examples", "demo")
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20261214)

    relief = bumps(rng, 25, 40.0, 700.0)
    moist = bumps(rng, 20, 1.0, 900.0)
    noise = bumps(rng, 60, 0.6, 350.0)
    river = [(XLL + t * NCOLS * CELL, YLL + NROWS * CELL * (0.35 + 0.2 * math.sin(t * 5.0))) for t in
             [i / 400 for i in range(401)]]
    lake = (XLL + 0.85 * NCOLS * CELL, YLL + 0.8 * NROWS * CELL, 350.0)

    def in_lake(x, y):
        return (x - lake[0]) ** 2 + (y - lake[1]) ** 2 < lake[2] ** 2

    def elevation(x, y):
        return 120.0 + 0.004 * (x - XLL) + field(relief, x, y)

    def dist_river(x, y):
        return min(math.hypot(x - rx, y - ry) for rx, ry in river[::4])

    def landuse(x, y):
        e, m = elevation(x, y), field(moist, x, y)
        if e > 150:
            return 3  # forest
        if m > 0.4:
            return 4  # wetland
        return 1 if (x - XLL) < 0.5 * NCOLS * CELL else 2  # arable / grassland

    def wetness(x, y):
        return 5.0 + 2.0 * field(moist, x, y) - 0.002 * dist_river(x, y)

    layers = {
        "elevation.asc": (elevation, "{:.2f}"),
        "riverdist.asc": (dist_river, "{:.1f}"),
        "landuse.asc": (landuse, "{:d}"),
        "wetness.asc": (wetness, "{:.3f}"),
    }
    for name, (fn, fmt) in layers.items():
        lines = ["ncols         %d" % NCOLS, "nrows         %d" % NROWS, "xllcorner     %.1f" % XLL,
                 "yllcorner     %.1f" % YLL, "cellsize      %.1f" % CELL, "NODATA_value  %d" % NODATA]
        for r in range(1, NROWS + 1):
            row = []
            for c in range(1, NCOLS + 1):
                x, y = cell_centre(c, r)
                # the lake is no-data on every grid but the river distance
                if in_lake(x, y) and name != "riverdist.asc":
                    row.append(str(NODATA))
                else:
                    row.append(fmt.format(fn(x, y)))
            lines.append(" ".join(row))
        with open(os.path.join(out, name), "w", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")

    # Points: target (a percentage, 0..100) from the grids plus spatially correlated noise.
    effect = {1: 0.0, 2: 4.0, 3: -6.0, 4: 9.0}
    pts = []
    while len(pts) < 150:
        x = rng.uniform(XLL + CELL, XLL + (NCOLS - 1) * CELL)
        y = rng.uniform(YLL + CELL, YLL + (NROWS - 1) * CELL)
        if in_lake(x, y):
            continue
        z = (20.0 + 0.12 * (elevation(x, y) - 120.0) - 0.004 * dist_river(x, y) + 2.5 * wetness(x, y)
             + effect[landuse(x, y)] + 4.0 * field(noise, x, y) + rng.gauss(0, 1.0))
        z = min(max(z, 1.0), 99.0)
        pts.append((x, y, z))
    with open(os.path.join(out, "points.csv"), "w", newline="\r\n") as f:
        f.write("X;Y;Clay\n")
        for x, y, z in pts:
            f.write("%.1f;%.1f;%.2f\n" % (x, y, z))

    # Batch settings: grids, point file, separator, top lines, X/Y/target columns, logit, Cp, model.
    with open(os.path.join(out, "autorun.txt"), "w", newline="\r\n") as f:
        f.write("\n".join([str(len(layers))] + list(layers) +
                           ["points.csv", ";", "1", "1", "2", "3", "TRUE", "1.7", "Exponential"]) + "\n")


if __name__ == "__main__":
    main()
