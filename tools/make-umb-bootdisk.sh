#!/usr/bin/env bash
# tools/make-umb-bootdisk.sh FREEDOS_IMG JEMM_ZIP OUT_IMG
#
# A FreeDOS boot floppy with upper memory, for the real-kernel lane's
# REALDOS_UMB_BOOT_IMAGE: a copy of FREEDOS_IMG with JEMMEX.EXE (from the
# JemmEx release zip JEMM_ZIP) in its root, and CONFIG.SYS with
# DOS=HIGH,UMB and DEVICE=A:\JEMMEX.EXE before its other lines. Under the
# lane's QEMU (-m 16) JemmEx gives about 40 KB of upper memory blocks.
# OUT_IMG is written (replaced); neither image nor the zip belongs in the
# repository, so name paths outside it.
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: $0 FREEDOS_IMG JEMM_ZIP OUT_IMG" >&2
    exit 2
fi
src=$1 zip=$2 out=$3
for f in "$src" "$zip"; do
    [ -f "$f" ] || { echo "$0: no such file: $f" >&2; exit 1; }
done
for t in mcopy mtype unzip; do
    command -v "$t" >/dev/null || { echo "$0: needs $t (mtools, unzip)" >&2; exit 1; }
done
export MTOOLS_SKIP_CHECK=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# the zip holds JEMMEX.EXE at its top or in a folder
name=$(unzip -Z1 "$zip" | grep -i -m1 '\(^\|/\)JEMMEX\.EXE$') ||
    { echo "$0: $zip holds no JEMMEX.EXE" >&2; exit 1; }
unzip -p "$zip" "$name" > "$work/JEMMEX.EXE"

cp "$src" "$work/boot.img"
chmod u+w "$work/boot.img"
mtype -i "$work/boot.img" ::CONFIG.SYS > "$work/config.old" 2>/dev/null || : > "$work/config.old"
{
    printf 'DOS=HIGH,UMB\r\nDEVICE=A:\\JEMMEX.EXE\r\n'
    # the disk's own lines, less its DOS= and any memory manager
    tr -d '\r' < "$work/config.old" | grep -v -i '^[[:space:]]*dos[[:space:]]*=' |
        grep -v -i '^[[:space:]]*device[a-z]*[[:space:]]*=.*\(himem\|emm386\|jemm\)' | sed 's/$/\r/'
} > "$work/CONFIG.SYS"
mcopy -o -i "$work/boot.img" "$work/JEMMEX.EXE" ::/JEMMEX.EXE
mcopy -o -i "$work/boot.img" "$work/CONFIG.SYS" ::/CONFIG.SYS
mv "$work/boot.img" "$out"
echo "$out: $(basename "$src") with JEMMEX.EXE; CONFIG.SYS:"
tr -d '\r' < "$work/CONFIG.SYS" | sed 's/^/  /'
