#!/usr/bin/env bash
# make install into an empty staging directory: the installed programs run from
# there alone, with the build tree out of reach.
# usage: install_tree.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$1 SRC=$2
stage=$(mktemp -d) work=$(mktemp -d)
trap 'rm -rf "$stage" "$work"' EXIT
pass=0 fail=0
check() { if eval "$2"; then pass=$((pass + 1)); else echo "FAILED: $1"; fail=$((fail + 1)); fi; }

# As make install runs it: the programs stripped.
DESTDIR="$stage" cmake --install "$BUILD" --prefix /opt/kv --strip >"$work/install.log" 2>&1
check "cmake --install" '[ $? = 0 ] || { cat "$work/install.log"; false; }'
P=$stage/opt/kv
for f in bin/imputil bin/7300drv bin/portdiag bin/7300sim \
         share/man/man1/imputil.1.gz share/man/man1/7300drv.1.gz \
         share/man/man1/portdiag.1.gz share/man/man1/7300sim.1.gz \
         share/doc/kavren7300/README.md share/doc/kavren7300/copyright \
         share/doc/kavren7300/coeff.dat.example share/doc/kavren7300/kavren.msg; do
    check "installed $f" "[ -s '$P/$f' ]"
done

# The programs come without their symbols, and the installed README links
# only files installed beside it.
for prog in "$P"/bin/*; do
    check "$(basename "$prog") is stripped" "! readelf -S '$prog' | grep -q -e '\.symtab' -e '\.debug_info'"
done
for link in $(grep -o '\]([^)#]*)' "$P/share/doc/kavren7300/README.md" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:'); do
    check "the installed README's link $link is installed" "[ -e '$P/share/doc/kavren7300/$link' ]"
done

# Nothing installed may reach back into the build or source tree: no run
# path, and no such path among the programs' constant data (debugging
# information may name the sources; it is never read at run time).
for prog in "$P"/bin/*; do
    check "no run path in $(basename "$prog")" "! readelf -d '$prog' | grep -q -e RPATH -e RUNPATH"
    check "no build or source path in $(basename "$prog")" \
        "! readelf -p .rodata '$prog' | grep -q -F -e '$(cd "$BUILD" && pwd)' -e '$(cd "$SRC" && pwd)/'"
done

version=$(sed -n 's/^set(KV_VERSION "\(.*\)")$/\1/p' "$SRC/CMakeLists.txt")
for prog in imputil 7300drv portdiag 7300sim; do
    # The first line names the program and the version; more may follow.
    out=$(cd "$work" && env -i PATH=/usr/bin:/bin "$P/bin/$prog" --version 2>&1 | head -1)
    check "$prog --version" "[ \"\$out\" = '$prog $version' ] || { echo \"  got: \$out\"; false; }"
    out=$(cd "$work" && env -i PATH=/usr/bin:/bin "$P/bin/$prog" --help 2>&1)
    check "$prog --help" "[ \$? = 0 ] && [ -n \"\$out\" ]"
done

# A batch fit with the installed program gives the recorded results.
golden=$SRC/tests/model/golden
first=$golden/CLEAN.DAT
if [ -f "$first" ]; then
    name=CLEAN
    cp "$first" "$work/"
    (cd "$work" && env -i PATH=/usr/bin:/bin "$P/bin/imputil" model -j 2 "$name.DAT" >"$name.out" 2>"$name.err")
    check "installed imputil model on $name.DAT" \
        "cmp -s '$work/$name.mod' '$golden/$name.mod' && cmp -s '$work/$name.mdl' '$golden/$name.mdl'"
else
    check "a golden measurement file" false
fi

echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
