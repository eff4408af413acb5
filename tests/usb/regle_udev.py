#!/usr/bin/env python3
"""The udev rule the build made from the list of USB devices is the one the
README shows (the block after its "Permissions" paragraph, indented four
spaces), and no copy of it kept in the source tree differs from it.

Usage: regle_udev.py SOURCE_TREE RULE_MADE"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "installation"))
from verifications import bilan, verifier  # noqa: E402


def bloc_du_readme(readme):
    """The indented lines that follow the Permissions paragraph, unindented."""
    lignes = readme.split("\n")
    debut = next(i for i, l in enumerate(lignes) if l.startswith("**Permissions:**"))
    i = debut
    while i < len(lignes) and not lignes[i].startswith("    "):
        i += 1
    bloc = []
    while i < len(lignes) and (lignes[i].startswith("    ") or lignes[i] == ""):
        bloc.append(lignes[i][4:])
        i += 1
    while bloc and bloc[-1] == "":
        bloc.pop()
    return "\n".join(bloc) + "\n"


def main():
    source, faite = sys.argv[1:3]
    with open(faite) as f:
        regle = f.read()
    with open(os.path.join(source, "README.md")) as f:
        montree = bloc_du_readme(f.read())
    verifier(montree == regle, f"the README shows {montree!r}, the build made {regle!r}")
    for dossier, sous, fichiers in os.walk(source):
        sous[:] = [s for s in sous if not s.startswith((".", "build"))]
        for nom in fichiers:
            if nom.endswith(".rules"):
                chemin = os.path.join(dossier, nom)
                with open(chemin) as f:
                    verifier(f.read() == regle, f"{os.path.relpath(chemin, source)} is not the rule made")
    return bilan("udev rule")


if __name__ == "__main__":
    sys.exit(main())
