#!/usr/bin/env bash
# Installs what is missing (Debian, as root). `deps.sh build`: what building
# the interpreter needs. `deps.sh test` (the default): that, and what the
# tests need besides (GoogleTest, clang and its fuzzer runtime).
set -eu
what=${1:-test}
case $what in
  build|test) ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v flex >/dev/null || need+=(flex)
command -v ninja >/dev/null || need+=(ninja-build)
command -v python3 >/dev/null || need+=(python3)
if [ "$what" = test ]; then
  [ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    need+=(libclang-rt-14-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi
