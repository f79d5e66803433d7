"""The runs of a random test: `BINARY [N] [SEED]` on its command line, SEED
"fresh" for a new one (printed, so that a failure can be run again). Run k
of a seed takes seed * 100000 + k."""
import random


def runs(argv, binary, default_n, default_seed):
    """The count, and (binary, run seed) for each run."""
    n = int(argv[2]) if len(argv) > 2 else default_n
    seed = argv[3] if len(argv) > 3 else default_seed
    if seed == "fresh":
        seed = str(random.SystemRandom().randrange(1, 10**9))
        print(f"seed {seed}")
    base = int(seed) * 100000
    return n, [(binary, base + i) for i in range(n)]
