#!/usr/bin/env bash
# Builds everything and runs every test: host unit tests and the DOSBox
# scenarios on the real binaries.
set -euo pipefail
cd "$(dirname "$0")"
cmake/build.sh
cd build
# scenario folders beside the build, on a file system that keeps chattr
export DOSBOX_SCENARIO_ROOT="${DOSBOX_SCENARIO_ROOT:-$PWD/scenarios}"
ctest -j "$(( $(nproc) > 2 ? $(nproc) : 2 ))" --output-on-failure --timeout 300
