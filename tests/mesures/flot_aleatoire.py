"""Random key streams against the program on a terminal: a soak run, not a
test of the suite. Each session types a few hundred random pieces (keys,
commands, bytes the locale does not know, UTF-8 characters, escape
sequences known and unknown, mouse reports, pastes, control keys), then Q,
and checks that the program ends at once with status 0 and nothing on
stderr (a sanitizer build reports there).

    python3 flot_aleatoire.py path/to/eeprom9x46-sim [SESSIONS] [--graine N] [--jobs N]
        [--seule NUMBER]  (that one session of the run again)

Sessions alternate between the C.UTF-8 and the C locale. The editor of the
M key is a stand-in that takes the keys typed to it and leaves once none
comes for a fifth of a second.
"""

import multiprocessing
import os
import random
import select
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from repos import Programme  # noqa: E402

# Keys that act, without Q and Esc (the end is the session's own Q).
COMMANDES = "0123456789LPEZFOTCSMDlpezfotcsmd \r\t"
LENTES = "PLEple1"  # their waits add up (1 waits 500 ms): typed less often
CSI_CONNUES = ["A", "B", "C", "D", "H", "F", "1~", "2~", "3~", "4~", "5~", "6~", "15~", "24~",
               "1;5C", "1;3D", "1;2P", "Z"]


def morceau(r):
    """One random piece of a key stream, as bytes."""
    genre = r.random()
    if genre < 0.30:
        c = r.choice(COMMANDES)
        if c in LENTES and r.random() < 0.7:
            c = r.choice("TDd")
        return c.encode()
    if genre < 0.40:
        return bytes([r.randrange(0x80, 0x100)])  # alone: rarely valid
    if genre < 0.47:
        return r.choice(["\u00e9", "\u00e0", "\u2190", "\u266a", "\u263a", "\u2302", "\u20ac",
                         "\U0001f600", "\u2554"]).encode()
    if genre < 0.57:
        return ("\x1b[" + r.choice(CSI_CONNUES)).encode()
    if genre < 0.62:
        return ("\x1bO" + r.choice("ABCDHFPQRSMjwxyzE")).encode()
    if genre < 0.68:
        # Unknown CSI: random parameters, random final byte (never a lone Esc).
        parametres = "".join(r.choice("0123456789;:<=>?") for _ in range(r.randrange(0, 12)))
        intermediaire = r.choice(["", "", " ", "$"])
        final = chr(r.randrange(0x40, 0x7F))
        if not parametres and not intermediaire and final in "M[":
            final = "z"  # Esc [ M and Esc [ [ start other forms, with bytes of their own
        return ("\x1b[" + parametres + intermediaire + final).encode()
    if genre < 0.72:
        return ("\x1b[<%d;%d;%d%s" % (r.randrange(0, 64), r.randrange(1, 300),
                                      r.randrange(1, 100), r.choice("Mm"))).encode()
    if genre < 0.75:
        return b"\x1b[M" + bytes(r.randrange(0, 256) for _ in range(3))
    if genre < 0.78:
        return r.choice([b"\x1b[I", b"\x1b[O"])
    if genre < 0.82:
        contenu = "".join(r.choice("023456789ABCDFabcdf$ \r\n\u00e9") for _ in range(r.randrange(0, 40)))
        return b"\x1b[200~" + contenu.encode() + b"\x1b[201~"
    if genre < 0.87:
        # Alt chords: Esc and a character at once.
        return b"\x1b" + r.choice("abcdefghijklmnopqrstuvwxyz0123456789T,.").encode()
    if genre < 0.92:
        return bytes([r.choice([1, 2, 3, 4, 8, 9, 10, 13, 17, 19, 21, 22, 23, 26, 28, 29, 30, 31, 127, 0])])
    if genre < 0.95:
        # A sequence broken off by a control byte.
        return b"\x1b[" + str(r.randrange(0, 99)).encode() + r.choice([b"\r", b"\x03", b"\t"])
    octet = r.randrange(0, 256)
    while octet in (0x1B, ord("Q"), ord("q")):
        octet = r.randrange(0, 256)
    return bytes([octet])


def session(arguments):
    programme, numero, graine = arguments
    r = random.Random(graine * 100003 + numero)
    locale = "C.UTF-8" if numero % 2 == 0 else "C"
    with tempfile.TemporaryDirectory() as dossier:
        bin_ = os.path.join(dossier, "bin")
        os.mkdir(bin_)
        with open(os.path.join(bin_, "edit"), "w") as f:
            # Like an editor, it takes every key typed while it runs; it
            # leaves after a fifth of a second without one.
            f.write("#!/bin/sh\nstty raw -echo min 0 time 2\ncat > /dev/null\n")
        os.chmod(os.path.join(bin_, "edit"), 0o755)
        erreurs = os.path.join(dossier, "stderr")
        p = Programme(programme, dossier, env={"LANG": locale, "LC_ALL": locale,
                                               "PATH": bin_ + ":" + os.environ.get("PATH", "/usr/bin:/bin")},
                      erreurs=erreurs)
        if p.attendre(b"[Q]uitter", 10) is None:
            return numero, "no screen", ""
        p.sortie_recente = b""
        nombre = r.randrange(100, 400)
        for _ in range(nombre):
            try:
                os.write(p.maitre, morceau(r))
            except OSError:
                break
            if r.random() < 0.1:
                p.sortie_recente = (p.sortie_recente + p.lire(r.choice([0.001, 0.005, 0.06])))[-4000:]
            else:
                p.sortie_recente = (p.sortie_recente + p.lire(0))[-4000:]
            fini, statut = os.waitpid(p.pid, os.WNOHANG)
            if fini:
                with open(erreurs, errors="replace") as f:
                    return numero, "ended before Q, status %d" % os.waitstatus_to_exitcode(statut), f.read()
        # Commands typed ahead run one after the other (P, L and E take
        # their time): Q comes once the program waits for keys again, after
        # a pause so that it is not an Alt chord.
        fin = time.monotonic() + 120
        calme = 0
        while calme < 4 and time.monotonic() < fin:
            p.sortie_recente = (p.sortie_recente + p.lire(0.05))[-4000:]
            fini, statut = os.waitpid(p.pid, os.WNOHANG)
            if fini:
                with open(erreurs, errors="replace") as f:
                    return numero, "ended before Q, status %d" % os.waitstatus_to_exitcode(statut), f.read()
            with open("/proc/%d/wchan" % p.pid) as f:
                calme = calme + 1 if "poll" in f.read() else 0
        p.lire(0.1)
        os.write(p.maitre, b"Q")
        fin = time.monotonic() + 2
        while time.monotonic() < fin:
            p.sortie_recente = (p.sortie_recente + p.lire(0.05))[-4000:]
            fini, statut = os.waitpid(p.pid, os.WNOHANG)
            if fini:
                os.close(p.maitre)
                with open(erreurs, errors="replace") as f:
                    texte = f.read()
                code = os.waitstatus_to_exitcode(statut)
                if code != 0 or texte:
                    return numero, "status %d" % code, texte
                return numero, "ok", ""
        with open("/proc/%d/stat" % p.pid) as f:
            etat = f.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/%d/wchan" % p.pid) as f:
            attente = f.read()
        os.kill(p.pid, signal.SIGKILL)
        os.waitpid(p.pid, 0)
        os.close(p.maitre)
        return numero, "Q did not quit within 2 s", "state %s in %s; last output %r" % (
            etat, attente, p.sortie_recente[-300:])


def main():
    arguments = sys.argv[1:]
    options = {"--graine": 1, "--jobs": 8, "--seule": -1}
    for nom in list(options):
        if nom in arguments:
            i = arguments.index(nom)
            options[nom] = int(arguments[i + 1])
            del arguments[i : i + 2]
    if not arguments:
        raise SystemExit(__doc__)
    programme = os.path.abspath(arguments[0])
    sessions = int(arguments[1]) if len(arguments) > 1 else 300
    debut = time.monotonic()
    bilan = {}
    with multiprocessing.Pool(options["--jobs"]) as pool:
        for numero, issue, erreurs in pool.imap_unordered(
                session, [(programme, n, options["--graine"]) for n in range(sessions)
                          if options["--seule"] < 0 or n == options["--seule"]]):
            bilan.setdefault(issue, []).append(numero)
            if issue != "ok":
                print("session %d: %s" % (numero, issue))
                if erreurs:
                    print("  " + erreurs.strip().replace("\n", "\n  ")[:2000])
    print("%d sessions in %.0f s (seed %d):" % (sessions, time.monotonic() - debut, options["--graine"]))
    for issue, numeros in sorted(bilan.items()):
        print("  %-30s %d" % (issue, len(numeros)))


if __name__ == "__main__":
    main()
