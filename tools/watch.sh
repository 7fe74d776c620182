#!/usr/bin/env bash
# ./demo.sh --watch [DIR]: one SingleDrive run with two swap disks in a real
# DOSBox window, the test helper pressing ENTER at each prompt at human
# speed and changing the disks (renames on A:) as a person would.
# With $DISPLAY the window opens there; without it the run goes on under
# Xvfb. Either way a PNG of the window is saved into DIR (default
# build/watch) at each prompt and when the host is back:
#   1-running-swap1.png    standby screen, first-disk prompt
#   2-swap2.png            second-disk prompt
#   3-program.png          program-disk prompt
#   4-returning-swap1.png  standby screen after the guest, first-disk prompt
#   5-swap2.png            second-disk prompt
#   6-host-back.png        the host's verdict
# Installs Xvfb, ImageMagick and x11-utils when missing (as root). Prints
# the verdict; exits 1 when the host did not come back intact or a
# screenshot is missing, 3 when a tool is missing and cannot be installed.
set -euo pipefail
case ${1:-} in
-h | --help)
  echo "usage: ./demo.sh --watch [DIR]  (or tools/watch.sh [DIR])"
  echo "A one-drive run with two swap disks in a DOSBox window (under Xvfb without"
  echo "a display), ENTER pressed at each prompt; a PNG of each prompt into DIR"
  echo "(default build/watch). Installs xvfb, imagemagick and x11-utils when missing."
  exit 0 ;;
-*) echo "watch: unknown option: $1" >&2; echo "usage: ./demo.sh --watch [DIR]" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "watch: too many arguments" >&2; echo "usage: ./demo.sh --watch [DIR]" >&2; exit 2; }
out=${1:+$(realpath -m "$1")}
build=${BUILD_DIR:+$(realpath -m "$BUILD_DIR")}
cd "$(dirname "$0")/.."
build=${build:-build}
out=${out:-$build/watch}
delay_ms=2000   # between two keys: time to read a prompt
settle=0.7      # from a key to the next prompt being on screen

if [ "$build" = build ]; then
  cmake/build.sh dos_programs >/dev/null
else
  # a tree of the caller's (the tests'): used as it is, built only when empty
  if [ ! -f "$build/dos/LAUNCH.EXE" ]; then
    echo "watch: building the DOS programs into $build" >&2
    cmake --build "$build" --target dos_programs >/dev/null
  fi
fi

need=()
[ -n "${DISPLAY:-}" ] || command -v Xvfb >/dev/null || need+=(xvfb)
command -v import >/dev/null || need+=(imagemagick)
command -v xwininfo >/dev/null || need+=(x11-utils)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "watch: installing ${#need[@]} package(s): ${need[*]} (apt-get, a minute or more)" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null ||
      { echo "watch: missing ${need[*]}, and installing failed" >&2; exit 3; }
  else
    echo "watch: missing ${need[*]}; install as root: sudo apt-get install ${need[*]}" >&2
    exit 3
  fi
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  # -displayfd picks a free display number and reports it.
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "watch: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
  xvfb=1
fi

c="$work/c" a="$work/a"
mkdir -p "$c" "$a/PRG"
cp "$build"/dos/{LAUNCH.EXE,QRLUTL.EXE,HOST.EXE,TBHELP.EXE,HPROBE.EXE} "$c/"
cp "$build/dos/C3.VKT" "$a/PRG/"
: > "$c/KEY1.NOT"
# The guest's directory waits as A:\PRG while a swap disk is in the drive;
# a swap file keeps its own name only while its disk is in. The last two
# keys hold the host's screen after the run: once the script runs out, the
# helper would end the DOS shell's own key reads.
sed 's/$/\r/' > "$c/CFG.TXT" <<EOF
NOLOG
KEYS 1C0D 1C0D 1C0D 1C0D 1C0D 1C0D 1C0D
KEYDELAY $delay_ms
ACTION 1 RENAME C:\\KEY1.NOT C:\\KEY1.YES
ACTION 2 RENAME A:\\SWAP1_07.VKT A:\\SWAP1.OUT
ACTION 3 RENAME A:\\SWAP2_07.VKT A:\\SWAP2.OUT
ACTION 3 RENAME A:\\PRG A:\\3D
ACTION 4 RENAME A:\\3D A:\\PRG
ACTION 4 RENAME A:\\SWAP1.OUT A:\\SWAP1_07.VKT
ACTION 5 RENAME A:\\SWAP1_07.VKT A:\\SWAP1.OUT
ACTION 5 RENAME A:\\SWAP2.OUT A:\\SWAP2_07.VKT
EOF
cat > "$work/dosbox.conf" <<CONF
[sdl]
output=surface
[mixer]
nosound=true
[speaker]
pcspeaker=false
[cpu]
cycles=max
[autoexec]
@echo off
mount c "$c" > NUL
mount a "$a" -t floppy > NUL
c:
cls
echo The test helper presses ENTER at each prompt.
set HOST_FLAGS=C0
set HOST_PARAS=5100
set HOST_STATION=07
set GUEST_FILES=C DEF_DATA.3D
TBHELP CFG.TXT > NUL
LAUNCH.EXE /RUN HOST.EXE
C:\\TBHELP.EXE /DUMP C:\\HELPER.LOG > NUL
echo done> C:\\DONE.TXT
C:\\HPROBE.EXE K K > NUL
echo shown> C:\\SHOWN.TXT
CONF
if [ -n "${xvfb:-}" ]; then where="under Xvfb (no display)"; else where="in a window on $DISPLAY"; fi
echo "watch: starting DOSBox $where; ENTER at each prompt, two seconds apart" >&2
HOME="$work" SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$work/dosbox.conf" -noconsole \
  >"$work/dosbox.log" 2>&1 &
dosbox=$!
pids+=("$dosbox")

# Waits until a file exists (and holds text when given), while DOSBox runs.
await() {
  for _ in $(seq 600); do
    if [ -e "$1" ] && { [ -z "${2:-}" ] || grep -q "$2" "$1" 2>/dev/null; }; then return 0; fi
    kill -0 "$dosbox" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
window() { xwininfo -root -tree | awk '/\("dosbox" "dosbox"\)/ { print $1; exit }'; }
rm -f "$out"/[1-6]-*.png
mkdir -p "$out"
shot() {
  sleep "$settle"
  import -window "$(window)" "$out/$1.png" && echo "  $out/$1.png"
}

echo "== Screenshots"
status=0
{
  await "$c/HOST.LOG" "^RUN 1" && shot 1-running-swap1 &&
  await "$c/KEY1.YES" && shot 2-swap2 &&
  await "$a/SWAP1.OUT" && shot 3-program &&
  await "$a/3D" && shot 4-returning-swap1 &&
  await "$a/PRG" && shot 5-swap2 &&
  await "$c/DONE.TXT" && shot 6-host-back &&
  await "$c/SHOWN.TXT"
} || {
  echo "  the walk-through stopped early"
  # DOSBox's own words say why, when it ended before the run did
  kill -0 "$dosbox" 2>/dev/null || sed 's/^/  dosbox: /' "$work/dosbox.log" | tail -n 5
  status=1
}
kill "$dosbox" 2>/dev/null || true

echo "== The host's verdict"
verdict=$(tr -d '\r' < "$c/HOST.LOG" 2>/dev/null | grep -E '^HOST (INTACT|CHANGED)' | tail -n 1 || true)
echo "  ${verdict:-no verdict}"
[ "$verdict" = "HOST INTACT" ] || status=1
exit $status
