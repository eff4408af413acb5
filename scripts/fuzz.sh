#!/bin/sh
# Fuzzes the register file loader for a bounded time (FUZZ_SECONDES, 30 by
# default) in its own clang build folder, build-fuzz/. The build's and the
# fuzzer's output go to build-fuzz/fuzz.log; what is shown is one line, such
# as "Fuzzer: 280,000 runs in 30 s, no crash." Exits nonzero when the build
# fails or the fuzzer finds a crash; the input that caused it is kept in
# build-fuzz/.
set -u
cd "$(dirname "$0")/.."
racine=$(pwd)
journal=build-fuzz/fuzz.log
mkdir -p build-fuzz
: >"$journal"

if ! cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEEPROM9X46_TESTS=ON -DEEPROM9X46_FUZZ=ON \
        >>"$journal" 2>&1 ||
    ! cmake --build build-fuzz --target fuzz_chargement >>"$journal" 2>&1; then
    echo "Fuzzer: the build failed in build-fuzz/ (log: $journal)."
    exit 1
fi

# The seeds and the fuzzer's own working folder, removed whatever happens.
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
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
    -artifact_prefix="$racine/build-fuzz/" "$corpus" >>"$journal" 2>&1
statut=$?

# libFuzzer ends a clean run with "Done 280000 runs in 30 second(s)", and
# names the input that made it fail with "Test unit written to <file>".
fin=$(sed -n 's/^Done \([0-9][0-9]*\) runs in \([0-9][0-9]*\) second(s)$/\1 \2/p' "$journal" | tail -n 1)
entree=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$journal" | tail -n 1)
if [ "$statut" -eq 0 ] && [ -n "$fin" ] && [ -z "$entree" ]; then
    runs=$(echo "${fin% *}" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta')
    echo "Fuzzer: $runs runs in ${fin#* } s, no crash."
    exit 0
fi
if [ -n "$entree" ]; then
    echo "Fuzzer: it failed on an input, kept in ${entree#"$racine/"} (log: $journal)."
else
    echo "Fuzzer: it ended with status $statut and no count of runs (log: $journal)."
fi
exit 1
