#!/usr/bin/env bash
# The launcher's main job, end to end in DOSBox: LAUNCH.EXE starts the
# utility stand-in, which starts the reference host; the host checks the
# service and asks for a run with station code 07 in hard-disk mode; the
# test guest runs and creates its per-station files; the host comes back
# and checks itself. Prints what the user saw and the host's verdict; exits
# non-zero when anything is wrong. Usage below.
# BUILD_DIR (absolute) names another build tree than build/.
set -euo pipefail
usage() {
  cat <<'EOF'
usage: ./demo.sh [--window | --watch [DIR]]
Builds the DOS programs (installing what is missing, as root) and runs a
hard-disk run with station code 07 in DOSBox, then prints what the user
saw, the guest's files and the host's verdict (HOST INTACT).
  (none)         headless
  --window       in a DOSBox window (needs a display: $DISPLAY)
  --watch [DIR]  a one-drive run with two swap disks in a window, keys
                 pressed at human speed, a screenshot at each prompt into
                 DIR (default build/watch); without a display under Xvfb
Exits 0 when the host came back intact, 1 when not.
EOF
}
cd "$(dirname "$0")"
window=0
case ${1:-} in
'') ;;
--watch) shift; exec tools/watch.sh "$@" ;;
--window) window=1 ;;
-h | --help) usage; exit 0 ;;
*) echo "demo: unknown option: $1" >&2; usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "demo: too many arguments" >&2; usage >&2; exit 2; }
build=${BUILD_DIR:-build}
if [ "$build" = build ]; then
  cmake/build.sh dos_programs >/dev/null
elif [ ! -f "$build/dos/LAUNCH.EXE" ]; then
  # a tree of the caller's (the tests'): used as it is, built only when empty
  echo "demo: building the DOS programs into $build" >&2
  cmake --build "$build" --target dos_programs >/dev/null
fi
work=$(mktemp -d)
trap '[ "${KEEP:-}" ] || rm -rf "$work"' EXIT
c="$work/c"
mkdir -p "$c/3D/3DSYS"
cp "$build"/dos/{LAUNCH.EXE,QRLUTL.EXE,HOST.EXE} "$c/"
cp "$build/dos/C3.VKT" "$c/3D/"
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
mount c "$c"
c:
set HOST_STATION=07
set HOST_FLAGS=80
set HOST_CHECK=80
set GUEST_FILES=C C:\\3D\\DEF_DATA.3D,C C:\\3D\\3DCONFIG.3DS,O2 C:\\3D\\DEF_DATA.3D
LAUNCH.EXE /RUN HOST.EXE > SCREEN.TXT
exit
CONF
if [ $window = 1 ] && [ -n "${DISPLAY:-}" ]; then
  echo "demo: starting DOSBox in a window on $DISPLAY" >&2
  HOME="$work" timeout 120 dosbox -conf "$work/dosbox.conf" -exit >"$work/dosbox.log" 2>&1 || true
else
  if [ $window = 1 ]; then
    echo "demo: no display (DISPLAY is not set): starting DOSBox headless" >&2
  else
    echo "demo: starting DOSBox, headless" >&2
  fi
  HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 60 dosbox -conf "$work/dosbox.conf" -noconsole -exit >"$work/dosbox.log" 2>&1 || true
fi
status=0
echo "== What the user saw, in order"
tr -d '\r' < "$c/SCREEN.TXT" | sed 's/^/  /'
echo "== Service check (HostFlags 80h)"
grep '^CHECK' "$c/HOST.LOG" | sed 's/^/  /' || status=1
echo "== Files the guest made (per-station names)"
ls "$c/3D" | grep -v -e '^3DSYS$' -e '^C3.VKT$' | sed 's/^/  /'
[ -f "$c/3D/DE07DATA.3D" ] && [ -f "$c/3D/3DCONF07.3DS" ] || { echo "  missing per-station files"; status=1; }
echo "== Swap file left behind"
ls "$c/3D/3DSYS" | sed 's/^/  /'
[ -z "$(ls "$c/3D/3DSYS")" ] || { echo "  the swap file was not deleted"; status=1; }
echo "== The host's verdict"
verdict=$(tr -d '\r' < "$c/HOST.LOG" | grep -E '^HOST (INTACT|CHANGED)' | tail -n 1 || true)
echo "  ${verdict:-no verdict}"
[ "$verdict" = "HOST INTACT" ] || status=1
grep -q '^CHECK 80=5348' "$c/HOST.LOG" || status=1
exit $status
