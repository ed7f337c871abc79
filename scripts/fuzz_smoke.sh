#!/usr/bin/env bash
# `make fuzz` in small, as a test: the fuzz build configured as the Makefile
# configures it, one target built and run for a few seconds.
#   fuzz_smoke.sh SOURCE BUILD TARGET SECONDS
# Ends with status 77 (skipped) where clang++ cannot link a libFuzzer program.
set -uo pipefail
src=$1 build=$2 target=$3 seconds=$4
cxx=${FUZZ_CXX:-clang++}
mkdir -p "$build"
probe="$build/probe.cpp"
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe"
if ! command -v "$cxx" >/dev/null 2>&1 ||
   ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe" -o "$build/probe" >/dev/null 2>&1; then
  echo "skipped: no $cxx with libFuzzer here"
  exit 77
fi
log="$build/build.log"
if ! { cmake -S "$src" -B "$build" -DKV_FUZZ=ON -DCMAKE_CXX_COMPILER="$cxx" &&
       cmake --build "$build" -j 4 --target "fuzz_$target"; } >"$log" 2>&1; then
  grep -E 'error|Error' "$log" | head -20
  echo "the fuzz build failed (whole log: $log)"
  exit 1
fi
"$src/scripts/fuzz.sh" "$build" "$seconds" 1 "$target"
