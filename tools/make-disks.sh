#!/usr/bin/env bash
# tools/make-disks.sh [--dosbox] [DIR]
# Writes 1.44 MB FAT floppy images into DIR (default build/disks/),
# replacing old ones, each laid out as DOS's FORMAT lays out that disk and
# with a volume serial number of its own:
#   LAUNCH.IMG    label QRLLAUNCH: LAUNCH.EXE and README.TXT (DOS line ends)
#   QRLSWAP1.IMG  label QRLSWAP1: first swap disk, empty
#   QRLSWAP2.IMG  label QRLSWAP2: second swap disk, empty
#   PROGRAM.IMG   label CORVISTAPRG: program disk, \3D\C3.VKT (the test guest)
#   LTEST.IMG     label LTEST: the field test kit (testbed/kit/README.TXT):
#                 LTEST.BAT, LTCHECK.EXE, LAUNCH.EXE, QRLUTL.EXE, HOST.EXE,
#                 \3D\C3.VKT and README.TXT
# The three labelled disks are what a SingleDrive or TwoDrive run asks for.
# --dosbox is for the tests, which mount several images at once in DOSBox
# (below); DOS 4 misreads disks written from such images.
# Builds the DOS programs first when they are missing. BUILD_DIR names
# another build tree (default: build).
set -euo pipefail
usage() { echo "usage: tools/make-disks.sh [--dosbox] [DIR]  (the images into DIR, default build/disks/)"; }
apart=0
case ${1:-} in
-h | --help) usage; exit 0 ;;
--dosbox) apart=1; shift ;;
esac
case ${1:-} in -*) echo "make-disks: unknown option: $1" >&2; usage >&2; exit 2 ;; esac
[ $# -le 1 ] || { echo "make-disks: too many arguments" >&2; usage >&2; exit 2; }
out=${1:+$(realpath -m "$1")}
build=${BUILD_DIR:+$(realpath -m "$BUILD_DIR")}
cd "$(dirname "$0")/.."
build=${build:-build}
out=${out:-$build/disks}

tools=(mformat mcopy mmd)
missing=0
for t in "${tools[@]}"; do command -v "$t" >/dev/null || missing=1; done
if [ $missing = 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "make-disks: mtools is missing (mformat, mcopy, mmd)." >&2
    echo "Install it as root and run this again:  sudo apt-get install mtools" >&2
    exit 1
  fi
  echo "make-disks: installing mtools" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends mtools >/dev/null
fi

programs=(LAUNCH.EXE QRLUTL.EXE HOST.EXE LTCHECK.EXE C3.VKT)
built=1
for p in "${programs[@]}"; do [ -f "$build/dos/$p" ] || built=0; done
if [ $built = 0 ]; then
  echo "make-disks: building the DOS programs into $build" >&2
  cmake/install-deps.sh demo
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target dos_programs >/dev/null
fi

mkdir -p "$out"
# DOSBox keeps the FAT sector it read last in one buffer for all its FAT
# drives, told apart by the sector's number alone: of two images mounted at
# once, one would read and write the other's FAT. With --dosbox, reserved
# sectors put the FAT of each image that is mounted beside others at sectors
# of its own. DOS 4 takes a standard 1.44 MB disk for one with a single
# reserved sector whatever its boot sector says, so real disks keep one.
reserved() { [ $apart = 1 ] && echo "-R $1" || echo "-R 1"; }
# Serial numbers from the random source, none twice in a run: DOS 4 and
# later tell floppies apart by them.
serials=" "
blank() {
  local n
  while :; do
    n=$(od -An -N4 -tx4 /dev/urandom | tr -d ' ' | tr a-f A-F)
    case "$serials" in *" $n "*) ;; *) [ "$n" != 00000000 ] && break ;; esac
  done
  serials="$serials$n "
  # A fresh file each time, so nothing of an old image survives, whatever its size.
  rm -f "$1"
  mformat -C -f 1440 -v "$2" -N "$n" $(reserved "$3") -i "$1" ::
}

blank "$out/LAUNCH.IMG" QRLLAUNCH 10
mcopy -i "$out/LAUNCH.IMG" "$build/dos/LAUNCH.EXE" ::LAUNCH.EXE
# DOS shows code page 437 with CR LF line ends.
text=$(mktemp)
trap 'rm -f "$text"' EXIT
dos_text() { iconv -f UTF-8 -t CP437//TRANSLIT "$1" | sed 's/\r$//; s/$/\r/' > "$text"; }
dos_text README.md
mcopy -i "$out/LAUNCH.IMG" "$text" ::README.TXT

blank "$out/QRLSWAP1.IMG" QRLSWAP1 1
blank "$out/QRLSWAP2.IMG" QRLSWAP2 1
blank "$out/PROGRAM.IMG" CORVISTAPRG 19
mmd -i "$out/PROGRAM.IMG" ::3D
mcopy -i "$out/PROGRAM.IMG" "$build/dos/C3.VKT" ::3D/C3.VKT

blank "$out/LTEST.IMG" LTEST 28
for p in LAUNCH.EXE QRLUTL.EXE HOST.EXE LTCHECK.EXE; do
  mcopy -i "$out/LTEST.IMG" "$build/dos/$p" "::$p"
done
mmd -i "$out/LTEST.IMG" ::3D
mcopy -i "$out/LTEST.IMG" "$build/dos/C3.VKT" ::3D/C3.VKT
for f in LTEST.BAT README.TXT; do
  dos_text "testbed/kit/$f"
  mcopy -i "$out/LTEST.IMG" "$text" "::$f"
done
ls -1 "$out"/*.IMG
