#!/usr/bin/env bash
# The manual pages render without a warning and name every option and
# command that the programs' --help texts list.
# usage: man_pages.sh BIN_DIR SOURCE_DIR
set -u
BIN=$1 MAN=$2/packaging/man
pass=0 fail=0
check() { if eval "$2"; then pass=$((pass + 1)); else echo "FAILED: $1"; fail=$((fail + 1)); fi; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The options a usage text lists: every word that starts with one or two dashes.
options_of() { grep -o -E '(^|[][ |(,])--?[a-zA-Z][a-zA-Z0-9-]*' | sed -E 's/^[][ |(,]//' | sort -u; }

for prog in imputil 7300drv portdiag 7300sim; do
    page=$MAN/$prog.1
    warnings=$(groff -man -ww -z "$page" 2>&1)
    check "$prog.1 renders without warnings" "[ -z \"\$warnings\" ] || { echo \"\$warnings\"; false; }"
    # ASCII output keeps a dash a dash; backspace overstrikes are removed.
    groff -man -Tascii -P-cbou "$page" 2>/dev/null >"$work/$prog.txt"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
        check "$prog.1 has $section" "grep -q '^$section\$' '$work/$prog.txt'"
    done
    helps=("$prog --help")
    if [ "$prog" = imputil ]; then
        # Every batch command of the usage text, and each command's own options.
        for cmd in $("$BIN/imputil" --help | sed -n -E 's/^ *(usage: )?imputil ([a-z]+) .*/\2/p' | sort -u); do
            check "imputil.1 names the command $cmd" "grep -q -E 'imputil $cmd' '$work/imputil.txt'"
            helps+=("imputil $cmd --help")
        done
    fi
    for h in "${helps[@]}"; do
        read -r -a words <<<"$h"
        "$BIN/${words[0]}" "${words[@]:1}" >"$work/help.txt" 2>&1
        for opt in $(options_of <"$work/help.txt"); do
            check "$prog.1 names $opt (from '$h')" "grep -q -e '$opt\\b' '$work/$prog.txt'"
        done
    done
done
# imputil's page names every setting of the README's settings table.
for var in $(grep '^| `KAVREN_' "$2/README.md" | cut -d'|' -f2 | grep -o 'KAVREN_[A-Z0-9_]*' | sort -u); do
    check "imputil.1 names the setting $var" "grep -q -F '$var' '$work/imputil.txt'"
done
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
