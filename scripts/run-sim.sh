#!/bin/sh
# Builds both programs in build-sim/, without the tests (scripts/test.sh
# keeps build/ and build-asan/ to itself), then starts the simulated bench in
# this terminal, in the folder it was called from: relative settings and the
# register files are read and written there, not in the tree. Arguments go
# to the program. With packages missing, not root and without sudo, it stops
# where deps.sh does: what to install, status 2.
set -eu
arbre=$(cd "$(dirname "$0")/.." && pwd)
(
    cd "$arbre"
    scripts/deps.sh run
    cmake -S . -B build-sim -G Ninja -DEEPROM9X46_TESTS=OFF >/dev/null
    cmake --build build-sim
)
exec "$arbre/build-sim/eeprom9x46-sim" "$@"
