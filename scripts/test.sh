#!/bin/sh
# Builds and runs the whole test suite: a normal build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the loader's fuzzer.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=$(nproc)

cmake -S . -B build -G Ninja -DEEPROM9X46_TESTS=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DEEPROM9X46_TESTS=ON -DEEPROM9X46_SANITIZE=ON >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ -x scripts/fuzz.sh ]; then
    scripts/fuzz.sh
fi
