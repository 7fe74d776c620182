#!/usr/bin/env bash
# Builds everything and runs every test (CTest): the host unit tests, the
# DOSBox scenarios on the real binaries and, given a boot disk, the
# real-kernel lane. Exits with CTest's status.
set -euo pipefail
usage() {
  cat <<'EOF'
usage: ./test.sh
Installs what the tests need (cmake/install-deps.sh test, as root), builds
into build/ and runs every test with CTest, in parallel. Ends with the
launcher's size as built and the tests skipped, with why.
  REALDOS_BOOT_IMAGE=/path/to/boot-floppy.img ./test.sh
also runs the real-kernel lane (docs/testing.md).
EOF
}
case ${1:-} in
'') ;;
-h | --help) usage; exit 0 ;;
*) echo "test: unknown option: $1" >&2; usage >&2; exit 2 ;;
esac
cd "$(dirname "$0")"
cmake/build.sh
cd build
# scenario folders beside the build, on a file system that keeps chattr
export DOSBOX_SCENARIO_ROOT="${DOSBOX_SCENARIO_ROOT:-$PWD/scenarios}"
jobs=$(($(nproc) > 2 ? $(nproc) : 2))
echo "test: running the tests, $jobs at a time (a few minutes)"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest -j "$jobs" --output-on-failure --no-tests=error --timeout 300 2>&1 | tee "$log" || status=$?

echo
sed "s|${PWD%/build}/||" dos/launch.size 2>/dev/null || echo "test: no size report in build/dos/launch.size"
# CTest lists the tests it did not run at the end ("NNN - name (Skipped)");
# each one's reason is the line after GoogleTest's "file:line: Skipped" in
# CTest's log. One line for all, the reasons with their counts.
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*(Skipped)$/\1/p' "$log")
if [ -z "$skipped" ]; then
  echo "test: no test skipped"
else
  printf '%s\n' "$skipped" | awk '
    FNR == NR { skip[$0] = 1; n++; next }
    /^[0-9]+\/[0-9]+ Test: / { name = $3; next }
    take { if (name in skip && !(name in seen)) { seen[name] = 1; count[$0]++; if (!($0 in at)) order[k++] = $0; at[$0] = 1 } take = 0 }
    /: Skipped$/ { take = 1 }
    END {
      line = sprintf("test: %d skipped:", n)
      for (i = 0; i < k; i++) { line = line sep " " order[i] " (" count[order[i]] ")"; sep = ";"; known += count[order[i]] }
      if (known < n) line = line sep " see build/Testing/Temporary/LastTest.log (" n - known ")"
      print line
    }' - Testing/Temporary/LastTest.log
fi
exit $status
