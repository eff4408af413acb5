#!/bin/sh
# The program of sans_ecran.cpp on a bench image whose register 0 is $1234,
# with TERM unusable and its output captured: it must read the chip, end
# with 0 and write nothing anywhere.
set -u
programme=$1
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
printf '\022\064' >"$dossier/puce.bin"
head -c 126 /dev/zero >>"$dossier/puce.bin"
sortie=$(cd "$dossier" && TERM=dumb EEPROM9X46_SIM_IMAGE=puce.bin "$programme" 1234 2>&1 </dev/null)
statut=$?
if [ "$statut" -ne 0 ]; then
    echo "status $statut, expected 0"
    exit 1
fi
if [ -n "$sortie" ]; then
    echo "wrote: $sortie"
    exit 1
fi
exit 0
