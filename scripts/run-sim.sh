#!/bin/sh
# Builds both programs and starts the simulated bench in this terminal.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build -G Ninja -DEEPROM9X46_TESTS=OFF >/dev/null
cmake --build build
exec build/eeprom9x46-sim
