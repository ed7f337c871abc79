#!/usr/bin/env bash
# scripts/install-deps.sh on a machine that lacks packages, seen through a
# PATH of its own: as root it installs what is missing (--build, for make
# demo: only what the build needs, nothing optional), otherwise it names the
# missing packages and fails, so that make demo stops before CMake does.
# usage: deps.sh SOURCE_DIR
set -u
SCRIPT=$1/scripts/install-deps.sh
pass=0 fail=0
check() { if eval "$2"; then pass=$((pass + 1)); else echo "FAILED: $1"; fail=$((fail + 1)); fi; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No cmake, tmux, python3, dpkg-shlibdeps, groff, man or lintian on this PATH;
# apt-get and id are stand-ins that log what they are asked.
mkdir "$work/bin"
for tool in pkg-config timeout; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done
printf '#!/bin/bash\necho "$*" >> %q\n' "$work/apt.log" > "$work/bin/apt-get"
printf '#!/bin/bash\necho "${UID_SEEN:-0}"\n' > "$work/bin/id"
chmod +x "$work/bin/apt-get" "$work/bin/id"
run() { PATH="$work/bin" UID_SEEN=$1 /bin/bash "$SCRIPT" "${@:2}" > "$work/out" 2>&1; }

run 0 --build
check "--build as root succeeds" "[ $? = 0 ]"
check "--build installs cmake alone" "grep -qx 'install -y -qq cmake' '$work/apt.log'"
check "--build installs nothing optional" "[ \$(grep -c '^install' '$work/apt.log') = 1 ]"
check "--build says what it installs" "grep -qx 'installing: cmake' '$work/out'"

rm -f "$work/apt.log"
run 0
check "as root it installs the tests' packages too" \
    "grep -q '^install -y -qq cmake tmux python3 .*groff-base man-db' '$work/apt.log'"

rm -f "$work/apt.log"
run 1000 --build
status=$?
check "--build not as root fails" "[ $status = 1 ]"
check "and names what is missing" "grep -q 'missing packages (install them as root): cmake' '$work/out'"
check "and installs nothing" "[ ! -e '$work/apt.log' ]"

echo "$pass passed, $fail failed"
[ $fail = 0 ]
