"""How much longer a test waits on this build.

A test's time limit only guards against a hang, never measures speed. The
limits are set for an optimised build on an idle machine and multiplied by
KALMET_TIME_SCALE, which tests/CMakeLists.txt sets for the tests of each
build (a sanitized build runs ten or more times slower); raise it by hand
on a slow or busy machine.
"""

import os


def time_scale():
    try:
        factor = float(os.environ.get("KALMET_TIME_SCALE", "1"))
    except ValueError:
        factor = 1.0
    return max(factor, 1.0)


def scaled(seconds):
    return seconds * time_scale()
