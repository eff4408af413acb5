#!/usr/bin/env python3
"""The built programs carry Debian's hardening, as readelf shows it: a
position-independent executable (type DYN, PIE in FLAGS_1), full RELRO (a
GNU_RELRO segment, and BIND_NOW or NOW: every relocation resolved at load,
so that the whole table can be made read-only), the stack protector
(__stack_chk_fail imported) and, in a build with _FORTIFY_SOURCE, checked
string and memory calls (__*_chk imported).

Usage: durcissement.py READELF FORTIFY(0|1) PROGRAM...
"""
import re
import subprocess
import sys

from verifications import bilan, verifier


def readelf(outil, options, programme):
    return subprocess.run([outil, "-W"] + options + [programme], capture_output=True,
                          text=True, check=True, timeout=20).stdout


def verifier_programme(outil, fortifie, programme):
    entete = readelf(outil, ["-h"], programme)
    type_ = re.search(r"^\s*Type:\s+(\S+)", entete, re.M)
    genre = type_.group(1) if type_ else None
    verifier(genre == "DYN", f"{programme}: ELF type {genre}, expected DYN")

    segments = readelf(outil, ["-l"], programme)
    verifier(re.search(r"^\s*GNU_RELRO\s", segments, re.M), f"{programme}: no GNU_RELRO segment")

    dynamique = readelf(outil, ["-d"], programme)
    drapeaux = re.search(r"\(FLAGS\)\s+(.*)$", dynamique, re.M)
    drapeaux_1 = re.search(r"\(FLAGS_1\)\s+Flags:\s+(.*)$", dynamique, re.M)
    flags = drapeaux.group(1).split() if drapeaux else []
    flags_1 = drapeaux_1.group(1).split() if drapeaux_1 else []
    verifier("BIND_NOW" in flags or "NOW" in flags_1,
             f"{programme}: neither BIND_NOW in FLAGS ({flags}) nor NOW in FLAGS_1 ({flags_1})")
    verifier("PIE" in flags_1, f"{programme}: no PIE in FLAGS_1 ({flags_1})")

    # The imported symbols: "... UND __fprintf_chk@GLIBC_2.3.4 (3)".
    importes = readelf(outil, ["--dyn-syms"], programme)
    symboles = set(re.findall(r"\sUND\s+([A-Za-z_][\w.]*)", importes))
    verifier("__stack_chk_fail" in symboles, f"{programme}: __stack_chk_fail not imported")
    verifies = sorted(s for s in symboles
                      if re.fullmatch(r"__\w+_chk", s) and s != "__stack_chk_fail")
    if fortifie:
        verifier(verifies, f"{programme}: no __*_chk call imported (_FORTIFY_SOURCE)")
    print(f"{programme}: checked calls {' '.join(verifies) or '(none)'}")


def main():
    outil, fortifie, programmes = sys.argv[1], sys.argv[2] == "1", sys.argv[3:]
    for p in programmes:
        verifier_programme(outil, fortifie, p)
    return bilan("durcissement")


if __name__ == "__main__":
    sys.exit(main())
