"""Idle and reaction figures of one or more builds, printed side by side,
not judged: wakeups a second and processor time while idle, key to screen
and resize to screen.

    python3 repos.py [NAME=]path/to/eeprom9x46-sim ... [--repos SECONDS]

Each program runs on a pseudo-terminal of its own (its controlling
terminal, 80 x 25, TERM=xterm-256color, C.UTF-8), one after the other.
Wakeups are the voluntary context switches counted in /proc, the processor
time is the scheduler's own count (nanoseconds); a key is on the screen
when the last byte of the drawing it caused has come out of the terminal,
a resize when the menu bar (drawn last) has.
"""

import fcntl
import os
import select
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time


class Programme:
    def __init__(self, chemin, dossier, env=None, erreurs=None):
        self.maitre, esclave = os.openpty()
        self.taille(80, 25)
        variables = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": dossier,
                     "TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        variables.update(env or {})
        self.pid = os.fork()
        if self.pid == 0:
            os.close(self.maitre)
            os.setsid()
            fcntl.ioctl(esclave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(esclave, fd)
            if erreurs is not None:
                fd = os.open(erreurs, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                os.dup2(fd, 2)
            os.chdir(dossier)
            os.execve(chemin, [chemin], variables)
        os.close(esclave)
        self.sortie = b""

    def taille(self, largeur, hauteur):
        fcntl.ioctl(self.maitre, termios.TIOCSWINSZ, struct.pack("HHHH", hauteur, largeur, 0, 0))

    def lire(self, delai):
        """Reads for delai seconds at most; returns what came."""
        recu = b""
        fin = time.monotonic() + delai
        while True:
            reste = fin - time.monotonic()
            if reste <= 0 or not select.select([self.maitre], [], [], reste)[0]:
                return recu
            try:
                morceau = os.read(self.maitre, 65536)
            except OSError:
                return recu
            if not morceau:
                return recu
            recu += morceau

    def attendre(self, octets, delai=5.0):
        """Seconds until octets came out, from now; None if they never did."""
        debut = time.monotonic()
        recu = b""
        while octets not in recu:
            reste = delai - (time.monotonic() - debut)
            if reste <= 0:
                return None
            if not select.select([self.maitre], [], [], reste)[0]:
                return None
            recu += os.read(self.maitre, 65536)
        return time.monotonic() - debut

    def rafale(self, delai=5.0, silence=0.03):
        """Seconds from now to the first byte and to the last byte of the
        burst that follows (the one after which nothing comes for silence
        seconds); None, None if nothing came."""
        debut = time.monotonic()
        if not select.select([self.maitre], [], [], delai)[0]:
            return None, None
        premier = time.monotonic() - debut
        dernier = premier
        while select.select([self.maitre], [], [], silence)[0]:
            if not os.read(self.maitre, 65536):
                break
            dernier = time.monotonic() - debut
        return premier, dernier

    def calme(self, pendant=0.3):
        """Reads until nothing came for a while."""
        while self.lire(pendant):
            pass

    def compteurs(self):
        with open("/proc/%d/status" % self.pid) as f:
            volontaires = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))
        with open("/proc/%d/schedstat" % self.pid) as f:
            processeur_ns = int(f.read().split()[0])
        return volontaires, processeur_ns

    def finir(self):
        os.write(self.maitre, b"\x1b")
        fin = time.monotonic() + 3
        while time.monotonic() < fin:
            self.lire(0.05)
            p, statut = os.waitpid(self.pid, os.WNOHANG)
            if p:
                os.close(self.maitre)
                return os.waitstatus_to_exitcode(statut)
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.maitre)
        return None


def mesurer(chemin, repos):
    with tempfile.TemporaryDirectory() as dossier:
        p = Programme(chemin, dossier)
        if p.attendre(b"[Q]uitter") is None:
            raise SystemExit("%s: no screen" % chemin)
        p.calme()
        r = {}
        v0, c0 = p.compteurs()
        t0 = time.monotonic()
        p.lire(repos)
        duree = time.monotonic() - t0
        v1, c1 = p.compteurs()
        r["wakeups a second, idle"] = "%.1f" % ((v1 - v0) / duree)
        r["processor time, idle"] = "%.2f ms over %.0f s = %.4f %%" % (
            (c1 - c0) / 1e6, duree, 100 * (c1 - c0) / 1e9 / duree)

        premiers, derniers = [], []
        for i in range(20):
            time.sleep(0.1 + 0.037 * i)  # at every point of an idle wait
            os.write(p.maitre, b"t")
            premier, dernier = p.rafale()
            premiers.append(float("inf") if premier is None else premier)
            derniers.append(float("inf") if dernier is None else dernier)
            p.calme(0.05)
        r["key (T) to first byte, median"] = "%.2f ms" % (1000 * statistics.median(premiers))
        r["key (T) to last byte, median"] = "%.2f ms" % (1000 * statistics.median(derniers))
        r["key (T) to last byte, worst of 20"] = "%.2f ms" % (1000 * max(derniers))

        tailles = []
        for i in range(10):
            time.sleep(0.1 + 0.043 * i)
            largeur, hauteur = (100, 30) if i % 2 == 0 else (80, 25)
            debut = time.monotonic()
            p.taille(largeur, hauteur)
            t = p.attendre(b"[Q]uitter")
            tailles.append((time.monotonic() - debut) if t is not None else float("inf"))
            p.calme(0.05)
        r["resize to screen, median"] = "%.2f ms" % (1000 * statistics.median(tailles))
        r["resize to screen, worst of 10"] = "%.2f ms" % (1000 * max(tailles))
        r["exit status after Esc"] = str(p.finir())
        return r


def main():
    arguments = sys.argv[1:]
    repos = 10.0
    if "--repos" in arguments:
        i = arguments.index("--repos")
        repos = float(arguments[i + 1])
        del arguments[i : i + 2]
    if not arguments:
        raise SystemExit(__doc__)
    colonnes = []
    for a in arguments:
        nom, _, chemin = a.rpartition("=")
        colonnes.append((nom or os.path.basename(chemin), mesurer(os.path.abspath(chemin), repos)))
    lignes = list(colonnes[0][1])
    large = max(len(l) for l in lignes)
    largeurs = [max(len(n), *(len(r[l]) for l in lignes)) for n, r in colonnes]
    print(" " * large + "  " + "  ".join(n.ljust(w) for (n, _), w in zip(colonnes, largeurs)))
    for l in lignes:
        print(l.ljust(large) + "  " + "  ".join(r[l].ljust(w) for (_, r), w in zip(colonnes, largeurs)))


if __name__ == "__main__":
    main()
