#!/bin/sh
# The period-PC bench (tests/bench/period_bench.cpp, which says how it
# measures) at about 8 and 4 MIPS, one QEMU each, in turn. Prints the
# figures table's rows for it: figure, measured, reference, tab-separated.
#   tests/bench/period_bench.sh [build dir [boot disk]]   (default: build)
#   REALDOS_BOOT_IMAGE  the FreeDOS boot floppy, else the second argument;
#                       without one the bench is skipped (exit 77, the
#                       reason on standard error)
#   PERIOD_ROUNDS, PERIOD_REPS, PERIOD_PARAS    as period_bench.cpp takes them
# A benchmark: it fails only when a run did not complete or gave no figures.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
REALDOS_BOOT_IMAGE=${REALDOS_BOOT_IMAGE:-${2:-}}
export REALDOS_BOOT_IMAGE
if [ -z "$REALDOS_BOOT_IMAGE" ]; then
    # two lines, as GoogleTest gives a skip: test.sh counts it with the
    # real-kernel tests skipped for the same reason
    echo "period-PC bench: Skipped" >&2
    echo "no DOS boot disk: set REALDOS_BOOT_IMAGE to a 1.44 MB boot floppy image (docs/testing.md)" >&2
    exit 77
fi
bench=$build/tests/bench/period_bench
[ -x "$bench" ] || { echo "missing $bench: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DOSBOX_SCENARIO_ROOT="${DOSBOX_SCENARIO_ROOT:-$build/scenarios}"
# one after the other: side by side, each QEMU slows the other's disk
# requests, and D:'s processor time, which waits on them, shows it
status=0
for shift in 7 8; do
    PERIOD_SHIFT=$shift PERIOD_OUT=$work/$shift.txt "$bench" > "$work/$shift.log" 2>&1 || status=1
done
for shift in 7 8; do
    if [ ! -s "$work/$shift.txt" ] || ! grep -q '^\[  PASSED  \]' "$work/$shift.log"; then
        echo "period-PC bench at icount shift $shift failed:" >&2
        tail -n 40 "$work/$shift.log" >&2
        status=1
    fi
done
[ $status = 0 ] || exit 1

# name=median min max lines of each speed into rows
awk -F'[= ]' '
FNR == 1 { s++ }
{ v[s, $1] = $2; lo[s, $1] = $3; hi[s, $1] = $4 }
function r(s, k, d) { return sprintf("%.*f (%.*f-%.*f)", d, v[s, k], d, lo[s, k], d, hi[s, k]) }
function hex(t,   n, i) { n = 0; for (i = 1; i <= length(t); i++) n = n * 16 + index("0123456789ABCDEF", toupper(substr(t, i, 1))) - 1; return n }
function pct(s, k) { return sprintf("%.1f%% (%.1f-%.1f%%)", 100 * v[s, k], 100 * lo[s, k], 100 * hi[s, k]) }
END {
    for (s = 1; s <= 2; s++) {
        at = sprintf("%.1f MIPS", v[s, "mips"])
        kb = hex(v[s, "paras"]) * 16 / 1024
        printf "guest speed by a timed loop (icount shift %d)\t%s\tabout %d MIPS\n", v[s, "shift"], at, v[s, "shift"] == 7 ? 8 : 4
        printf "plain program, %d KB out and in, C: at 1 MB/s, %s: throttled / added\t%s / %s s\t-\n", kb, at, r(s, "plain_throttled_s", 2), r(s, "plain_added_s", 2)
        printf "swap store without the check against the plain program, %s: throttled / added\t%s / %s\tat most 1.05\n", at, r(s, "NOCHECK_throttled", 3), r(s, "NOCHECK_added", 3)
        printf "swap store with the check against the plain program, %s: throttled / added\t%s / %s\tat most 1.05\n", at, r(s, "CHECK_throttled", 3), r(s, "CHECK_added", 3)
        printf "checksum'"'"'s share of a swap, %s: throttled / added\t%s / %s\tunder 5%%\n", at, pct(s, "share_throttled"), pct(s, "share_added")
        printf "whole hard-disk run against the plain program, %s: throttled / added\t%s / %s\t%s\n", at, r(s, "RUN_throttled", 3), r(s, "RUN_added", 3), v[s, "shift"] == 7 ? "at most 1.06 (added)" : "-"
        printf "whole TwoDrive run against the plain program on A: at 45 KB/s, %s, added, less its prompt'"'"'s 37 ticks\t%s\t-\n", at, r(s, "floppy_run_added", 3)
    }
}' "$work/7.txt" "$work/8.txt"
