#!/usr/bin/env bash
# Builds every libFuzzer target fuzz/fuzz_*.cpp with AddressSanitizer and
# UndefinedBehaviorSanitizer, through the project's CMake build with
# ENGINE_FUZZ on (clang; the engine's libraries instrumented the same way).
#   fuzz/build.sh [output folder, default build-fuzz]
#   FUZZ_BUILD_JOBS (default: the cores, at most 8) compiles that many at once.
# The build is incremental.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/build-fuzz}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cxx=${CXX:-clang++}
cc=${CC:-clang}
if ! command -v "$cxx" >/dev/null || ! command -v "$cc" >/dev/null; then
  echo "fuzz: $cxx or $cc not found (apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi
if ! command -v ninja >/dev/null; then
  echo "fuzz: ninja not found (apt-get install ninja-build)" >&2
  exit 1
fi
cores=$(nproc 2>/dev/null || echo 2)
jobs=${FUZZ_BUILD_JOBS:-$((cores < 8 ? cores : 8))}

# A folder left by an earlier build of another kind is made afresh.
if [ -e "$out/build.ninja" ] && [ ! -e "$out/CMakeCache.txt" ]; then
  rm -rf "$out/build.ninja" "$out/.ninja_log" "$out/.ninja_deps" "$out/obj" "$out/libengine-fuzz.a"
fi
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
  -DENGINE_FUZZ=ON -DENGINE_BUILD_TESTS=OFF -DENGINE_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" --target fuzz-targets -j "$jobs"
echo "fuzz: built $(cd "$here" && ls fuzz_*.cpp | sed 's/\.cpp$//' | LC_ALL=C sort | tr '\n' ' ')in $out"
