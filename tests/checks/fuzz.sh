#!/usr/bin/env bash
# Every fuzz target builds, runs briefly from its seeds without a finding and
# replays its saved inputs clean (fuzz/smoke.sh). A target is one check.
# Usage: tests/checks/fuzz.sh [output folder, default build-fuzz]
#   SMOKE_SECONDS (default 15) sets the time per target.
set -u
cd "$(dirname "$0")/../.."
out=${1:-build-fuzz}
mapfile -t targets < <(find fuzz -maxdepth 1 -name 'fuzz_*.cpp' | LC_ALL=C sort)

if ! command -v "${CXX:-clang++}" >/dev/null || ! command -v ninja >/dev/null; then
  echo "fuzz: skipped (clang++ or ninja not installed; scripts/setup.sh --test installs clang libclang-rt-14-dev)"
  echo "0 passed, 0 failed"
  exit 0
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
bash fuzz/smoke.sh "$out" | tee "$log"
passed=$(grep -c '^ok   fuzz_' "$log")
# A target without its "ok" line failed, also when the build broke first.
failed=$(( ${#targets[@]} - passed ))
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
