"""NumPy's element-wise figures beside bench/elementwise.cpp: the same
functions on int32 vectors of the same items, one thread, in place (out=)
and into a fresh result, nanoseconds per item as the median of the calls.
Prints lines "FUNCTION ITEMS IN-PLACE-NS FRESH-NS"."""
import time

import numpy as np

SIZES = [10000, 100000, 1000000, 10000000]
FUNCTIONS = {
    "ADD": np.add, "SUBTRACT": np.subtract, "MULTIPLY": np.multiply,
    "DIVIDE": np.true_divide, "RESIDUE": np.remainder, "MAXIMUM": np.maximum,
    "MINIMUM": np.minimum, "POWER": np.power, "LESS": np.less,
    "GREATER": np.greater, "IDENTICAL": np.equal, "AND": np.logical_and,
    "OR": np.logical_or, "EQUIVALENT": np.equal,
}
BOOLEAN = {"AND", "OR", "EQUIVALENT"}


def median_seconds(call, calls):
    times = []
    for _ in range(calls):
        t0 = time.perf_counter()
        call()
        times.append(time.perf_counter() - t0)
    times.sort()
    return times[len(times) // 2]


for name, fn in FUNCTIONS.items():
    for n in SIZES:
        i = np.arange(n, dtype=np.int32)
        if name in BOOLEAN:
            left, right = ((i // 3) & 1).astype(np.int32), ((i // 5) & 1).astype(np.int32)
        else:
            left, right = 1 + i % 1000, 1 + i % 7
        calls = max(5, min(2000, 20000000 // n))
        fresh = median_seconds(lambda: fn(left, right), calls)
        # In place where the result type is the operands' own.
        out = fn(left, right)
        place = left.copy() if out.dtype == left.dtype else out
        inplace = median_seconds(lambda: fn(left, right, out=place), calls)
        print(name, n, "%.3f" % (inplace * 1e9 / n), "%.3f" % (fresh * 1e9 / n))
