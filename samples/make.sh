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
# The Amiga samples, by the fixture builders: the project on a disk image,
# the same disk packed as DMS, and an LZX archive.
python3 "$here/../tests/fixtures/disk/adf/make.py" --disk sample "$here/PROJECT.ADF"
python3 "$here/../tests/fixtures/disk/dms/make.py" --sample "$here/PROJECT.DMS"
python3 "$here/../tests/fixtures/disk/lzx/make.py" --sample "$here/PROJECT.LZX"
touch -d '2024-05-17 14:30:00' "$here"/*
