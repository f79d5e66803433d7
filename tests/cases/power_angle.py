"""The logarithm of a POWER base as the system takes it, for the value
generators of POWER (mpmath at the caller's precision)."""
import math

import mpmath
from mpmath import mpf


def vanishes(b, a):
    return b == 0 or (abs(a) + abs(b) == abs(a) and math.isfinite(a))


def log_of(z):
    """(ln|B|, t) of a base given as a float or a pair of floats: t is pi
    with the sign of b where b vanishes beside a < 0 (+pi for b = +0 or
    -0), atan2(b, a) elsewhere."""
    if isinstance(z, tuple):
        a, b = z
        if vanishes(b, a):
            t = (-mpmath.pi if b < 0 else mpmath.pi) if a < 0 else mpf(0)
        else:
            t = mpmath.atan2(b, a)
        return mpmath.log(mpmath.sqrt(mpf(a) ** 2 + mpf(b) ** 2)), t
    if z < 0:
        return mpmath.log(-mpf(z)), mpmath.pi
    return mpmath.log(mpf(z)), mpf(0)
