#!/usr/bin/env bash
# Makes the sample archives that `make demo` lists, with Debian's archivers.
# Run from this directory: bash make.sh. Member times are fixed (UTC) so the
# samples come out the same on every run of the same tools.
set -euo pipefail
export TZ=UTC LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p project/docs project/src
printf 'ARV sample project\r\nSee docs for more.\r\n' > project/README.TXT
seq 1 400 | sed 's/^/line /' > project/docs/MANUAL.TXT
printf 'int main(void) { return 0; }\n' > project/src/MAIN.C
printf '#!/bin/sh\necho hello\n' > project/src/RUN.SH
chmod 755 project/src/RUN.SH
chmod 444 project/docs/MANUAL.TXT
find project -exec touch -d '2024-05-17 14:30:00' {} +

rm -f "$here"/*.ZIP "$here"/*.EXE "$here"/*.Z "$here"/*.GZ "$here"/*.TAR "$here"/*.LZH "$here"/*.ARJ "$here"/*.ARC
(cd project && printf 'Sample archive made by make.sh\n' | zip -q -X -r -z "$here/PROJECT.ZIP" README.TXT docs src)
(cd project && zip -q -X -P sample "$here/SECRET.ZIP" README.TXT)
# A self-extracting shape: a small MZ image of 3 pages (the last holding
# 0x60 bytes) in front of a ZIP archive.
python3 - "$here/PROJECT.ZIP" "$here/SFX.EXE" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
image = bytearray(2 * 512 + 0x60)
image[0:6] = b'MZ' + struct.pack('<HH', 0x60, 3)
open(sys.argv[2], 'wb').write(bytes(image) + data)
PY
compress -c project/docs/MANUAL.TXT > "$here/MANUAL.Z"
gzip -9 -c project/docs/MANUAL.TXT > "$here/MANUAL.GZ"
(cd project && tar --format=ustar --owner=0 --group=0 --numeric-owner -cf "$here/PROJECT.TAR" README.TXT docs src)
(cd project && lha aq2 "$here/PROJECT.LZH" README.TXT docs src >/dev/null)
(cd project && arj a -r -y "$here/PROJECT.ARJ" README.TXT docs src >/dev/null)
# ARC keeps no directories: its members come from one flat directory.
mkdir flat && cp -p project/README.TXT project/docs/MANUAL.TXT project/src/MAIN.C flat/
(cd flat && arc a "$here/PROJECT.ARC" README.TXT MANUAL.TXT MAIN.C >/dev/null)
# A damaged file: the ZIP cut short in its third member, its central
# directory lost.
head -c 1200 "$here/PROJECT.ZIP" > "$here/DAMAGED.ZIP"
# Disk images: an 8" CP/M disk (cpmtools), its unused sectors 0xE5 as a
# formatter leaves them, the manual in user 1; a C64 1541 disk (cc1541),
# the files as sequential ones.
rm -f "$here"/*.IMG "$here"/*.D64
head -c 256256 /dev/zero | tr '\0' '\345' > "$here/PROJECT.IMG"
mkfs.cpm -f ibm-3740 "$here/PROJECT.IMG"
cpmcp -f ibm-3740 "$here/PROJECT.IMG" project/README.TXT project/src/MAIN.C project/src/RUN.SH 0:
cpmcp -f ibm-3740 "$here/PROJECT.IMG" project/docs/MANUAL.TXT 1:
cc1541 -q -n "project" -i "24 2a" -f "readme.txt" -T SEQ -w project/README.TXT \
  -f "manual.txt" -T SEQ -w project/docs/MANUAL.TXT -f "main.c" -T SEQ -w project/src/MAIN.C \
  -f "run.sh" -T SEQ -w project/src/RUN.SH "$here/PROJECT.D64"
# Disk images: a 160 KB FAT12 floppy (dosfstools and mtools) and an 800 KB
# HFS floppy, the smallest hformat makes (hfsutils); mtools and hfsutils
# date what they make now, so they run under faketime.
stamp='2024-05-17 14:30:00'
rm -f "$here/PROJECT.IMA" "$here/PROJECT.HFS"
mkfs.fat -C -F 12 -n PROJECT -i 12345678 --invariant "$here/PROJECT.IMA" 160 >/dev/null
faketime "$stamp" mmd -i "$here/PROJECT.IMA" ::docs ::src
for f in README.TXT docs/MANUAL.TXT src/MAIN.C src/RUN.SH; do
  faketime "$stamp" mcopy -i "$here/PROJECT.IMA" "project/$f" "::$f"
done
dd if=/dev/zero of="$here/PROJECT.HFS" bs=1k count=800 2>/dev/null
(
  export HOME="$work"  # hmount keeps the current volume in ~/.hcwd
  faketime "$stamp" hformat -l Project "$here/PROJECT.HFS" >/dev/null
  faketime "$stamp" hmkdir :docs :src
  for f in README.TXT docs/MANUAL.TXT src/MAIN.C src/RUN.SH; do
    faketime "$stamp" hcopy -r "project/$f" ":${f//\//:}"
  done
  humount >/dev/null
)
# The Amiga samples, by the fixture builders: the project on a disk image,
# the same disk packed as DMS, and an LZX archive.
python3 "$here/../tests/fixtures/disk/adf/make.py" --disk sample "$here/PROJECT.ADF"
python3 "$here/../tests/fixtures/disk/dms/make.py" --sample "$here/PROJECT.DMS"
python3 "$here/../tests/fixtures/disk/lzx/make.py" --sample "$here/PROJECT.LZX"
touch -d '2024-05-17 14:30:00' "$here"/*
