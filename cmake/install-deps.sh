#!/usr/bin/env bash
# Installs what the build and the tests need on Debian, when missing.
set -euo pipefail
need=()
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
command -v dosbox >/dev/null || need+=(dosbox)
command -v mcopy >/dev/null || need+=(mtools)
command -v chattr >/dev/null || need+=(e2fsprogs)
command -v timeout >/dev/null || need+=(coreutils)
# the real-kernel lane: QEMU, and a partitioned FAT16 hard-disk image
command -v qemu-system-i386 >/dev/null || need+=(qemu-system-x86)
PATH="$PATH:/usr/sbin:/sbin" command -v sfdisk >/dev/null || need+=(fdisk)
PATH="$PATH:/usr/sbin:/sbin" command -v mkfs.fat >/dev/null || need+=(dosfstools)
# the watch walk-through: a virtual display and window screenshots
command -v Xvfb >/dev/null || need+=(xvfb)
command -v import >/dev/null || need+=(imagemagick)
command -v xwininfo >/dev/null || need+=(x11-utils)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -d /usr/src/googletest ] || [ -f /usr/lib/x86_64-linux-gnu/libgtest.a ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing: ${need[*]} (run as root, or: sudo apt-get install ${need[*]})" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
fi
