#!/bin/sh
# Measures the launcher's figures and prints each beside its reference.
#   tools/figures.sh [--markdown] [--check] [--no-build] [build dir]
# The build dir defaults to build/ (made by cmake/build.sh, which installs
# what is missing). --markdown prints the table as the README holds it;
# --check exits non-zero when a figure could not be measured or does not
# agree with the build (the resident size against the resize formula, a
# swap that did not give the block back).
#   CYCLES   the fixed DOSBox cycles of the timed run (default 3000, what
#            DOSBox's "auto" gives real-mode programs); a second run uses
#            cycles=max, where the host's file I/O takes emulated time too
#   COUNT_CYCLES  the fixed cycles of the run that counts the check's
#            instructions (default 300). DOSBox runs that many instructions
#            an emulated ms; its clock also follows the host's own time
#            through a file transfer, which hides a part of the check as
#            the cycles grow (2% at 3000, most at 30000), so the count runs
#            slowly: the time with the check less the time without it,
#            times the cycles, is then the check's instructions.
#   REALDOS_BOOT_IMAGE  a FreeDOS boot floppy: the period-PC bench
#            (tests/bench/period_bench.sh, several minutes) adds its rows;
#            without one they are left out and the reason said
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
markdown=0 check=0 build_first=1 build=
for a in "$@"; do
    case $a in
    --markdown) markdown=1 ;;
    --check) check=1 ;;
    --no-build) build_first=0 ;;
    -h | --help) echo "usage: $0 [--markdown] [--check] [--no-build] [build dir]"; exit 0 ;;
    -*) echo "figures: unknown option: $a" >&2; echo "usage: $0 [--markdown] [--check] [--no-build] [build dir]" >&2; exit 2 ;;
    *) build=$a ;;
    esac
done
build=${build:-$here/build}
cycles=${CYCLES:-3000}

if [ $build_first = 1 ]; then
    if [ "$build" = "$here/build" ]; then
        "$here/cmake/build.sh" >/dev/null
    else
        echo "figures: building into $build" >&2
        [ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" >/dev/null
        cmake --build "$build" -j "$(nproc)" >/dev/null
    fi
fi
dos=$build/dos
# The build's note when its compiler is not the one the README's sizes were
# measured with (cmake/dos.cmake).
note=$(sed -n 's/^DOS_COMPILER_NOTE:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null)
[ -z "$note" ] || echo "figures: $note" >&2
for f in LAUNCH.EXE QRLUTL.EXE SWAPDRV.EXE SWAPNC.EXE PLAINIO.EXE launch.bin; do
    [ -f "$dos/$f" ] || { echo "missing $dos/$f: build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# kept in a file: per_round runs in a subshell
problem() { echo "figures: $*" | tee -a "$work/problems" >&2; }

# One DOSBox run: $1 the cycles setting, then the [autoexec] lines.
dosbox_run() {
    setting=$1
    shift
    rm -rf "$work/c"
    mkdir -p "$work/c/3D/3DSYS"
    cp "$dos/LAUNCH.EXE" "$dos/QRLUTL.EXE" "$dos/SWAPDRV.EXE" "$dos/SWAPNC.EXE" "$dos/PLAINIO.EXE" "$work/c/"
    {
        printf '[cpu]\ncore=normal\ncycles=%s\n[mixer]\nnosound=true\n[autoexec]\n' "$setting"
        printf 'mount c "%s"\nc:\n' "$work/c"
        for l in "$@"; do printf '%s\n' "$l"; done
        printf 'exit\n'
    } > "$work/dosbox.conf"
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout 300 dosbox -conf "$work/dosbox.conf" -noconsole -exit > "$work/dosbox.log" 2>&1 ||
        problem "DOSBox ($setting) did not end cleanly"
}

# Milliseconds per round from a bench output file: $1 file, $2 rounds.
per_round() {
    f=$work/c/$1
    grep -q '^BYTES=EQUAL' "$f" 2>/dev/null || problem "$1: the block did not come back equal"
    t=$(sed -n 's/^TICKS=\([0-9A-F]*\).*/\1/p' "$f" | tr -d '\r')
    [ -n "$t" ] && [ $((0x$t)) -gt 0 ] || { problem "$1: no time measured"; echo 0; return; }
    # one BIOS tick is 65536 / 1193182 s
    awk -v t=$((0x$t)) -v r="$2" 'BEGIN { printf "%.2f", t * 65536 / 1193182 * 1000 / r }'
}

# Code and data, and the resize the launcher makes from it.
# The resident part ends at the run state's end; start-up code lies over it
# and the host snapshot (cmake/dos.ld).
# The slack is the link's (cmake/dos.cmake's DOS_RESIZE_EXTRA).
end=$(nm "$dos/launch.elf" | sed -n 's/^\([0-9a-f]*\) . resident_end$/\1/p')
slack=$(nm "$dos/launch.elf" | sed -n 's/^\([0-9a-f]*\) . resident_extra$/\1/p')
[ -n "$end" ] && [ -n "$slack" ] || { echo "figures: no resident_end or resident_extra in launch.elf" >&2; exit 1; }
bytes=$((0x$end - 0x400))
formula=$(((bytes - 1 + 0x$slack) / 16 + 1))

# Instructions on the pass-through paths, by the binary tests' counter.
pass=$("$build/tests/binary/binary_tests" --gtest_filter='PassThrough.*' 2>&1 || true)
int16=$(printf '%s\n' "$pass" | sed -n 's/^INT 16h pass-through: \([0-9]*\) instructions.*/\1/p')
int21=$(printf '%s\n' "$pass" | sed -n 's/^INT 21h filter pass-through: \([0-9]*\) instructions.*/\1/p')
[ -n "$int16" ] || { problem "INT 16h pass-through not counted"; int16=?; }
[ -n "$int21" ] || { problem "INT 21h pass-through not counted"; int21=?; }

# The resident block as the utility stand-in sees it, and the swap store
# (with its check, and without) against the plain program, 512 KB each.
case $cycles in *[!0-9]*) fixed=$cycles ;; *) fixed="fixed $cycles" ;; esac
echo "figures: measuring in three DOSBox runs (about a minute)" >&2
r_check=10 r_plain=200
dosbox_run "$fixed" "LAUNCH.EXE > NUL" \
    "SWAPDRV P=8000 BENCH=$r_check > CHECK.TXT" \
    "SWAPNC P=8000 BENCH=$r_plain > NOCHECK.TXT" \
    "PLAINIO P=8000 BENCH=$r_plain > PLAIN.TXT"
resident=$(sed -n 's/.*BLOCK=\([0-9]*\).*/\1/p' "$work/c/UTIL.LOG" 2>/dev/null | head -n 1)
[ -n "$resident" ] || { problem "no BLOCK= from the utility stand-in"; resident=?; }
[ "$resident" = "$formula" ] || problem "resident block $resident, the resize says $formula"
f_check=$(per_round CHECK.TXT $r_check)
f_nocheck=$(per_round NOCHECK.TXT $r_plain)
f_plain=$(per_round PLAIN.TXT $r_plain)

# The count on a 128 KB block: at 300 cycles filling and comparing 512 KB
# would take most of a minute.
count=${COUNT_CYCLES:-300} c_check=10 c_plain=100
case $count in '' | *[!0-9]*) echo "figures: COUNT_CYCLES must be a number" >&2; exit 2 ;; esac
dosbox_run "fixed $count" "SWAPDRV P=2000 BENCH=$c_check > CHECK.TXT" \
    "SWAPNC P=2000 BENCH=$c_plain > NOCHECK.TXT"
c_with=$(per_round CHECK.TXT $c_check)
c_without=$(per_round NOCHECK.TXT $c_plain)

m_check_r=30 m_plain=100
dosbox_run max "SWAPDRV P=8000 BENCH=$m_check_r > CHECK.TXT" \
    "SWAPNC P=8000 BENCH=$m_plain > NOCHECK.TXT" \
    "PLAINIO P=8000 BENCH=$m_plain > PLAIN.TXT"
m_check=$(per_round CHECK.TXT $m_check_r)
m_nocheck=$(per_round NOCHECK.TXT $m_plain)
m_plain_ms=$(per_round PLAIN.TXT $m_plain)

# The period PC's rows, tab-separated, when a boot disk is given.
: > "$work/period"
period=0
"$here/tests/bench/period_bench.sh" "$build" > "$work/period" 2> "$work/period.err" || period=$?
case $period in
0) ;;
77) cat "$work/period.err" >&2 ;;
*) cat "$work/period.err" >&2; problem "the period-PC bench failed" ;;
esac

awk -v md=$markdown -v bytes="$bytes" -v formula="$formula" -v res="$resident" \
    -v i16="$int16" -v i21="$int21" -v cyc="$cycles" -v cnt="$count" -v cw="$c_with" -v cn="$c_without" \
    -v fc="$f_check" -v fn="$f_nocheck" -v fp="$f_plain" \
    -v mc="$m_check" -v mn="$m_nocheck" -v mp="$m_plain_ms" -v period="$work/period" '
function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "?" }
# the check reads each byte twice (out and in): 256 KB for the 128 KB block
function per_byte(a, b) { return a > 0 && b > 0 ? sprintf("%.3f", (a - b) * cnt / 262144) : "?" }
function comma(n,   s) { s = sprintf("%d", n); while (s ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]$/, ",&", s); return s }
function row(f, v, r) {
    if (md) printf "| %s | %s | %s |\n", f, v, r
    else printf "%-66s %-28s %s\n", f, v, r
}
BEGIN {
    if (md) { print "| figure | measured | reference |"; print "|---|---|---|" }
    else row("figure", "measured", "reference")
    row("code and data of LAUNCH.EXE", comma(bytes) " bytes", "4,622 bytes")
    row("resident size while the utility runs", res " paragraphs", "383 paragraphs (at most)")
    row("INT 16h pass-through", i16 " instructions", "at most 6")
    row("INT 21h filter pass-through", i21 " instructions", "at most 5")
    row("512 KB swap-out + swap-in against the plain program, cycles=" cyc, ratio(fc, fp) " (" fc " / " fp " ms)", "- (the period PC rows tell)")
    row("the same, swap code without the check, cycles=" cyc, ratio(fn, fp) " (" fn " / " fp " ms)", "at most 1.05")
    row("512 KB swap-out + swap-in against the plain program, cycles=max", ratio(mc, mp) " (" mc " / " mp " ms)", "- (the period PC rows tell)")
    row("the same, swap code without the check, cycles=max", ratio(mn, mp) " (" mn " / " mp " ms)", "at most 1.05")
    row("checksum'"'"'s instructions per byte moved (out and in), cycles=" cnt, per_byte(cw, cn) " (" sprintf("%.0f", cw - cn) " ms x " cnt " / 256 KB)", "at most 0.4")
    while ((getline line < period) > 0) {
        split(line, f, "\t")
        row(f[1], f[2], f[3])
    }
}'
if [ $check = 1 ]; then
    [ ! -s "$work/problems" ] || { echo "figures: $(wc -l < "$work/problems") problem(s)" >&2; exit 1; }
    echo "FIGURES MEASURED"
fi
