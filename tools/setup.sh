#!/usr/bin/env bash
# Prepares a Debian 12 machine to build and test the project, idempotently.
#
#   1. Installs the Debian packages the build and the tests need (as root, or
#      through sudo), only when one of them is missing.
#   2. Fetches the Debian source packages of the third-party libraries with a
#      private apt configuration (nothing under /etc is touched) and
#      cross-builds them for i686-w64-mingw32 into $KS_DEPS_DIR/prefix.
#
# The built prefix is cached under a key made of this script, the compiler
# and googletest versions and the source package versions; a second run with
# the same key does nothing. Delete $KS_DEPS_DIR to force a rebuild.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS=${KS_DEPS_DIR:-$ROOT/.deps}
PREFIX=$DEPS/prefix
APT_DIR=$DEPS/apt
SRC_DIR=$DEPS/src
TRIPLE=i686-w64-mingw32
TOOLCHAIN=$ROOT/cmake/toolchain-i686-mingw.cmake
JOBS=$(nproc)

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

say() { printf 'setup: %s\n' "$*" >&2; }

# --- 1. Debian packages ------------------------------------------------------
PACKAGES=(
  wine wine32:i386
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix mingw-w64-i686-dev
  binutils-mingw-w64-i686 libz-mingw-w64-dev
  libboost-dev googletest
  cmake ninja-build make tcl dpkg-dev xz-utils patch ca-certificates
)

install_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' \
      || missing+=("$p")
  done
  command -v python3 >/dev/null || missing+=(python3)
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
    "${missing[@]}" </dev/null
}

# --- 2. Private apt configuration for source packages ------------------------
apt_private() {
  apt-get -q \
    -o Dir::Etc::SourceList=/dev/null \
    -o Dir::Etc::SourceParts="$APT_DIR/sources.list.d" \
    -o Dir::State::Lists="$APT_DIR/lists" \
    -o Dir::Cache="$APT_DIR/cache" \
    -o APT::Sandbox::User=root \
    "$@"
}
apt_cache_private() {
  apt-cache \
    -o Dir::Etc::SourceList=/dev/null \
    -o Dir::Etc::SourceParts="$APT_DIR/sources.list.d" \
    -o Dir::State::Lists="$APT_DIR/lists" \
    -o Dir::Cache="$APT_DIR/cache" \
    "$@"
}

# The deb-src entries mirror the machine's own deb entries, so whatever
# mirror or snapshot the machine uses is used here too.
write_private_sources() {
  mkdir -p "$APT_DIR/sources.list.d" "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
  local out=$APT_DIR/sources.list.d/project-src.sources
  local tmp=$out.tmp
  : >"$tmp"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$f" >>"$tmp"
    echo >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    # One-line format: turn each deb line into a deb-src line.
    local list=$APT_DIR/sources.list.d/project-src.list
    sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' /etc/apt/sources.list >"$list"
    [ -s "$list" ] || rm -f "$list"
  fi
  if [ -s "$tmp" ]; then mv "$tmp" "$out"; else rm -f "$tmp"; fi
}

SOURCES=(libjsoncpp tinyxml sqlite3 benchmark)

source_version() {
  apt_cache_private showsrc --only-source "$1" 2>/dev/null \
    | awk '/^Version:/ {print $2}' | sort -V | tail -n1
}

compute_key() {
  {
    sha256sum "$0" "$TOOLCHAIN" | awk '{print $1}'
    dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-i686-posix googletest \
      mingw-w64-i686-dev libboost-dev 2>/dev/null
    local s
    for s in "${SOURCES[@]}"; do echo "$s $(source_version "$s")"; done
  } | sha256sum | awk '{print $1}'
}

fetch_source() {  # fetch_source <package>  -> prints the unpacked directory
  local pkg=$1 ver dir
  ver=$(source_version "$pkg")
  [ -n "$ver" ] || { say "no source package $pkg"; exit 1; }
  dir=$SRC_DIR/$pkg-$ver
  if [ ! -d "$dir" ]; then
    mkdir -p "$SRC_DIR/dl-$pkg"
    (cd "$SRC_DIR/dl-$pkg" && apt_private source --download-only "$pkg=$ver" >&2)
    local dsc
    dsc=$(ls "$SRC_DIR/dl-$pkg"/*.dsc | head -n1)
    dpkg-source --no-check -x "$dsc" "$dir.tmp" >&2
    mv "$dir.tmp" "$dir"
  fi
  echo "$dir"
}

cmake_cross() {  # cmake_cross <source> <build> [args...]
  local src=$1 bld=$2; shift 2
  cmake -S "$src" -B "$bld" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$bld" -j "$JOBS" >&2
  cmake --install "$bld" >&2
}

build_jsoncpp() {
  local src; src=$(fetch_source libjsoncpp)
  cmake_cross "$src" "$DEPS/build/jsoncpp" \
    -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
    -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF -DJSONCPP_WITH_CMAKE_PACKAGE=ON
}

build_tinyxml() {
  local src bld=$DEPS/build/tinyxml f
  src=$(fetch_source tinyxml)
  rm -rf "$bld"; mkdir -p "$bld" "$PREFIX/lib" "$PREFIX/include"
  for f in tinyxml tinystr tinyxmlerror tinyxmlparser; do
    $TRIPLE-g++-posix -O2 -DTIXML_USE_STL -c "$src/$f.cpp" -o "$bld/$f.o"
  done
  $TRIPLE-ar rcs "$PREFIX/lib/libtinyxml.a" "$bld"/*.o
  cp "$src/tinyxml.h" "$src/tinystr.h" "$PREFIX/include/"
}

build_sqlite3() {
  local src bld=$DEPS/build/sqlite3
  src=$(fetch_source sqlite3)
  rm -rf "$bld"; mkdir -p "$bld" "$PREFIX/bin" "$PREFIX/include"
  # The tree generates its own amalgamation; that step runs on the host.
  (cd "$bld" && "$src/configure" >/dev/null && make -j "$JOBS" sqlite3.c >&2)
  $TRIPLE-gcc-posix -O2 -shared -static-libgcc \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 '-DSQLITE_API=__declspec(dllexport)' \
    "$bld/sqlite3.c" -o "$PREFIX/bin/sqlite3.dll"
  cp "$bld/sqlite3.h" "$PREFIX/include/"
}

build_googletest() {
  cmake_cross /usr/src/googletest "$DEPS/build/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

build_benchmark() {
  local src ver
  src=$(fetch_source benchmark)
  ver=$(source_version benchmark); ver=${ver%%-*}; ver=${ver%%+*}
  # Debian removes the git lookup, so the version is given explicitly.
  cmake_cross "$src" "$DEPS/build/benchmark" \
    -DGIT_VERSION="v$ver" -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_ENABLE_LTO=OFF -DBENCHMARK_INSTALL_DOCS=OFF
}

link_boost() {
  # Only Boost is exposed from the host's headers: the rest of /usr/include
  # would shadow the mingw C library headers.
  mkdir -p "$PREFIX/include"
  ln -sfn /usr/include/boost "$PREFIX/include/boost"
}

main() {
  install_packages
  write_private_sources
  if ! ls "$APT_DIR/lists/"*Sources* >/dev/null 2>&1; then
    say "reading source package lists"
    apt_private update >&2
  fi

  local key stamp=$PREFIX/.setup-key
  key=$(compute_key)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
    say "dependencies up to date ($PREFIX)"
    return 0
  fi

  say "building dependencies into $PREFIX"
  local started=$SECONDS
  rm -rf "$PREFIX" "$DEPS/build"
  mkdir -p "$PREFIX"
  build_jsoncpp
  build_tinyxml
  build_sqlite3
  build_googletest
  build_benchmark
  link_boost
  echo "$key" >"$stamp"
  say "dependencies built in $((SECONDS - started)) s"
}

main "$@"
