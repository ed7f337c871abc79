#!/usr/bin/env bash
# make package: the Debian package's control fields and files, lintian's
# verdict where lintian is installed, and, as root with dpkg, an install into
# /usr, a run from there and a removal that leaves nothing behind.
# usage: package.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
pass=0 fail=0 skipped=0
check() { if eval "$2"; then pass=$((pass + 1)); else echo "FAILED: $1"; fail=$((fail + 1)); fi; }
skip() { echo "SKIPPED: $1"; skipped=$((skipped + 1)); }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
    echo "cpack or dpkg-deb missing: the package cannot be built here"
    echo "0 passed, 0 failed, 1 skipped"
    exit 0
fi
(cd "$BUILD" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1
check "cpack builds the package" '[ $? = 0 ] || { cat "$out/cpack.log"; false; }'
deb=$(ls "$out"/*.deb 2>/dev/null | head -1)
check "a .deb was written" "[ -n '$deb' ]"
[ -n "$deb" ] || { echo "$pass passed, $fail failed"; exit 1; }

version=$(sed -n 's/^set(KV_VERSION "\(.*\)")$/\1/p' "$SRC/CMakeLists.txt")
field() { dpkg-deb -f "$deb" "$1"; }
check "Package" "[ \"\$(field Package)\" = kavren7300 ]"
check "Version is the suite's" "[ \"\$(field Version)\" = '$version' ]"
check "Section" "[ \"\$(field Section)\" = science ]"
check "Depends found from the programs" \
    "field Depends | grep -q 'libc6' && field Depends | grep -q 'libncursesw6'"
check "Description" "field Description | grep -q 'bio-impedance'"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$out/files"
for f in /usr/bin/imputil /usr/bin/7300drv /usr/bin/portdiag /usr/bin/7300sim \
         /usr/share/man/man1/imputil.1.gz /usr/share/man/man1/7300drv.1.gz \
         /usr/share/man/man1/portdiag.1.gz /usr/share/man/man1/7300sim.1.gz \
         /usr/share/doc/kavren7300/copyright /usr/share/doc/kavren7300/changelog.gz \
         /usr/share/doc/kavren7300/README.md /usr/share/doc/kavren7300/coeff.dat.example \
         /usr/share/doc/kavren7300/kavren.msg; do
    check "package holds $f" "grep -qx '$f' '$out/files'"
done
check "everything under /usr" "! grep -v -e '^/usr/' -e '^/$' '$out/files' | grep -q ."

if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1
    check "lintian finds no errors" "! grep -q '^E:' '$out/lintian.txt' || { cat '$out/lintian.txt'; false; }"
else
    skip "lintian is not installed"
fi

if [ "$(id -u)" = 0 ] && command -v dpkg >/dev/null; then
    if dpkg -s kavren7300 >/dev/null 2>&1; then
        skip "a kavren7300 package is installed on this machine already; left alone"
    else
        dpkg -i "$deb" >"$out/dpkg.log" 2>&1
        check "dpkg -i" '[ $? = 0 ] || { cat "$out/dpkg.log"; false; }'
        check "/usr/bin/imputil --version" "[ \"\$(/usr/bin/imputil --version | head -1)\" = 'imputil $version' ]"
        check "man finds imputil's page" "[ \"\$(man -w imputil 2>/dev/null)\" = /usr/share/man/man1/imputil.1.gz ] || ! command -v man >/dev/null"
        dpkg -r kavren7300 >>"$out/dpkg.log" 2>&1
        check "dpkg -r" '[ $? = 0 ] || { cat "$out/dpkg.log"; false; }'
        left=$(grep -v -e '/$' "$out/files" | while read -r f; do [ -e "$f" ] && echo "$f"; done)
        check "nothing left behind" "[ -z \"\$left\" ] && [ ! -d /usr/share/doc/kavren7300 ] || { echo \"\$left\"; false; }"
    fi
else
    skip "not root or no dpkg: the package is not installed"
fi
echo "$pass passed, $fail failed, $skipped skipped"
[ "$fail" = 0 ]
