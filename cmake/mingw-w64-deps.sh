#!/usr/bin/env bash
# The Windows build's decoders: liblzma, libbz2 and libzstd cross-built for
# x86_64-w64-mingw32 as static libraries from Debian's own source packages
# (xz-utils, bzip2, libzstd) of the versions installed on this machine; zlib
# is Debian's libz-mingw-w64-dev.
#
#   cmake/mingw-w64-deps.sh CACHE            build into CACHE/prefix (include/, lib/)
#   cmake/mingw-w64-deps.sh --check CACHE BUILD
#                                            say which decoders BUILD's arv.exe has
#
# A library already built for the same version is reused without asking the
# mirror. The sources come through apt-get with a source list of its own
# (the deb-src twins of the machine's Debian entries, under CACHE/apt), so
# neither root nor a change to the machine's APT setup is needed.
#
# Each library ends as one line of CACHE/status:
#   NAME built VERSION       in the prefix
#   NAME unreachable REASON  its sources could not be fetched (no network, no
#                            Debian mirror, no such source package)
#   NAME unavailable REASON  a tool to unpack or build it is not installed
# and the run exits 0, so that make windows goes on without what is missing.
# It exits 1 when the sources were fetched and then did not unpack or build:
# that is a fault to fix, not a machine without network.
set -euo pipefail

host=x86_64-w64-mingw32
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# The mingw-w64 tree, where libz-mingw-w64-dev puts libz.a.
mingw_root=/usr/$host

# name:source package:a binary package that says the installed version:library file
libraries=(
  "lzma:xz-utils:liblzma5:liblzma.a"
  "bzip2:bzip2:libbz2-1.0:libbz2.a"
  "zstd:libzstd:libzstd1:libzstd.a"
)

# The CMake package names the program's CMakeLists looks for, by decoder.
declare -A cmake_name=([zlib]=ZLIB [bzip2]=BZip2 [lzma]=LibLZMA [zstd]=zstd)
declare -A purpose=(
  [zlib]="-mz on GNU Zip"
  [bzip2]="-mz on bzip2"
  [lzma]="packed 7z headers, -mz on xz and lzip"
  [zstd]="-mz on Zstandard"
)

check() {
  local cache=$1 build=$2 missing name line why found_failed=0
  local -A without=()
  missing=$(sed -n 's/^ARV_DECODERS_MISSING:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' ' ')
  for name in zlib bzip2 lzma zstd; do
    [[ " $missing " == *" ${cmake_name[$name]} "* ]] || continue
    if [ $name = zlib ]; then
      if [ -f "$mingw_root/lib/libz.a" ]; then
        why="the build does not find $mingw_root/lib/libz.a"
        found_failed=1
      else
        why="libz-mingw-w64-dev is not installed"
      fi
    else
      line=$(grep "^$name " "$cache/status" 2>/dev/null || true)
      why=${line#"$name "}
      case $line in
        "$name built "*) why="the build does not find it in $cache/prefix"; found_failed=1 ;;
        "") why="make windows-deps has not run" ;;
      esac
    fi
    without[$why]+="${without[$why]:+, }$name (${purpose[$name]})"
  done
  if [ ${#without[@]} = 0 ]; then
    echo "arv.exe has every decoder: zlib, bzip2, lzma, zstd"
  fi
  for why in "${!without[@]}"; do
    echo "arv.exe is built without ${without[$why]}: $why"
  done
  return $found_failed
}

# The first reason apt gave for a failed download in its log.
apt_reason() {
  awk '/^Err:/ { getline; sub(/^[ \t]+/, ""); print; exit }
       /^E: / && !e { e = substr($0, 4) }
       END { if (e != "" && NR) print e }' "$1" | head -n 1 | cut -c1-200
}

if [ "${1:-}" = --check ]; then
  check "$2" "$3"
  exit
fi

cache=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$cache/prefix
work=$cache/work
apt_dir=$cache/apt
status=$cache/status
mkdir -p "$prefix/include" "$prefix/lib"
: >"$status.new"

note() { echo "$1 $2" >>"$status.new"; }

# The version of a source package installed here, from one of its binary
# packages; empty when none is installed.
installed_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

# Is the library for this wanted version already in the prefix?
reusable() {
  local name=$1 wanted=$2 file=$3 stamp=$prefix/.$1
  [ -f "$prefix/lib/$file" ] && [ -f "$stamp" ] || return 1
  [ -z "$wanted" ] || [ "$(sed -n 's/^wanted //p' "$stamp")" = "$wanted" ]
}

apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Acquire::Retries=1"
  -o "Acquire::http::Timeout=20"
  -o "Acquire::https::Timeout=20"
)
# As root apt downloads as _apt, who may not write into the build tree.
[ "$(id -u)" != 0 ] || apt_opts+=(-o "APT::Sandbox::User=root")

# The deb-src twins of the machine's entries for its own Debian release
# (bookworm, bookworm-updates, bookworm-security ...); other repositories
# seldom carry sources, and one that fails would muddle the verdict.
write_source_list() {
  local codename sourcelist sourceparts f
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || return 1
  eval "$(apt-config shell sourcelist Dir::Etc::sourcelist/f sourceparts Dir::Etc::sourceparts/d)"
  rm -rf "$apt_dir/sources.list.d"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  for f in "$sourcelist" "$sourceparts"*.list; do
    [ -f "$f" ] || continue
    awk -v code="$codename" '
      $1 == "deb" || $1 == "deb-src" {
        i = 2
        if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) == code || index($(i + 1), code "-") == 1) { $1 = "deb-src"; print }
      }' "$f" >>"$apt_dir/sources.list"
  done
  for f in "$sourceparts"*.sources; do
    [ -f "$f" ] || continue
    awk -v code="$codename" '
      BEGIN { RS = ""; FS = "\n" }
      {
        keep = 0; out = ""
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^#/) continue
          if (line ~ /^Types:/) { if (line ~ /[ \t]deb([ \t]|$)/ || line ~ /deb-src/) keep++; line = "Types: deb-src" }
          if (line ~ /^Enabled:[ \t]*no/) keep = -9
          if (line ~ /^Suites:/) {
            n = split(substr(line, 8), s, /[ \t]+/)
            for (j = 1; j <= n; j++) if (s[j] == code || index(s[j], code "-") == 1) { keep++; break }
          }
          out = out line "\n"
        }
        if (keep == 2) printf "%s\n", out
      }' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  grep -qs . "$apt_dir/sources.list" "$apt_dir/sources.list.d/"*.sources
}

# Fetches the source index once per run, only when a library has to be built.
# Sets index_failed to the reason when no source index could be had.
index_ready=
index_failed=
fetch_index() {
  [ -z "$index_ready$index_failed" ] || return 0
  if ! command -v apt-get >/dev/null || ! command -v apt-config >/dev/null; then
    index_failed="no apt-get on this machine"
    return 0
  fi
  if ! write_source_list; then
    index_failed="this machine's APT sources name no Debian release"
    return 0
  fi
  rm -f "$apt_dir/lists/"*_Sources*
  apt-get "${apt_opts[@]}" -q update >"$apt_dir/update.log" 2>&1 || true
  if ls "$apt_dir/lists/"*_Sources* >/dev/null 2>&1; then
    index_ready=1
  else
    index_failed="no Debian source index could be fetched: $(apt_reason "$apt_dir/update.log")"
  fi
}

# Unpacks and builds one library; any failure here is a fault (exit 1).
build_xz() {
  (cd "$1" && ./configure -q --host=$host --prefix="$prefix" \
      CC="$cc" AR=$host-ar RANLIB=$host-ranlib CFLAGS=-O2 \
      --disable-shared --enable-static --disable-dependency-tracking \
      --enable-threads=vista --disable-nls --disable-doc --disable-scripts \
      --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links &&
    make -s -j"$jobs" -C src/liblzma && make -s -C src/liblzma install)
}
build_bzip2() {
  (cd "$1" && make -s -j"$jobs" libbz2.a CC="$cc" AR=$host-ar RANLIB=$host-ranlib CFLAGS=-O2 &&
    install -m 644 bzlib.h "$prefix/include/" && install -m 644 libbz2.a "$prefix/lib/")
}
build_zstd() {
  (cd "$1/lib" && make -s -j"$jobs" libzstd.a CC="$cc" AR=$host-ar &&
    install -m 644 zstd.h zstd_errors.h zdict.h "$prefix/include/" &&
    install -m 644 libzstd.a "$prefix/lib/")
}

cc=$(command -v $host-gcc-posix || command -v $host-gcc || true)
for entry in "${libraries[@]}"; do
  IFS=: read -r name srcpkg binpkg file <<<"$entry"
  wanted=$(installed_version "$binpkg")
  if reusable "$name" "$wanted" "$file"; then
    note "$name" "built $(sed -n 's/^built //p' "$prefix/.$name")"
    continue
  fi
  missing_tool=
  [ -n "$cc" ] || missing_tool="the mingw-w64 C compiler (g++-mingw-w64-x86-64-posix)"
  command -v make >/dev/null || missing_tool=make
  command -v dpkg-source >/dev/null || missing_tool="dpkg-source (dpkg-dev)"
  if [ -n "$missing_tool" ]; then
    note "$name" "unavailable: $missing_tool is not installed"
    continue
  fi
  fetch_index
  if [ -n "$index_failed" ]; then
    note "$name" "unreachable: $index_failed"
    continue
  fi
  versions=$(apt-cache "${apt_opts[@]}" showsrc "$srcpkg" 2>/dev/null | awk -v p="$srcpkg" '
    /^Package:/ { pkg = $2 } /^Version:/ && pkg == p { print $2 }')
  if [ -z "$versions" ]; then
    note "$name" "unreachable: the mirror has no source package $srcpkg"
    continue
  fi
  # The installed version where the mirror still has it, else the newest.
  version=$(printf '%s\n' "$versions" | grep -Fx -- "$wanted" ||
    printf '%s\n' "$versions" | sort -V | tail -n 1)
  [ -z "$wanted" ] || [ "$version" = "$wanted" ] ||
    echo "$srcpkg $wanted is no longer on the mirror: building $version"
  rm -rf "$work" && mkdir -p "$work"
  if ! (cd "$work" && apt-get "${apt_opts[@]}" -qq --download-only source "$srcpkg=$version" \
      >"$work/fetch.log" 2>&1); then
    note "$name" "unreachable: the sources of $srcpkg $version could not be fetched: $(apt_reason "$work/fetch.log")"
    continue
  fi
  echo "building $name from $srcpkg $version for $host"
  dsc=$(ls "$work"/*.dsc)
  if ! dpkg-source -q --no-check -x "$dsc" "$work/src" >"$work/unpack.log" 2>&1; then
    cat "$work/unpack.log" >&2
    echo "$srcpkg $version was fetched but does not unpack" >&2
    exit 1
  fi
  if ! "build_${name/lzma/xz}" "$work/src" >"$work/build.log" 2>&1 || [ ! -f "$prefix/lib/$file" ]; then
    tail -n 30 "$work/build.log" >&2
    echo "$srcpkg $version was fetched but does not build for $host (log: $work/build.log)" >&2
    exit 1
  fi
  printf 'wanted %s\nbuilt %s\n' "${wanted:-$version}" "$version" >"$prefix/.$name"
  note "$name" "built $version"
  rm -rf "$work"
done
mv "$status.new" "$status"
built=$(awk '$2 == "built" { printf " %s", $1 }' "$status")
echo "decoder libraries for $host in $prefix:${built:- none}"
