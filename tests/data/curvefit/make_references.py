#!/usr/bin/env python3
"""Writes the semivariogram fixtures, their reference fits and the expected reports.

The references are a weighted least-squares fit (weights 1/s^2) of
y = Ymin + A(1 - exp(-k x)) made here in 60-digit decimal arithmetic with a plain damped
Gauss-Newton iteration run until the step vanishes, and the unscaled covariance
inv(J'WJ) at the optimum (as scipy's curve_fit with sigma = s, absolute_sigma = True).
The Student multiplier comes from integrating the t density (Simpson) and bisection.
vg_refused.expected.out follows from the data in closed form (the straight-line start values
of a fit that is refused); vg_report.expected.out is the reference fit written as a report.
Standard library only. Run from this folder: python3 make_references.py
"""
import math
import random
import struct
from decimal import Decimal, getcontext

getcontext().prec = 60


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def text32(v):  # 16-character 32-bit default float text
    s = '%.9E' % f32(v)
    return s if s.startswith('-') else ' ' + s


def text64(v):  # 24-character 64-bit default float text
    m, e = ('%.16E' % v).split('E')
    sign, digits = e[0], e[1:]
    s = '%sE%s%03d' % (m, sign, int(digits))
    return s if s.startswith('-') else ' ' + s


def write(name, title, rows, count=None):
    lines = [title, 'lag', 'semivariance', '%d lags.' % (len(rows) if count is None else count)]
    lines += rows
    with open(name, 'wb') as f:
        f.write(''.join(l + '\r\n' for l in lines).encode())


def weighted_rows(h, n, model, noise, rnd):
    rows, data = [], []
    for hi, ni in zip(h, n):
        y = model(hi) * (1.0 + noise * (rnd.random() - 0.5))
        rows.append(text32(hi) + ' ' + text32(y) + ' ' + text64(1.0 / ni))
        data.append(rows[-1])
    return rows


def unweighted_rows(h, model, noise, rnd):
    rows = []
    for hi in h:
        y = model(hi) * (1.0 + noise * (rnd.random() - 0.5))
        s = 1.0 + (f32(rnd.random()) - 0.5) * 0.00001
        rows.append(text32(hi) + ' ' + text32(y) + ' ' + text32(s))
    return rows


def read_rows(name, gauss):
    with open(name, 'rb') as f:
        lines = f.read().decode().split('\r\n')
    xs, ys, ss = [], [], []
    for l in lines[4:4 + int(lines[3].split()[0])]:
        x, y, s = (Decimal(t) for t in l.split()[:3])
        xs.append(x * x if gauss else x)
        ys.append(y)
        ss.append(s)
    return xs, ys, ss


def solve(M, v):
    n = len(v)
    A = [row[:] + [v[i]] for i, row in enumerate(M)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(A[r][c]))
        A[c], A[p] = A[p], A[c]
        for r in range(n):
            if r != c:
                m = A[r][c] / A[c][c]
                A[r] = [a - m * b for a, b in zip(A[r], A[c])]
    return [A[i][n] / A[i][i] for i in range(n)]


def inverse(M):
    n = len(M)
    cols = [solve(M, [Decimal(int(i == j)) for i in range(n)]) for j in range(n)]
    return [[cols[j][i] for j in range(n)] for i in range(n)]


def fit(xs, ys, ss, start, constant):
    w = [1 / (s * s) for s in ss]
    p = [Decimal(v) for v in start]
    idx = [0, 1, 2] if constant else [1, 2]

    def model(p, x):
        return (p[0] if constant else 0) + p[1] * (1 - (-p[2] * x).exp())

    def sse(p):
        return sum(wi * (y - model(p, x)) ** 2 for x, y, wi in zip(xs, ys, w))

    def normal(p):
        JtWJ = [[Decimal(0)] * len(idx) for _ in idx]
        JtWr = [Decimal(0)] * len(idx)
        for x, y, wi in zip(xs, ys, w):
            e = (-p[2] * x).exp()
            d = {0: Decimal(1), 1: 1 - e, 2: p[1] * x * e}
            r = y - model(p, x)
            for a, i in enumerate(idx):
                JtWr[a] += wi * d[i] * r
                for b, j in enumerate(idx):
                    JtWJ[a][b] += wi * d[i] * d[j]
        return JtWJ, JtWr

    lam = Decimal('0.001')
    f = sse(p)
    for _ in range(500):
        M, g = normal(p)
        Md = [[M[a][b] * (1 + lam if a == b else 1) for b in range(len(idx))] for a in range(len(idx))]
        step = solve(Md, g)
        q = p[:]
        for a, i in enumerate(idx):
            q[i] += step[a]
        fq = sse(q)
        if fq <= f:
            p, f, lam = q, fq, lam / 10
            if max(abs(s) / abs(p[i]) for s, i in zip(step, idx)) < Decimal('1e-40'):
                break
        else:
            lam *= 10
    M, _ = normal(p)
    cov = inverse(M)
    sd = [Decimal(0)] * 3
    for a, i in enumerate(idx):
        sd[i] = cov[a][a].sqrt()
    return p, sd, model


def t_quantile(p, nu):
    c = math.exp(math.lgamma((nu + 1) / 2) - math.lgamma(nu / 2)) / math.sqrt(nu * math.pi)

    def cdf(t):
        n = 20000
        hstep = t / n
        s = 0.0
        for i in range(n + 1):
            u = i * hstep
            fu = c * (1 + u * u / nu) ** (-(nu + 1) / 2)
            s += fu * (1 if i in (0, n) else (4 if i % 2 else 2))
        return 0.5 + s * hstep / 3

    lo, hi = 0.0, 1.0
    while cdf(hi) < p:
        lo, hi = hi, hi * 2
    for _ in range(60):
        mid = (lo + hi) / 2
        if cdf(mid) < p:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def fixed(v, w, d):
    q = Decimal(v).quantize(Decimal(1).scaleb(-d), rounding='ROUND_HALF_UP')
    s = '%.*f' % (d, abs(q)) if d else str(abs(q))
    return ('-' + s if Decimal(v) < 0 else s).rjust(w)


def report(name, title, xname, yname, formula, ys, p, sd, yc, tc):
    eq, dash = '=' * 73, '-' * 73
    L = [eq, 'Project: ' + title, 'Independent variable: ' + xname, 'Response variable:    ' + yname,
         'Curve fit: ' + formula, dash,
         'Parameter    Est.value          Std.dev.         95% Confidence Interval', dash]
    for nm, b, s in zip(['Ymin', 'A', 'k'], p, sd):
        L.append(nm.rjust(4) + ' ' + fixed(b, 17, 8) + ' ' + fixed(s, 17, 8) + ' ' + fixed(b - tc * s, 17, 8) + ';'
                 + fixed(b + tc * s, 17, 8))
    L += [dash, 'Number of observations            : n           = ' + str(len(ys)).rjust(5), dash,
          '  i         Y obs.        Y calc.       Residual', dash]
    for i, (y, c) in enumerate(zip(ys, yc), 1):
        L.append(str(i).rjust(3) + ' ' + fixed(y, 14, 4) + ' ' + fixed(c, 14, 4) + ' ' + fixed(y - c, 14, 4))
    L.append(eq)
    with open(name, 'wb') as f:
        f.write(''.join(l + '\r\n' for l in L).encode())


def refused_report():
    xs, ys, ss = read_rows('vg_refused.txt', False)
    ymax = max(ys)
    pts = [(x, (ymax - y).ln(), s / (ymax - y)) for x, y, s in zip(xs, ys, ss) if ymax - y > 0]
    sw = sum(1 / (s * s) for _, _, s in pts)
    swx = sum(x / (s * s) for x, _, s in pts)
    swy = sum(y / (s * s) for _, y, s in pts)
    swx2 = sum(x * x / (s * s) for x, _, s in pts)
    swxy = sum(x * y / (s * s) for x, y, s in pts)
    d = sw * swx2 - swx * swx
    a0 = (swx2 * swy - swx * swxy) / d
    a1 = (sw * swxy - swx * swy) / d
    p = [min(ys), a0.exp(), -a1]
    assert p[0] == 0 and p[1] <= 10 * ymax and 1 / (10 * max(xs)) <= p[2] <= 1000 / max(xs)
    yc = [p[0] + p[1] * (1 - (-p[2] * x).exp()) for x in xs]
    report('vg_refused.expected.out', 'Unweighted regression of variogram (exponential model)', 'lag',
           'semivariance', 'y = Ymin + A[1 - exp(-k.x)]', ys, p, [Decimal(0)] * 3, yc, Decimal(0))


def main():
    rnd = random.Random(20261214)

    # Exponential shape, weighted by pair counts.
    h = [25.0 * (i + 0.5) + 3.0 * (rnd.random() - 0.5) for i in range(15)]
    n = [40 + 11 * i + (i * i) % 7 for i in range(15)]
    write('vg_exp.txt', 'Weighted regression of variogram (exponential model)',
          weighted_rows(h, n, lambda x: 0.12 + 0.85 * (1 - math.exp(-x / 110.0)), 0.12, rnd))

    # Gaussian shape (the driver squares the lags), weighted.
    h = [18.0 * (i + 0.5) + 2.0 * (rnd.random() - 0.5) for i in range(12)]
    n = [25 + 9 * i for i in range(12)]
    write('vg_gauss.txt', 'Weighted regression of variogram (gaussian model)',
          weighted_rows(h, n, lambda x: 0.05 + 1.2 * (1 - math.exp(-(x / 95.0) ** 2)), 0.10, rnd))

    # Exponential shape, unweighted (every s within 0.000005 of 1).
    h = [400.0 * (i + 0.5) + 30.0 * (rnd.random() - 0.5) for i in range(10)]
    write('vg_unw.txt', 'Unweighted regression of variogram (exponential model)',
          unweighted_rows(h, lambda x: 3.5 + 14.0 * (1 - math.exp(-x / 1500.0)), 0.15, rnd))

    # Exponential shape, weighted, small scatter: the report fixture.
    h = [30.0 * (i + 0.5) + 3.0 * (rnd.random() - 0.5) for i in range(10)]
    n = [30 + 17 * i for i in range(10)]
    write('vg_report.txt', 'Weighted regression of variogram (exponential model)',
          weighted_rows(h, n, lambda x: 0.3 + 1.7 * (1 - math.exp(-x / 90.0)), 0.002, rnd))

    # Unweighted, last lag empty: with Ymin fitted its semivariance 0 is the start value of Ymin,
    # so the fit is refused and the report carries the start values of the straight-line fit.
    h = [40.0 * (i + 0.5) + 4.0 * (rnd.random() - 0.5) for i in range(8)]
    rows = unweighted_rows(h, lambda x: 0.2 + 1.1 * (1 - math.exp(-x / 120.0)), 0.05, rnd)
    rows.append(text32(0.0) + ' ' + text32(0.0) + ' ' + text32(1.0 + (f32(rnd.random()) - 0.5) * 0.00001))
    write('vg_refused.txt', 'Unweighted regression of variogram (exponential model)', rows)
    refused_report()

    cases = [('report_nugget', 'vg_report.txt', False, True, (0.3, 1.7, 0.011)),
             ('exp_nugget', 'vg_exp.txt', False, True, (0.1, 0.8, 0.01)),
             ('exp_nonugget', 'vg_exp.txt', False, False, (0, 0.8, 0.01)),
             ('gauss_nugget', 'vg_gauss.txt', True, True, (0.05, 1.2, 1e-4)),
             ('unw_nugget', 'vg_unw.txt', False, True, (3.5, 14, 7e-4)),
             ('unw_nonugget', 'vg_unw.txt', False, False, (0, 17, 5e-4))]
    out = ['# case Ymin A k sd(Ymin) sd(A) sd(k)']
    for case, fname, gauss, constant, start in cases:
        xs, ys, ss = read_rows(fname, gauss)
        p, sd, model = fit(xs, ys, ss, start, constant)
        out.append(' '.join([case] + ['%.20E' % v for v in p] + ['%.20E' % v for v in sd]))
        if case == 'report_nugget':
            tc = Decimal(repr(t_quantile(0.975, len(xs) - 3)))
            yc = [model(p, x) for x in xs]
            report('vg_report.expected.out', 'Weighted regression of variogram (exponential model)', 'lag',
                   'semivariance', 'y = Ymin + A[1 - exp(-k.x)]', ys, p, sd, yc, tc)
            out.append('# t(0.975, %d) = %r' % (len(xs) - 3, float(tc)))
    with open('references.txt', 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
