#!/bin/sh
# Builds and runs the whole test suite, three runs side by side: a normal
# build in build/, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, and the register file loader's
# fuzzer (scripts/fuzz.sh, in build-fuzz/).
#
# What the builds and the tests print goes to build/test.log and
# build-asan/test.log, the fuzzer's to build-fuzz/fuzz.log; here there is one
# line a step, then the verdict, then the count of tests alone on the last
# line: "Tests: 1054 passed, 0 failed". A build step that fails and a fuzzer
# that fails each count as one failed. Exits nonzero on any failure.
#
# Each of the three runs is this script again, in a process group of its own
# (--suite FOLDER [CMAKE_OPTIONS], --fuzzeur), ended with it on a signal.
set -u
cd "$(dirname "$0")/.."
jobs=$(nproc)
# The end-to-end tests mostly wait on a terminal: at least 8 at a time.
tests_jobs=$jobs
[ "$tests_jobs" -ge 8 ] || tests_jobs=8

# One build folder: configure, build, run ctest, count from ctest's summary.
# Its progress lines go to descriptor 3, its result to stdout.
suite() {
    dossier=$1
    shift
    journal=$dossier/test.log
    mkdir -p "$dossier"
    : >"$journal"
    echo "$dossier/: building and testing..." >&3
    if ! cmake -S . -B "$dossier" -G Ninja -DEEPROM9X46_TESTS=ON "$@" >>"$journal" 2>&1; then
        echo "$dossier/: cmake configuration failed." >&3
        echo "fault $dossier/: cmake configuration failed (log: $journal)."
        return
    fi
    if ! cmake --build "$dossier" -j "$jobs" >>"$journal" 2>&1; then
        # Ninja names the step: "FAILED: platform/CMakeFiles/....o "
        etape=$(sed -n 's/^FAILED: \(.*[^ ]\) *$/\1/p' "$journal" | head -n 1)
        echo "$dossier/: the build failed${etape:+ at $etape}." >&3
        echo "fault $dossier/: the build failed${etape:+ at $etape} (log: $journal)."
        return
    fi
    # --timeout: a bound for a test registered without one.
    ctest --test-dir "$dossier" --output-on-failure -j "$tests_jobs" --timeout 300 >>"$journal" 2>&1
    # "100% tests passed, 0 tests failed out of 270"
    bilan=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' \
        "$journal" | tail -n 1)
    if [ -z "$bilan" ]; then
        echo "$dossier/: ctest gave no count of tests." >&3
        echo "fault $dossier/: ctest ran no tests or gave no count (log: $journal)."
        return
    fi
    rates=${bilan% *}
    total=${bilan#* }
    reussis=$((total - rates))
    echo "passed $reussis"
    echo "$dossier/: $reussis passed, $rates failed." >&3
    if [ "$rates" -gt 0 ]; then
        # "	12 - e2e_fondation (Failed)" after "The following tests FAILED:"
        noms=$(sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9][0-9]* - \(.*\) ([^)]*)$/\1/p' \
            "$journal" | tr '\n' ' ' | sed 's/ $//; s/ /, /g')
        echo "failed $rates"
        echo "fault $dossier/: $rates failed: $noms (log: $journal)."
    fi
}

# The fuzzer's one line, its status after it.
fuzzeur() {
    scripts/fuzz.sh
    echo "statut $?"
}

if [ "${1:-}" = --suite ]; then
    shift
    suite "$@"
    exit 0
fi
if [ "${1:-}" = --fuzzeur ]; then
    fuzzeur
    exit 0
fi

if ! scripts/deps.sh test; then
    echo "The Debian packages that the tests need could not be installed."
    echo "Tests: 0 passed, 1 failed"
    exit 1
fi

# Each run leaves its result in a file here ("passed N", "failed N", "fault
# TEXT"); its progress lines come out on this script's output, through its
# descriptor 3.
resultats=$(mktemp -d)
groupes="" # the process groups of the runs, ended with this script
finir() {
    for g in $groupes; do kill -TERM "-$g" 2>/dev/null; done
    rm -rf "$resultats"
}
trap finir EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a run of this script in a process group of its own, in the
# background; its result goes to $resultats/NAME.
lancer() {
    nom=$1
    shift
    setsid scripts/test.sh "$@" 3>&1 >"$resultats/$nom" &
    groupes="$groupes $!"
}

if [ -x scripts/fuzz.sh ]; then
    echo "build-fuzz/: fuzzing for ${FUZZ_SECONDES:-30} s..."
    lancer fuzz --fuzzeur
fi
lancer build-asan --suite build-asan -DEEPROM9X46_SANITIZE=ON
lancer build --suite build
wait
groupes=""

passes=0
echecs=0
resume=""  # "270 in build/, 270 in build-asan/"
defauts="" # one line per failure, for the verdict
defaut() {
    echecs=$((echecs + $2))
    defauts="$defauts$1
"
}

for dossier in build build-asan; do
    reussis=$(sed -n 's/^passed //p' "$resultats/$dossier")
    rates=$(sed -n 's/^failed //p' "$resultats/$dossier")
    if [ -n "$reussis" ]; then
        passes=$((passes + reussis))
        resume="$resume${resume:+, }$reussis in $dossier/"
    fi
    faute=$(sed -n 's/^fault //p' "$resultats/$dossier")
    if [ -n "$faute" ]; then
        defaut "$faute" "${rates:-1}"
    elif [ -z "$reussis" ]; then
        defaut "$dossier/: the run ended before its count (log: $dossier/test.log)." 1
    fi
done

fuzz=""
if [ -x scripts/fuzz.sh ]; then
    ligne=$(grep -v '^statut ' "$resultats/fuzz")
    statut=$(sed -n 's/^statut //p' "$resultats/fuzz")
    echo "$ligne"
    if [ "$statut" = 0 ]; then
        # "Fuzzer: 280,000 runs in 30 s, no crash."
        fuzz=$(echo "$ligne" | sed -n 's/^Fuzzer: \(.*\)\.$/fuzzer \1/p' | tail -n 1)
    else
        defaut "build-fuzz/: $(echo "$ligne" | tail -n 1 | sed 's/^Fuzzer: //')" 1
    fi
fi

if [ "$echecs" -eq 0 ]; then
    echo "All tests passed: $resume${fuzz:+, $fuzz}."
    echo "Tests: $passes passed, 0 failed"
    exit 0
fi
printf 'FAILED:\n%s' "$defauts"
echo "Tests: $passes passed, $echecs failed"
exit 1
