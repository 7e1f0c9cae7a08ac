#!/usr/bin/env python3
"""Writes logitXYZ.golden from points.csv: the logit transform of the targets in emulated
32-bit arithmetic (products of the range widening in 64 bits), numbers in the 16-character
float form, CR LF line ends. -999 marks a missing target and stays -999."""
import math
import struct


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def text(v):
    s = '%.9E' % v
    return s if s.startswith('-') else ' ' + s


rows = []
with open('points.csv', newline='') as f:
    for line in f.read().splitlines()[1:]:
        if line.strip():
            rows.append([f32(float(c)) for c in line.split(';')[:3]])

zs = [z for _, _, z in rows if z != -999.0]
low, high = min(zs), max(zs)
minz = f32(low - f32(high - low) * 0.0001)
maxz = f32(high + f32(high - minz) * 0.0001)
width = f32(maxz - minz)
with open('logitXYZ.golden', 'w', newline='') as out:
    for x, y, z in rows:
        if z == -999.0:
            l = -999.0
        else:
            p = f32(f32(z - minz) / width)
            l = f32(math.log(f32(p / f32(1.0 - p))))
        out.write(text(x) + ' ' + text(y) + ' ' + text(l) + '\r\n')
print(low, high, minz, maxz)
