#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the engine and starts the demo
# game (build/demo-game; build/demo-quest is the tests' fixture).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
quest=build/demo-game
if [ ! -f "$quest/Engine.prj" ]; then
  echo "play: no demo quest was built in $quest" >&2
  exit 1
fi
cd "$quest"
exec ../engine
