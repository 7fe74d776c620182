#!/usr/bin/env bash
# Configures and builds into build/, installing first what the build lacks.
set -euo pipefail
usage() {
  cat <<'EOF'
usage: cmake/build.sh [TARGET]
Configures and builds into build/: everything (installs what the tests
need: cmake/install-deps.sh test), or TARGET alone; dos_programs, the DOS
programs in build/dos/, needs only the demo's packages.
EOF
}
case ${1:-} in
-h | --help) usage; exit 0 ;;
-*) echo "build: unknown option: $1" >&2; usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 2; }
cd "$(dirname "$0")/.."
if [ "${1:-}" = dos_programs ]; then cmake/install-deps.sh demo; else cmake/install-deps.sh test; fi
case ${1:-} in
'') what="everything" ;;
dos_programs) what="the DOS programs" ;;
*) what=$1 ;;
esac
echo "build: building $what into build/ ($(nproc) jobs)" >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" ${1:+--target "$1"}
