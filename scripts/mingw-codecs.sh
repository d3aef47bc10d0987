#!/usr/bin/env bash
# Cross-builds the codec libraries of the Windows build (libogg, libopus, libFLAC)
# as static mingw-w64 libraries, from Debian's source packages of the very versions that the
# native build's -dev packages are, into a cache outside the source tree. Idempotent: a cache
# built from the same versions is kept. Run by scripts/bootstrap.sh (as root, or with sudo).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

cache=${ORLENDA_CODECS_DIR:-/var/cache/orlenda/mingw64-codecs}
host=x86_64-w64-mingw32

# The source package and version behind each native -dev package.
sources=()
for dev in libogg-dev libopus-dev libflac-dev; do
  sources+=("$(dpkg-query -W -f='${source:Package}=${source:Version}' "$dev")")
done
stamp="${sources[*]}"
# A cache that holds each of these versions (and perhaps more) is kept.
cached() {
  local have wanted
  [ -f "$cache/.built" ] || return 1
  have=" $(cat "$cache/.built") "
  for wanted in "${sources[@]}"; do
    case "$have" in *" $wanted "*) ;; *) return 1 ;; esac
  done
}
if cached; then
  echo "mingw-codecs: cached in $cache ($stamp)"
  exit 0
fi

work=$(mktemp -d /tmp/orlenda-codecs.XXXXXX)
trap 'rm -rf "$work"' EXIT
$SUDO rm -rf "$cache"
$SUDO mkdir -p "$cache"
$SUDO chown "$(id -u):$(id -g)" "$cache" "$work"

cd "$work"
# Unpacks each package with Debian's patches applied (dpkg-source -x).
apt-get source "${sources[@]}"

common=(--host=$host "--prefix=$cache" --disable-shared --enable-static
  CC=$host-gcc-posix "CFLAGS=-O2" "PKG_CONFIG_LIBDIR=$cache/lib/pkgconfig")
jobs=$(nproc)

build() {  # folder prefix, then configure's own options
  local dir
  dir=$(find . -maxdepth 1 -type d -name "$1-*" | head -n 1)
  shift
  (cd "$dir" && ./configure "${common[@]}" "$@" >configure.log &&
    make -j"$jobs" >make.log && make install >install.log)
}

build libogg
build opus --disable-doc --disable-extra-programs
# Without the stack protector, the static library needs no libssp beside it.
build flac --disable-programs --disable-examples --disable-doxygen-docs --disable-cpplibs \
  --disable-ogg --disable-stack-smash-protection

# Their license texts, for the Windows package.
mkdir -p "$cache/licenses"
for name in libogg opus flac; do
  dir=$(find . -maxdepth 1 -type d -name "$name-*" | head -n 1)
  cp "$dir/debian/copyright" "$cache/licenses/$name.copyright"
  cp "$dir/COPYING" "$cache/licenses/$name.COPYING" 2>/dev/null || true
done
cp flac-*/COPYING.Xiph "$cache/licenses/flac.COPYING.Xiph"

echo "$stamp" >"$cache/.built"
echo "mingw-codecs: built $stamp into $cache"
