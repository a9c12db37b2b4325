#!/usr/bin/env bash
# Times ARV side by side with the floor program and the listers installed
# here, with hyperfine, over the workloads of make_workload.py, and prints a
# table of medians, costs per item and ratios to the floor (ratios are what
# to quote: absolute times on shared machines are noise).
#   bench/run.sh WORK ARV FLOOR
# RUNS (default 10) counted runs of the quick commands; SKIP_SLOW=1 leaves
# out file(1) and the cold-ish runs.
set -euo pipefail
work=$(cd "$1" && pwd)
arv=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
floor=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-10}
out=$work/results
mkdir -p "$out"
rm -f "$out"/*.json
cd "$work"
export LC_ALL=C ARVPROGRESS=0

# Each group runs its commands in one hyperfine call, so that they share the
# machine's state; the first command is the floor of the group.
group() {
  local name=$1
  shift
  local n=${GROUP_RUNS:-$runs}
  hyperfine -i -N --warmup 2 --runs "$n" --export-json "$out/$name.json" "$@" >/dev/null 2>&1 ||
    hyperfine -i --warmup 2 --runs "$n" --export-json "$out/$name.json" "$@" >/dev/null 2>&1
}
have() { command -v "$1" >/dev/null; }

tree=("$floor tree" "$arv tree/ -ur -mq")
have 7zz && tree+=("7zz l -an -air!tree/*")
group tree "${tree[@]}"
group archives "$floor -s tree" "$arv tree/ -us -ur -mq"
bigzip=("$floor big/BIG.ZIP" "$arv big/BIG.ZIP")
have unzip && bigzip+=("unzip -l big/BIG.ZIP")
have 7zz && bigzip+=("7zz l big/BIG.ZIP")
have bsdtar && bigzip+=("bsdtar -tvf big/BIG.ZIP")
group bigzip "${bigzip[@]}"
bigtar=("$floor -t big/BIG.TAR" "$arv big/BIG.TAR")
have tar && bigtar+=("tar -tvf big/BIG.TAR")
have bsdtar && bigtar+=("bsdtar -tvf big/BIG.TAR")
group bigtar "${bigtar[@]}"
# -mr: an ISO image of ZIPs, beside the same ZIPs from disk, looked into
# as well and not, and the image alone.
if [ -f nested/ZIPS.ISO ]; then
  group nested "$arv nested/ZIPS.ISO -mq" "$arv nested/ZIPS.ISO -mr -mq" "$arv nested/zips/ -ur -mr -mq" \
    "$arv nested/zips/ -ur -mq"
fi
# The large inputs, each beside the lister of its own format; the ZIPs in
# three sizes for the doubling.
if [ -d large ]; then
  GROUP_RUNS=${LARGE_RUNS:-5} group zip250k "$arv large/Z250K.ZIP -mq"
  GROUP_RUNS=${LARGE_RUNS:-5} group zip500k "$arv large/Z500K.ZIP -mq"
  zip1m=("$arv large/Z1000K.ZIP -mq")
  have unzip && zip1m+=("unzip -l large/Z1000K.ZIP")
  GROUP_RUNS=${LARGE_RUNS:-5} group zip1m "${zip1m[@]}"
  tar200k=("$arv large/T200K.TAR -mq")
  have tar && tar200k+=("tar -tvf large/T200K.TAR")
  GROUP_RUNS=${LARGE_RUNS:-5} group tar200k "${tar200k[@]}"
  [ -f large/F100K.ISO ] && GROUP_RUNS=${LARGE_RUNS:-5} group iso100k "$arv large/F100K.ISO -mq" "bsdtar -tf large/F100K.ISO"
fi
if [ -z "${SKIP_SLOW:-}" ]; then
  have file && GROUP_RUNS=3 group file "$floor tree" "find tree -type f -exec file -b {} +"
  hyperfine --runs 5 --prepare "python3 $here/evict.py coldish" --export-json "$out/cold.json" \
    "$floor coldish" "$arv coldish/ -ur -mq" >/dev/null
fi

python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
items = {"tree": 12000, "archives": 7000, "bigzip": 2000, "bigtar": 2000, "file": 12000, "cold": 12000,
         "nested": 2000, "zip250k": 250000, "zip500k": 500000, "zip1m": 1000000, "tar200k": 200000, "iso100k": 100000}
print("| workload | command | median | per item | x floor |")
print("|---|---|---|---|---|")
for g in ("tree", "archives", "bigzip", "bigtar", "file", "cold", "nested", "zip250k", "zip500k", "zip1m", "tar200k", "iso100k"):
    p = os.path.join(out, g + ".json")
    if not os.path.exists(p):
        continue
    res = json.load(open(p))["results"]
    base = res[0]["median"]
    for r in res:
        cmd = r["command"].replace(os.path.dirname(r["command"].split()[0]) + "/", "") if r["command"].startswith("/") else r["command"]
        print("| %s | `%s` | %.4f s | %.1f us | %.2f |" % (g, cmd, r["median"], r["median"] / items[g] * 1e6, r["median"] / base))
PY

echo
echo "Peak memory (maximum resident set):"
for cmd in "tree/ -ur -mq" "big/BIG2048.ZIP" "big/many/" "large/Z1000K.ZIP -mq" "large/Z1000K.ZIP -mq -on" \
  "large/T200K.TAR -mq" "large/F100K.ISO -mq"; do
  [ -e "${cmd%% *}" ] || continue
  /usr/bin/time -f "  arv $cmd: %M KB" "$arv" $cmd >/dev/null 2>"$out/time.txt" || true
  tail -1 "$out/time.txt"
done
