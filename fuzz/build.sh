#!/usr/bin/env bash
# Builds every libFuzzer target fuzz/fuzz_*.cpp with AddressSanitizer and
# UndefinedBehaviorSanitizer. The engine's sources (all of src/ but the entry
# point) are compiled once with the same instrumentation into a library the
# targets link, so a target reaches the real loaders and what they call.
#   fuzz/build.sh [output folder, default build-fuzz]
#   FUZZ_BUILD_JOBS (default: the cores, at most 8) compiles that many at once.
# The build is incremental (ninja, with header dependencies).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/build-fuzz}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cxx=${CXX:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx not found (apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi
if ! command -v ninja >/dev/null; then
  echo "fuzz: ninja not found (apt-get install ninja-build)" >&2
  exit 1
fi
cores=$(nproc 2>/dev/null || echo 2)
jobs=${FUZZ_BUILD_JOBS:-$((cores < 8 ? cores : 8))}

# ninja's own escaping of a path: $, space and colon.
esc() { printf '%s' "$1" | sed -e 's/\$/$$/g' -e 's/ /$ /g' -e 's/:/$:/g'; }
# The shell's quoting of a path inside a ninja command.
q() { printf "'%s'" "$(printf '%s' "$1" | sed -e "s/'/'\\\\''/g" -e 's/\$/$$/g')"; }

version=$(sed -n 's/^project(engine VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
libs=$(pkg-config --libs allegro loadpng pugixml zlib inih)
mapfile -t sources < <(cd "$root" && find src -name '*.cpp' ! -path src/core/main.cpp | LC_ALL=C sort)
mapfile -t targets < <(cd "$here" && find . -maxdepth 1 -name 'fuzz_*.cpp' | sed 's|^\./||; s|\.cpp$||' | LC_ALL=C sort)

ninja_file="$out/build.ninja"
{
  echo "cxx = $cxx"
  echo "flags = -std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -Wno-psabi" \
       "-fno-sanitize-recover=undefined -I$(q "$root/src") -I$(q "$root")" \
       "-DENGINE_VERSION='\"${version:-0}\"'"
  echo "libs = $libs -lm"
  echo "rule cc"
  echo "  command = \$cxx \$flags -fsanitize=fuzzer-no-link -MMD -MF \$out.d -c \$in -o \$out"
  echo "  depfile = \$out.d"
  echo "  deps = gcc"
  echo "  description = compile \$in"
  echo "rule lib"
  echo "  command = rm -f \$out && ar crs \$out \$in"
  echo "  description = archive \$out"
  echo "rule link"
  echo "  command = \$cxx \$flags -fsanitize=fuzzer \$in -o \$out \$libs"
  echo "  description = link \$out"
  objects=()
  for s in "${sources[@]}"; do
    o="obj/${s%.cpp}.o"
    objects+=("$o")
    echo "build $(esc "$o"): cc $(esc "$root/$s")"
  done
  printf 'build libengine-fuzz.a: lib'
  for o in "${objects[@]}"; do printf ' %s' "$(esc "$o")"; done
  echo
  for t in "${targets[@]}"; do
    echo "build obj/fuzz/$t.o: cc $(esc "$here/$t.cpp")"
    echo "build $t: link obj/fuzz/$t.o libengine-fuzz.a"
  done
  printf 'default'
  for t in "${targets[@]}"; do printf ' %s' "$t"; done
  echo
} > "$ninja_file.new"
# Rewritten only on change, so ninja's log of commands stays meaningful.
if cmp -s "$ninja_file.new" "$ninja_file"; then rm "$ninja_file.new"; else mv "$ninja_file.new" "$ninja_file"; fi

ninja -C "$out" -j "$jobs"
echo "fuzz: built ${targets[*]} in $out"
