#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS (default 60) each, over a corpus
# seeded from the test fixtures and samples. A crash, a sanitizer report, a
# time-out or running out of memory fails the run; the input that did it is
# left in the build directory as crash-*, timeout-* or oom-*.
#   fuzz/run.sh BUILD_DIR [target...]
set -euo pipefail
build=$(cd "$1" && pwd); shift
here=$(cd "$(dirname "$0")/.." && pwd)
secs=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_archive fuzz_options fuzz_patterns fuzz_tarinside)
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  seeds="$here/fuzz/seeds/$t"
  if [ "$t" = fuzz_archive ]; then
    find "$here/tests/fixtures" "$here/samples" -type f ! -name '*.sh' ! -name '*.py' -size -200k \
      -exec cp -n {} "$corpus/" \; 2>/dev/null || true
    # Amiga disk images are whole floppies (880 KB and more), and no smaller
    # input reaches their reader.
    find "$here/tests/fixtures/disk/adf" -type f -name '*.adf' -exec cp -n {} "$corpus/" \; 2>/dev/null || true
  fi
  if [ "$t" = fuzz_tarinside ]; then
    find "$here/tests/fixtures/unix/tar" -type f -name '*.tar' -exec cp -n {} "$corpus/" \; 2>/dev/null || true
  fi
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus/" 2>/dev/null || true
  echo "== $t for ${secs}s"
  parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
  log="$build/$t.log"
  if ! ( cd "$build" && ./fuzz/"$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
      "${parallel[@]}" -print_final_stats=1 "corpus/$t" > "$log" 2>&1 ); then
    status=1
  fi
  grep -h -E "stat::number_of_executed_units|stat::peak_rss|ERROR|SUMMARY|Done [0-9]" "$log" | tail -8
  if ls "$build"/crash-* "$build"/timeout-* "$build"/oom-* >/dev/null 2>&1; then
    echo "findings in $build:"; ls "$build"/crash-* "$build"/timeout-* "$build"/oom-* 2>/dev/null
    status=1
  fi
done
exit $status
