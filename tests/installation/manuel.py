#!/usr/bin/env python3
"""Each program's manual page against its --help: the options that the
page's OPTIONS section gives are those that --help lists, no more and no
fewer, and where both list an option's values (-c's parts, --org 16|8,
-a's adapters...) they are the same.

Usage: manuel.py TREE PROGRAM..."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from verifications import bilan, verifier  # noqa: E402

OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z-]*)")
VALEURS = re.compile(r"(--[a-z][a-z-]*)\W+([a-z0-9]+(?:\s*\|\s*[a-z0-9]+)+)")
PUCE = re.compile(r"\b(9306|9346|93c\d\d)\b")


def aide(programme):
    """--help's options, their values where it lists them with |, and -c's
    parts, as they are written in its description."""
    r = subprocess.run([programme, "--help"], stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
    texte = r.stdout.decode()
    options, valeurs = set(), {}
    for ligne in texte.split("\n"):
        if not ligne.startswith("  -"):
            continue
        # The option's column, where the description starts at column 29.
        tete = ligne[:28] if len(ligne) > 28 and ligne[27] == " " and ligne[28] != " " else ligne
        options.update(OPTION.findall(tete))
        valeurs.update({o: v.split("|") for o, v in VALEURS.findall(tete)})
    chip = re.search(r"--chip TYPE +the chip:(.*?)\(the screen", texte, re.S)
    if chip:
        valeurs["--chip"] = PUCE.findall(chip.group(1))
    return options, valeurs


def manuel(page):
    """The options of the OPTIONS section's entries (.TP and .TQ heads), and
    the values each head lists with |."""
    with open(page, encoding="utf-8") as f:
        lignes = f.read().split("\n")
    options, valeurs = set(), {}
    dans, avant = False, ""
    for ligne in lignes:
        if ligne.startswith(".SH"):
            dans = ligne.strip() == ".SH OPTIONS"
        elif dans and avant in (".TP", ".TQ"):
            tete = re.sub(r"\\f[BIRP]", "", ligne.replace("\\-", "-"))
            options.update(OPTION.findall(tete))
            valeurs.update({o: [x.strip() for x in v.split("|")] for o, v in VALEURS.findall(tete)})
        avant = ligne.strip()
    return options, valeurs


def main():
    arbre = sys.argv[1]
    for programme in sys.argv[2:]:
        nom = os.path.basename(programme)
        options_aide, valeurs_aide = aide(programme)
        options_page, valeurs_page = manuel(os.path.join(arbre, "man", nom + ".1"))
        verifier(len(options_aide) > 20, f"{nom} --help: only {sorted(options_aide)} read")
        for o in sorted(options_aide - options_page):
            verifier(False, f"{nom}: {o} is in --help, not in the manual's OPTIONS")
        for o in sorted(options_page - options_aide):
            verifier(False, f"{nom}: {o} is in the manual's OPTIONS, not in --help")
        for o in sorted(set(valeurs_aide) & set(valeurs_page)):
            verifier(valeurs_aide[o] == valeurs_page[o],
                     f"{nom} {o}: --help takes {valeurs_aide[o]}, the manual {valeurs_page[o]}")
        verifier("--chip" in valeurs_aide and "--chip" in valeurs_page, f"{nom}: -c's parts not found in both")
    return bilan("installation_manuel")


if __name__ == "__main__":
    sys.exit(main())
