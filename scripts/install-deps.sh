#!/usr/bin/env bash
# Installs what the build and the tests need beyond a stock machine image.
# Run as root it uses apt-get; otherwise it only names what is missing.
# Chromium and lintian are optional: the test that renders a fit report in a
# real browser, and the package's lintian check, are skipped without them, so a
# failed or slow install of either never fails this.
# With --bench it also adds what only the benchmark's comparison uses (scipy
# for Debian's python3); the build and the tests never need it. With --build
# (make demo) it sees only to what the build of the programs needs.
set -u
need=()
if [ "${1:-}" = "--bench" ] && ! /usr/bin/python3 -c "import scipy.optimize" 2>/dev/null; then
  need+=(python3-scipy python3-numpy)
fi
build_only=0
[ "${1:-}" = "--build" ] && build_only=1
command -v cmake   >/dev/null || need+=(cmake)
command -v pkg-config >/dev/null || need+=(pkg-config)
pkg-config --exists ncursesw 2>/dev/null || need+=(libncurses-dev)
# CMake's configuration asks for GoogleTest even when only the programs are built.
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
[ -e /usr/include/eigen3/Eigen/Dense ] || need+=(libeigen3-dev)
[ -e /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
if [ $build_only = 1 ]; then
  optional=()
else
  command -v tmux    >/dev/null || need+=(tmux)
  command -v python3 >/dev/null || need+=(python3)
  [ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
  # make package and its tests: dpkg-shlibdeps finds the package's dependencies,
  # groff renders the manual pages, man finds an installed one.
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  command -v groff >/dev/null || need+=(groff-base)
  command -v man >/dev/null || need+=(man-db)
  optional=()
  [ -x /usr/bin/chromium ] || optional+=(chromium)
  command -v lintian >/dev/null || optional+=(lintian)
  # The killed rewrite in place is tested under strace's fault injection.
  command -v strace >/dev/null || optional+=(strace)
fi
[ ${#need[@]} -eq 0 ] && [ ${#optional[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  updated=0
  if [ ${#need[@]} -gt 0 ]; then
    echo "installing: ${need[*]}"
    apt-get update -qq && updated=1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" || exit 1
  fi
  if [ ${#optional[@]} -gt 0 ]; then
    echo "installing (optional, at most 5 minutes): ${optional[*]}"
    { [ $updated = 1 ] || timeout 120 apt-get update -qq; } &&
      DEBIAN_FRONTEND=noninteractive timeout 300 apt-get install -y -qq "${optional[@]}" >/dev/null ||
      echo "not installed: ${optional[*]}; the browser render test or the lintian check will be skipped" >&2
  fi
  exit 0
fi
if [ ${#optional[@]} -gt 0 ]; then
  echo "optional packages (the browser render test and the lintian check are skipped without them): ${optional[*]}" >&2
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "missing packages (install them as root): ${need[*]}" >&2
  exit 1
fi
exit 0
