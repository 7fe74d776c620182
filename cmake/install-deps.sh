#!/usr/bin/env bash
# Installs on Debian what a command needs and this machine lacks, and says
# what before it starts. Usage below.
set -euo pipefail
usage() {
  cat <<'EOF'
usage: cmake/install-deps.sh [demo|watch|test]...
Installs with apt-get (as root) the packages these need that are missing:
  demo   build the DOS programs and run ./demo.sh: g++ cmake make dosbox mtools
  watch  ./demo.sh --watch's window and screenshots: xvfb imagemagick x11-utils
  test   ./test.sh, every test: demo and watch, GoogleTest (libgtest-dev),
         chattr (e2fsprogs), and for the real-kernel lane qemu-system-x86
         and dosfstools
Without a profile: test. Not root: prints the apt-get line and exits 1.
EOF
}
need=()
want() { command -v "$1" >/dev/null || need+=("$2"); }
profile_demo() {
  want g++ g++
  want cmake cmake
  want make make
  want dosbox dosbox
  want mcopy mtools
  want timeout coreutils
}
profile_watch() {
  want Xvfb xvfb
  want import imagemagick
  want xwininfo x11-utils
}
profile_test() {
  profile_demo
  profile_watch
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  want chattr e2fsprogs
  want qemu-system-i386 qemu-system-x86
  PATH="$PATH:/usr/sbin:/sbin" want mkfs.fat dosfstools
}
profiles=()
for a in "$@"; do
  case $a in
  -h | --help) usage; exit 0 ;;
  demo | watch | test) profiles+=("$a") ;;
  *) echo "install-deps: unknown profile or option: $a" >&2; usage >&2; exit 2 ;;
  esac
done
[ ${#profiles[@]} -gt 0 ] || profiles=(test)
for p in "${profiles[@]}"; do "profile_$p"; done
[ ${#need[@]} -gt 0 ] || exit 0
# one profile's packages may be another's
mapfile -t need < <(printf '%s\n' "${need[@]}" | awk '!seen[$0]++')
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing for ${profiles[*]}: ${need[*]}" >&2
  echo "Run this as root, or: sudo apt-get install --no-install-recommends ${need[*]}" >&2
  exit 1
fi
echo "install-deps: installing ${#need[@]} package(s) for ${profiles[*]}: ${need[*]} (apt-get, a minute or more)" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
