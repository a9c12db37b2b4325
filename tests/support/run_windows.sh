#!/usr/bin/env bash
# make test-windows: the Windows test program under wine (once as a whole,
# again in a German and a US locale with the zone of Paris, and its console
# tests on a pseudo-terminal), then the listings of samples/ by arv.exe
# compared byte for byte with those of the Linux build in $2, which must
# lack the same decoders as arv.exe (none, where they could be built).
set -euo pipefail
win=$1
ref=$2
missing() { sed -n 's/^ARV_DECODERS_MISSING:INTERNAL=//p' "$1/CMakeCache.txt"; }
if [ "$(missing "$win")" != "$(missing "$ref")" ]; then
  echo "arv.exe lacks the decoders '$(missing "$win")' and the Linux build in $ref '$(missing "$ref")':"
  echo "their listings cannot be the same"
  exit 1
fi
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine)
export WINEPREFIX="$PWD/$win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -d "$WINEPREFIX" ]; then
  # Windows has no dot-file rule: wine is told not to add one.
  "$wine" reg add 'HKCU\Software\Wine' /v ShowDotFiles /t REG_SZ /d Y /f >/dev/null 2>&1
fi
tests="$win/tests/arv_tests.exe"

echo "== the test program under wine"
LC_ALL=C.UTF-8 TZ=UTC "$wine" "$tests" --gtest_brief=1 </dev/null

echo "== the user's locale and the system's zone"
for locale in de_DE.UTF-8 en_US.UTF-8; do
  LC_ALL=$locale TZ=Europe/Paris "$wine" "$tests" --gtest_brief=1 \
    --gtest_filter='WindowsHost.CountryFromTheUserLocale:WindowsHost.ZoneAndFileDates' </dev/null
done

echo "== the console"
log="$win/console-test.log"
# wine gives a program a console only on a terminal: script(1) lends one.
status=0
LC_ALL=C.UTF-8 TZ=UTC script -qec "\"$wine\" \"$tests\" --gtest_color=no --gtest_filter='WindowsConsole.*'" \
  /dev/null </dev/null >"$log" 2>&1 || status=$?
# The console's own drawing, less its control sequences and blanks.
summary=$(sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$log" | tr -d ' \r\n')
if [ $status != 0 ] || [[ $summary != *"[PASSED]1test."* ]] || [[ $summary == *SKIPPED* ]]; then
  sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$log"
  echo "the console test failed or did not run"
  exit 1
fi
echo "[  PASSED  ] 1 test (WindowsConsole, on a pseudo-terminal)"

echo "== samples/ listed by arv.exe and by the Linux build"
failed=0
while IFS= read -r switches; do
  for charset in cp437 utf8; do
    # shellcheck disable=SC2086
    want=$(cd samples && env -i LC_ALL=C TZ=UTC0 ARVCHARSET=$charset "../$ref/arv" ./ $switches | od -An -tx1)
    # shellcheck disable=SC2086
    got=$(cd samples && LC_ALL=C.UTF-8 TZ=UTC0 ARVCHARSET=$charset "$wine" "../$win/arv.exe" ./ $switches </dev/null | od -An -tx1)
    if [ "$want" != "$got" ]; then
      echo "differs: arv samples/ $switches ($charset)"
      failed=1
    fi
  done
done <<'LIST'

-mt
-mx -mt
-vn+16his -fu -fi
-tf -mt
-b -fp
-w
-vc -ms
-mz
-mz -mt -vc
LIST
[ $failed = 0 ] || exit 1
echo "samples: the same bytes in every form"
