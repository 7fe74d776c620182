#!/bin/sh
# The period-PC bench: the plain program, the swap store without and with
# its check, and a whole hard-disk run, on FreeDOS in QEMU made a PC of the
# launcher's time (icount at about 8 and 4 MIPS, checked by a timed loop
# inside DOS; C: throttled to 1 MB/s), timed by the BIOS tick inside DOS.
# Prints a markdown table; a benchmark, never a test. Needs a FreeDOS boot
# disk (REALDOS_BOOT_IMAGE, docs/testing.md); without one it says so.
#   tests/bench/period_pc.sh [build dir]     (default: build; about four minutes)
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
case "${1:-}" in -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
if [ -z "${REALDOS_BOOT_IMAGE:-}" ]; then
  echo "period-PC bench skipped: no FreeDOS boot disk (set REALDOS_BOOT_IMAGE)"
  exit 0
fi
[ -x "$build/tests/bench/period_bench" ] || { echo "period_pc: build first ($build/tests/bench/period_bench)" >&2; exit 1; }
echo "period_pc: four FreeDOS boots in QEMU, about four minutes" >&2
DOSBOX_SCENARIO_ROOT=${DOSBOX_SCENARIO_ROOT:-$build/scenarios} "$build/tests/bench/period_bench" > "$build/period_pc.log" 2>&1 ||
  { cat "$build/period_pc.log" >&2; exit 1; }
sed -n '/^[0-9]* rounds/,/^\[ /p' "$build/period_pc.log" | grep -v '^\['
