#!/usr/bin/env python3
"""The bench's production example, as the README and the bench's manual page
write it, run as written in an empty folder with the bench on the PATH: it
ends on its own (a run of --auto that waited for ever is stopped after
30 s), with status 0, and says what the README shows it saying last.

Usage: exemple_production.py TREE BENCH"""
import os
import re
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from verifications import bilan, verifier  # noqa: E402


def du_readme(arbre):
    """The commands of the example ("    $ " lines) and its last line."""
    with open(os.path.join(arbre, "README.md"), encoding="utf-8") as f:
        texte = f.read()
    bloc = texte.split("The same example on the bench", 1)[1].split("\n\n", 2)[1]
    lignes = bloc.split("\n")
    return [l[len("    $ "):] for l in lignes if l.startswith("    $ ")], lignes[-1].strip()


def du_manuel(arbre):
    """The example's lines, roff escapes undone."""
    with open(os.path.join(arbre, "man", "eeprom9x46-sim.1"), encoding="utf-8") as f:
        texte = f.read()
    bloc = texte.split("A production run of three boards", 1)[1]
    bloc = bloc.split(".nf\n", 1)[1].split(".fi\n", 1)[0]
    return [re.sub(r"\\e", r"\\", l.replace("\\-", "-")) for l in bloc.split("\n") if l]


def lancer(lignes, banc):
    with tempfile.TemporaryDirectory() as dossier:
        env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(banc)) + ":" + os.environ.get("PATH", ""))
        for v in [v for v in env if v.startswith("EEPROM9X46_SIM_")]:
            del env[v]
        # A session of its own, so that a run that never ends goes whole.
        p = subprocess.Popen(["/bin/sh", "-c", "set -e\n" + "\n".join(lignes)], cwd=dossier, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
        try:
            _, erreurs = p.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            return None, ""
        return p.returncode, erreurs.decode()


def main():
    arbre, banc = sys.argv[1], sys.argv[2]
    commandes, derniere = du_readme(arbre)
    verifier(len(commandes) == 3, f"README: the example's commands: {commandes}")
    for nom, lignes in (("README", commandes), ("manual", du_manuel(arbre))):
        statut, erreurs = lancer(lignes, banc)
        verifier(statut == 0, f"{nom}: the example ended with {statut} (None: it never ended): {erreurs[-300:]!r}")
        verifier(erreurs.rstrip("\n").split("\n")[-1] == derniere,
                 f"{nom}: the example's last line {erreurs[-200:]!r}, not {derniere!r}")
    return bilan("installation_exemple_production")


if __name__ == "__main__":
    sys.exit(main())
