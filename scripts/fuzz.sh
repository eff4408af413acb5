#!/bin/sh
# Fuzzes the register file loader for a bounded time (FUZZ_SECONDES, 30 by
# default) in its own clang build folder. Exits nonzero when the fuzzer finds
# a crash; the input that caused it is kept in build-fuzz/.
set -eu
cd "$(dirname "$0")/.."
racine=$(pwd)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEEPROM9X46_TESTS=ON -DEEPROM9X46_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz_chargement

# The seeds and the fuzzer's own working folder, removed whatever happens.
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT INT TERM
corpus="$travail/corpus"
mkdir "$corpus"

# A few small files: as the program writes them, as an editor may leave them.
i=0
while [ $i -lt 16 ]; do printf '$%04X\r\n' $((i * 4097)); i=$((i + 1)); done >"$corpus/nmc9306"
i=0
while [ $i -lt 64 ]; do printf '$%04x\n' $((i * 1031)); i=$((i + 1)); done >"$corpus/nmc9346-lf"
printf '$1234\r\n$AB\rCD\r\n\032$5678\r\n' >"$corpus/ctrl-z"
printf '$abcd commentaire\r\n0000\r\n#1234\r\n$12G4\r\n\r\n$1' >"$corpus/retouche"
head -c 300 /dev/zero | tr '\0' 'x' | sed 's/^/$0001/' >"$corpus/longue"
: >"$corpus/vide"

TMPDIR="$travail" "$racine/build-fuzz/tests/imagefile/fuzz_chargement" \
    -max_total_time="${FUZZ_SECONDES:-30}" -timeout=10 \
    -artifact_prefix="$racine/build-fuzz/" "$corpus"
