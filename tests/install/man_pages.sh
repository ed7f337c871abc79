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
# Each default the simulator's and the driver's --help give stands in their
# page's entry for that option, and what --help says an option does is
# not "this text".
defaults_agree() {  # PROG
    "$BIN/$1" --help >"$work/help.txt" 2>&1
    # Wide and unhyphenated, so that an entry reads as one line.
    groff -man -Tascii -P-cbou -rLL=300n -rHY=0 "$MAN/$1.1" 2>/dev/null >"$work/$1.wide.txt"
    python3 - "$work/help.txt" "$work/$1.wide.txt" <<'PY'
import re, sys
helptext = open(sys.argv[1]).read()
page = re.sub(r"\s+", " ", open(sys.argv[2]).read())
entries, current = {}, None
for line in helptext.splitlines():
    m = re.match(r"^  (--[a-z][a-z0-9-]*)\b(.*)", line)
    if m:
        current = m.group(1)
        entries[current] = m.group(2)
    elif current and line.startswith("     "):
        entries[current] += " " + line.strip()
    else:
        current = None
bad = 0
for opt, text in entries.items():
    text = re.sub(r"\s+", " ", text)
    if re.search(r"\bthis text\b", text):
        print(f"--help says '{opt}' is 'this text'"); bad += 1
    m = re.search(r"\(default:? ([^)]*)\)", text)
    if not m:
        continue
    # The page's entry: from the option's name to the next option's.
    at = page.find(opt + " ")
    if at < 0:
        continue  # told by the check of the names
    nxt = re.search(r" --[a-z][a-z0-9-]* ", page[at + len(opt) + 1:])
    entry = page[at:at + len(opt) + 1 + (nxt.start() if nxt else 400)]
    want = re.sub(r"\s+", " ", m.group(1)).strip()
    if want not in entry:
        print(f"{opt}: --help gives the default '{want}', the page: {entry.strip()[:160]}"); bad += 1
sys.exit(1 if bad else 0)
PY
}
for prog in 7300sim 7300drv; do
    check "$prog.1 gives --help's defaults" "defaults_agree $prog"
done
# The exit statuses the README gives the driver are the page's.
statuses=$(tr '\n' ' ' <"$2/README.md" | grep -o 'The exit status says how the run ended: [^.]*' | grep -o '[0-9] [a-z]' | cut -c1)
sed -n '/^EXIT STATUS$/,/^EXAMPLES$/p' "$work/7300drv.wide.txt" >"$work/drv_exit.txt"
check "the README gives the driver's exit statuses" "[ -n \"\$statuses\" ]"
for n in $statuses; do
    check "7300drv.1 gives exit status $n" "grep -q -E '(^|[^0-9])$n when' '$work/drv_exit.txt'"
done
check "imputil.1 says the operator's program exits 1" \
    "groff -man -Tascii -P-cbou -rLL=300n -rHY=0 '$MAN/imputil.1' 2>/dev/null | sed -n '/^EXIT STATUS\$/,/^EXAMPLES\$/p' | grep -q \"operator's program exits 1\""
# The simulator's example runs at the rate of a new KAVREN.CFG (19200).
check "7300sim.1's example runs at 19200 baud" "grep -q -e '--baud 19200' '$work/7300sim.txt'"

# imputil's page names every setting of the README's settings table.
for var in $(grep '^| `KAVREN_' "$2/README.md" | cut -d'|' -f2 | grep -o 'KAVREN_[A-Z0-9_]*' | sort -u); do
    check "imputil.1 names the setting $var" "grep -q -F '$var' '$work/imputil.txt'"
done
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
