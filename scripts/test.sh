#!/bin/sh
# Builds and runs the whole test suite: a normal build in build/, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/,
# then the register file loader's fuzzer (scripts/fuzz.sh, in build-fuzz/).
#
# What the builds and the tests print goes to build/test.log and
# build-asan/test.log, the fuzzer's to build-fuzz/fuzz.log; here there is one
# line a step, then the verdict, then the count of tests alone on the last
# line: "Tests: 708 passed, 0 failed". A build step that fails and a fuzzer
# that fails each count as one failed. Exits nonzero on any failure.
set -u
cd "$(dirname "$0")/.."
if ! scripts/deps.sh test; then
    echo "The Debian packages that the tests need could not be installed."
    echo "Tests: 0 passed, 1 failed"
    exit 1
fi

jobs=$(nproc)
passes=0
echecs=0
resume=""  # "270 in build/, 270 in build-asan/"
defauts="" # one line per failure, for the verdict

defaut() {
    echecs=$((echecs + $2))
    defauts="$defauts$1
"
}

# One build folder: configure, build, run ctest, count from ctest's summary.
suite() {
    dossier=$1
    shift
    journal=$dossier/test.log
    mkdir -p "$dossier"
    : >"$journal"
    echo "$dossier/: building and testing..."
    if ! cmake -S . -B "$dossier" -G Ninja -DEEPROM9X46_TESTS=ON "$@" >>"$journal" 2>&1; then
        echo "$dossier/: cmake configuration failed."
        defaut "$dossier/: cmake configuration failed (log: $journal)." 1
        return
    fi
    if ! cmake --build "$dossier" >>"$journal" 2>&1; then
        # Ninja names the step: "FAILED: platform/CMakeFiles/....o"
        etape=$(sed -n 's/^FAILED: //p' "$journal" | head -n 1)
        echo "$dossier/: the build failed${etape:+ at $etape}."
        defaut "$dossier/: the build failed${etape:+ at $etape} (log: $journal)." 1
        return
    fi
    ctest --test-dir "$dossier" --output-on-failure -j "$jobs" >>"$journal" 2>&1
    # "100% tests passed, 0 tests failed out of 270"
    bilan=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' \
        "$journal" | tail -n 1)
    if [ -z "$bilan" ]; then
        echo "$dossier/: ctest gave no count of tests."
        defaut "$dossier/: ctest ran no tests or gave no count (log: $journal)." 1
        return
    fi
    rates=${bilan% *}
    total=${bilan#* }
    reussis=$((total - rates))
    passes=$((passes + reussis))
    resume="$resume${resume:+, }$reussis in $dossier/"
    echo "$dossier/: $reussis passed, $rates failed."
    if [ "$rates" -gt 0 ]; then
        # "	12 - e2e_fondation (Failed)" after "The following tests FAILED:"
        noms=$(sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9][0-9]* - \(.*\) ([^)]*)$/\1/p' \
            "$journal" | tr '\n' ' ' | sed 's/ $//; s/ /, /g')
        defaut "$dossier/: $rates failed: $noms (log: $journal)." "$rates"
    fi
}

suite build
suite build-asan -DEEPROM9X46_SANITIZE=ON

fuzzeur=""
if [ -x scripts/fuzz.sh ]; then
    echo "build-fuzz/: fuzzing for ${FUZZ_SECONDES:-30} s..."
    ligne=$(scripts/fuzz.sh)
    statut=$?
    echo "$ligne"
    if [ "$statut" -eq 0 ]; then
        # "Fuzzer: 280,000 runs in 30 s, no crash."
        fuzzeur=$(echo "$ligne" | sed -n 's/^Fuzzer: \(.*\)\.$/fuzzer \1/p' | tail -n 1)
    else
        defaut "build-fuzz/: $(echo "$ligne" | tail -n 1 | sed 's/^Fuzzer: //')" 1
    fi
fi

if [ "$echecs" -eq 0 ]; then
    echo "All tests passed: $resume${fuzzeur:+, $fuzzeur}."
    echo "Tests: $passes passed, 0 failed"
    exit 0
fi
printf 'FAILED:\n%s' "$defauts"
echo "Tests: $passes passed, $echecs failed"
exit 1
