# Golden variogram-fit input files for the lags of lags.txt, from an MT19937 seeded with 0.
import struct
from decimal import Decimal, ROUND_HALF_EVEN, ROUND_HALF_UP

class MT:
    def __init__(self, seed):
        self.mt = [0] * 624
        self.mt[0] = seed
        for i in range(1, 624):
            self.mt[i] = (1812433253 * (self.mt[i - 1] ^ (self.mt[i - 1] >> 30)) + i) & 0xFFFFFFFF
        self.i = 624
    def next(self):
        if self.i >= 624:
            for k in range(624):
                y = (self.mt[k] & 0x80000000) | (self.mt[(k + 1) % 624] & 0x7FFFFFFF)
                self.mt[k] = self.mt[(k + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            self.i = 0
        y = self.mt[self.i]; self.i += 1
        y ^= y >> 11; y ^= (y << 7) & 0x9D2C5680; y ^= (y << 15) & 0xEFC60000; y ^= y >> 18
        return y & 0xFFFFFFFF

def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]

def sci(v, sig, expdigits):
    if v == 0:
        return ' 0.' + '0' * (sig - 1) + 'E+' + '0' * expdigits
    d = Decimal(v)
    sign = '-' if d < 0 else ' '
    d = abs(d)
    e = d.adjusted()
    q = d.scaleb(-e).quantize(Decimal(1).scaleb(-(sig - 1)), rounding=ROUND_HALF_EVEN)
    if q >= 10:
        e += 1
        q = d.scaleb(-e).quantize(Decimal(1).scaleb(-(sig - 1)), rounding=ROUND_HALF_EVEN)
    digits = str(q).replace('.', '')[:sig]
    return sign + digits[0] + '.' + digits[1:] + 'E' + ('-' if e < 0 else '+') + str(abs(e)).rjust(expdigits, '0')

lags = [tuple(float(t) for t in l.split()) for l in open('lags.txt') if l.strip()]
mt = MT(0)

def write(name, weighted):
    rows = []
    for (dist, n, sv) in lags:
        u = f32(mt.next() / 2 ** 32)
        if n <= 0:
            continue
        third = sci(1.0 / round(n), 17, 3) if weighted else sci(f32(1 + f32(u - 0.5) * 0.00001), 10, 2)
        rows.append(sci(f32(dist), 10, 2) + ' ' + sci(f32(sv), 10, 2) + ' ' + third)
    title = ('Weighted' if weighted else 'Unweighted') + ' regression of variogram (exponential model)'
    with open(name, 'w', newline='') as f:
        f.write('\r\n'.join([title, 'lag', 'semivariance', str(len(rows)) + ' lags.'] + rows) + '\r\n')

write('fitinput_unweighted1.txt', False)
write('fitinput_unweighted2.txt', False)
write('fitinput_weighted.txt', True)
