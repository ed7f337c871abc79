#!/usr/bin/env bash
# Installs what the build and the tests need beyond a stock machine image.
# Run as root it uses apt-get; otherwise it only names what is missing.
# With --bench it also adds what only the benchmark's comparison uses (scipy
# for Debian's python3); the build and the tests never need it.
set -u
need=()
if [ "${1:-}" = "--bench" ] && ! /usr/bin/python3 -c "import scipy.optimize" 2>/dev/null; then
  need+=(python3-scipy python3-numpy)
fi
command -v cmake   >/dev/null || need+=(cmake)
command -v tmux    >/dev/null || need+=(tmux)
command -v python3 >/dev/null || need+=(python3)
command -v pkg-config >/dev/null || need+=(pkg-config)
pkg-config --exists ncursesw 2>/dev/null || need+=(libncurses-dev)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "installing: ${need[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
else
  echo "missing packages (install them as root): ${need[*]}" >&2
  exit 1
fi
