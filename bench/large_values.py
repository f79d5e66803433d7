#!/usr/bin/env python3
"""Times large-value workloads through the interpreter (with its own block
allocation and on plain malloc) and, when numpy imports, through NumPy, and
prints one table. Run through bench/large_values.sh, which builds both
interpreters; a benchmark, never a test.

Each interpreter time is the best of --rounds runs of the whole process with
the workload, less the best of the same runs with only its set-up, so that
start-up and the set-up values are not counted. Peak is the maximum resident
size of the process with the workload.
"""

import argparse
import os
import subprocess
import sys
import time

SMALL_COPIES = 150      # per chunk: each copy is six records
SMALL_CHUNKS = 60       # 9,000 additions of two 1,000-item vectors


def workloads(n):
    names = f"{n} INTERVAL @a SET {n} INTERVAL @b SET .\n"
    two = f"{n} INTERVAL {n} INTERVAL DISCARD DISCARD .\n"
    small = ("1000 INTERVAL 1000 INTERVAL ADD DISCARD " * SMALL_COPIES + ".\n") * SMALL_CHUNKS
    return [
        # name, set-up, set-up and work, numpy set-up, numpy work
        ("INTERVAL", "", f"{n} INTERVAL DISCARD .\n", "", "np.arange(N)"),
        ("INTERVAL, ADD REDUCE", "", f"{n} INTERVAL ADD REDUCE DISCARD .\n", "", "np.arange(N).sum()"),
        ("ADD, fresh block", names, names + "a b ADD DISCARD .\n",
         "a = np.arange(N); b = np.arange(N)", "a + b"),
        # The second result takes the block the first one left: no new pages.
        ("ADD, fresh block again", names + "a b ADD DISCARD .\n", names + "a b ADD DISCARD .\n" * 2,
         "a = np.arange(N); b = np.arange(N)", "a + b"),
        ("ADD in place", two, f"{n} INTERVAL {n} INTERVAL ADD DISCARD .\n",
         "a = np.arange(N); b = np.arange(N)", "np.add(a, b, out=a)"),
        ("MULTIPLY, fresh block", names, names + "a b MULTIPLY DISCARD .\n",
         "a = np.arange(N); b = np.arange(N)", "a * b"),
        ("LESS, fresh block", names, names + "a b LESS DISCARD .\n",
         "a = np.arange(N); b = np.arange(N)", "a < b"),
        ("small ADD x9000", "", small, "a = np.arange(1000); b = np.arange(1000)",
         "[a + b for _ in range(9000)]"),
        ("make and drop x20", "", f"{n} INTERVAL DISCARD .\n" * 20, "",
         "[np.arange(N) for _ in range(20)]"),
    ]


def run_once(kalmet, program, args):
    t0 = time.perf_counter()
    p = subprocess.Popen([kalmet, "-q"] + args, stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    p.stdin.write(program.encode())
    p.stdin.close()
    err = p.stderr.read().decode("latin-1")
    _, _, usage = os.wait4(p.pid, 0)
    p.returncode = 0
    return time.perf_counter() - t0, usage.ru_maxrss / 1024.0, err


def measure(kalmet, setup, work, args, rounds):
    if not kalmet:
        return None
    best_setup = min(run_once(kalmet, setup, args)[0] for _ in range(rounds)) if setup else None
    if not setup:
        best_setup = min(run_once(kalmet, "", args)[0] for _ in range(rounds))
    best, peak = 1e9, 0.0
    for _ in range(rounds):
        t, rss, err = run_once(kalmet, work, args)
        if "993 - " in err:
            return "993"
        best, peak = min(best, t), max(peak, rss)
    return max(best - best_setup, 0.0) * 1000.0, peak


def numpy_time(n, setup, work, rounds):
    # In a process of its own: a child inherits the peak resident size of
    # the process that starts it, so NumPy's arrays in this one would show
    # in the interpreter's peak column.
    code = ("import sys, timeit\n"
            "import numpy as np\n"
            f"g = {{'np': np, 'N': {n}}}\n"
            f"exec({setup!r}, g)\n"
            f"print(min(timeit.repeat({work!r}, globals=g, number=1, repeat={rounds})) * 1000.0)\n")
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    if p.returncode != 0:
        return None
    return float(p.stdout)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--items", type=int, default=10_000_000)
    ap.add_argument("--kalmet", required=True)
    ap.add_argument("--malloc", help="the same interpreter on plain malloc")
    ap.add_argument("--fill", help="the plain C++ fill loop")
    ap.add_argument("--rounds", type=int, default=3)
    a = ap.parse_args()
    n = a.items
    if a.fill:
        ms = float(subprocess.run([a.fill, str(n)], capture_output=True, text=True).stdout)
        print(f"plain C++ loop filling a fresh block of {n} 40-byte records: {ms:.1f} ms")
    v = subprocess.run([sys.executable, "-c", "import numpy; print(numpy.__version__)"],
                       capture_output=True, text=True)
    if v.returncode == 0:
        print(f"NumPy {v.stdout.strip()}")
    else:
        print("NumPy: not present (apt-get install python3-numpy)")
    head = (f"{'workload':24} {'mode':6} {'kalmet ms':>10} {'malloc ms':>10} {'numpy ms':>9} "
            f"{'k/numpy':>8} {'k/malloc':>8} {'peak MiB':>9} {'malloc MiB':>10} {'peak ratio':>10}")
    print(head)
    print("-" * len(head))
    for name, setup, work, np_setup, np_work in workloads(n):
        npt = numpy_time(n, np_setup, np_work, a.rounds)
        for mode, args in (("serial", []), ("-c", ["-c"])):
            k = measure(a.kalmet, setup, work, args, a.rounds)
            m = measure(a.malloc, setup, work, args, a.rounds)
            if k == "993":
                print(f"{name:24} {mode:6} {'not yet (993)':>10}")
                continue
            kt, kp = k
            mt, mp = m if isinstance(m, tuple) else (None, None)
            cell = lambda v, w, f=".1f": f"{v:{w}{f}}" if v is not None else " " * (w - 1) + "-"
            ratio = lambda x, y: f"{x / y:8.2f}" if x is not None and y else "       -"
            print(f"{name:24} {mode:6} {cell(kt, 10)} {cell(mt, 10)} {cell(npt, 9)} "
                  f"{ratio(kt, npt)} {ratio(kt, mt)} {cell(kp, 9, '.0f')} {cell(mp, 10, '.0f')} "
                  f"{ratio(kp, mp).strip():>10}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
