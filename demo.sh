#!/usr/bin/env bash
# The launcher's main job in DOSBox: LAUNCH.EXE finds the utility along PATH
# and starts it with its own command line; prints what the utility saw and
# the launcher's return code.
set -euo pipefail
cd "$(dirname "$0")"
cmake/build.sh >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/QRL" "$work/c/BIN"
cp build/dos/LAUNCH.EXE "$work/c/QRL/"
cp build/dos/QRLUTL.EXE "$work/c/BIN/"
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
mount c "$work/c"
c:
set PATH=C:\\BIN
C:\\QRL\\LAUNCH.EXE Hello from the demo > OUT.TXT
if errorlevel 1 echo launcher return code: not 0 >> RC.TXT
if not errorlevel 1 echo launcher return code: 0 >> RC.TXT
exit
CONF
HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 60 dosbox -conf "$work/dosbox.conf" -noconsole -exit >"$work/dosbox.log" 2>&1
echo "What the utility saw (its log):"
sed 's/^/  /' "$work/c/UTIL.LOG"
cat "$work/c/RC.TXT"
grep -q 'launcher return code: 0' "$work/c/RC.TXT"
