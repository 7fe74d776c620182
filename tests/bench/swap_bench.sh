#!/bin/sh
# What the swap parts' check costs: a 512 KB swap-out and swap-in on the
# hard disk, by SWAPDRV.EXE (with the check) and SWAPNC.EXE (the same swap
# code without it), side by side in one DOSBox run, timed by the BIOS clock.
# At fixed cycles DOSBox runs that many instructions per emulated ms, while
# its clock follows the host's own time through a file transfer; the
# difference of the two times is the check's instructions alone, given
# here per byte moved (1 MB: the block out and in).
#   tests/bench/swap_bench.sh [build dir]     (default: build)
#   CYCLES   DOSBox cycles: a number (default 3000, what DOSBox's "auto" gives
#            real-mode programs) or "max" (as fast as this machine runs it)
#   ROUNDS   rounds with the check (default 10); without it 10 times as many
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
cycles=${CYCLES:-3000}
case $cycles in *[!0-9]*) setting=$cycles ;; *) setting="fixed $cycles" ;; esac
rounds=${ROUNDS:-10}
plain=$((rounds * 10))
for p in SWAPDRV.EXE SWAPNC.EXE; do
    [ -f "$build/dos/$p" ] || { echo "missing $build/dos/$p: build first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/3D/3DSYS"
cp "$build/dos/SWAPDRV.EXE" "$build/dos/SWAPNC.EXE" "$work/c/"
cat > "$work/dosbox.conf" <<CONF
[cpu]
core=normal
cycles=$setting
[mixer]
nosound=true
[autoexec]
mount c "$work/c"
c:
SWAPDRV P=8000 BENCH=$rounds > CHECK.TXT
SWAPNC P=8000 BENCH=$plain > PLAIN.TXT
exit
CONF
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 600 dosbox -conf "$work/dosbox.conf" -noconsole -exit > "$work/dosbox.log" 2>&1
ticks() { sed -n 's/^TICKS=\([0-9A-F]*\).*/\1/p' "$work/c/$1" | tr -d '\r'; }
same() { grep -q '^BYTES=EQUAL' "$work/c/$1" || { echo "$1: block not equal after the swap" >&2; exit 1; }; }
same CHECK.TXT
same PLAIN.TXT
with=$((0x$(ticks CHECK.TXT)))
without=$((0x$(ticks PLAIN.TXT)))
# One BIOS tick is 65536 / 1193182 s.
awk -v w="$with" -v o="$without" -v r="$rounds" -v p="$plain" -v c="$cycles" 'BEGIN {
    t = 65536 / 1193182 * 1000
    a = w * t / r; b = o * t / p
    printf "512 KB swap-out + swap-in, DOSBox cycles=%s (emulated time)\n", c
    printf "  with the check:    %8.1f ms  (%d rounds, %d ticks)\n", a, r, w
    printf "  without the check: %8.1f ms  (%d rounds, %d ticks)\n", b, p, o
    if (b > 0) printf "  the check costs:   %8.1f ms  = %.0f%% of the swap without it\n", a - b, (a - b) * 100 / b
    if (c ~ /^[0-9]+$/) printf "                     %8.3f instructions per byte moved\n", (a - b) * c / 1048576
}'
