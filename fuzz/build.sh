#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and
# UndefinedBehaviorSanitizer: fuzz/build.sh [output folder, default build-fuzz]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-$root/build-fuzz}
mkdir -p "$out"
cxx=${CXX:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx not found (apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi
flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root/src")
read -r -a libs <<< "$(pkg-config --libs allegro)"
"$cxx" "${flags[@]}" "$here/fuzz_bmp.cpp" "$root/src/core/bmp_reader.cpp" \
       -o "$out/fuzz_bmp" "${libs[@]}" &
bmp_pid=$!
"$cxx" "${flags[@]}" "$here/fuzz_midi.cpp" "$root/src/core/midi_check.cpp" \
       -o "$out/fuzz_midi" "${libs[@]}" &
midi_pid=$!
wait "$bmp_pid"
wait "$midi_pid"
echo "fuzz: built $out/fuzz_bmp $out/fuzz_midi"
