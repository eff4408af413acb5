"""Figures of the running program on a real terminal, printed, not judged:
time from start to a full screen, processor use while idle, peak memory,
and how long the memory keys take from the key to their message.

    python3 mesures.py path/to/eeprom9x46-sim [seconds idle, default 10]
"""

import os
import sys
import tempfile
import time

sys.dont_write_bytecode = True
# The tmux harness of the end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from banc_tmux import Banc  # noqa: E402


def temps_processeur(pid):
    """utime + stime of a process, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        champs = f.read().rsplit(")", 1)[1].split()
    # Fields 14 and 15 of the line; the split above starts at field 3.
    return (int(champs[11]) + int(champs[12])) / os.sysconf("SC_CLK_TCK")


def statut(pid, cle):
    with open("/proc/%d/status" % pid) as f:
        for ligne in f:
            if ligne.startswith(cle + ":"):
                return ligne.split(":", 1)[1].strip()
    return "?"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    programme = os.path.abspath(sys.argv[1])
    repos = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    with tempfile.TemporaryDirectory() as dossier:
        debut = time.monotonic()
        with Banc([programme], repertoire=dossier) as banc:
            banc.attendre(lambda: "[Q]uitter" in banc.ligne(25)
                          and banc.ligne(21).startswith("  +----"), 10, "the full screen")
            plein_ecran = time.monotonic() - debut
            pid = banc.pid()
            avant = temps_processeur(pid)
            t0 = time.monotonic()
            time.sleep(repos)
            duree = time.monotonic() - t0
            consomme = temps_processeur(pid) - avant
            print("start to full screen: %.0f ms (tmux start and screen polling included)" % (plein_ecran * 1000))
            print("idle processor use:   %.3f s over %.1f s = %.2f %%" % (consomme, duree, 100 * consomme / duree))
            print("peak memory (VmHWM):  %s" % statut(pid, "VmHWM"))
            print("resident now (VmRSS): %s" % statut(pid, "VmRSS"))
            # A key while idle: T redraws the memory type line.
            t0 = time.monotonic()
            banc.ecrire("t")
            banc.attendre(lambda: "NMC 9306" in banc.ligne(2), 5, "the new type")
            print("key to screen (T):    %.1f ms" % ((time.monotonic() - t0) * 1000))
            banc.ecrire("t")
            banc.attendre(lambda: "NMC 9346" in banc.ligne(2), 5, "the type back")
            banc.ecrire("1")
            banc.attendre_texte("Aliment")
            banc.ecrire("F")
            banc.attendre_texte("non v")
            for touche, texte, quoi in (("P", "programm", "P to its message (640 ms of waits)"),
                                        ("L", "lue", "L to the redrawn table and message")):
                t0 = time.monotonic()
                banc.ecrire(touche)
                banc.attendre(lambda: texte in banc.ligne(23), 10, quoi)
                print("%-40s %.1f ms" % (quoi + ":", (time.monotonic() - t0) * 1000))
            # The read is not saved: Esc asks first, and Esc again goes.
            banc.taper("Escape")
            banc.attendre(lambda: "Buffer non sauv" in banc.ligne(23), 5, "the question before quitting")
            banc.taper("Escape")
            print("exit status:          %d" % banc.attendre_fin())


if __name__ == "__main__":
    main()
