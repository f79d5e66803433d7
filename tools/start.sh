#!/usr/bin/env bash
# Builds the interpreter and starts it; arguments go to kalmet.
set -eu
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kalmet >/dev/null
exec build/kalmet "$@"
