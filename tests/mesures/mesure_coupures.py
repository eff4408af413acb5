"""Kills the simulated program at random moments of S (the register file) and
of P (the bench's content image), and counts the runs that left a temporary
file or a damaged file behind. A measurement, not a test: it prints figures
and asserts nothing.

Usage: mesure_coupures.py PROGRAM [--runs N] [--sigterm N] [--jobs N]
                          [--sans-o-tmpfile]

--sans-o-tmpfile runs the program with open(O_TMPFILE) failing as on a
filesystem without it (a small LD_PRELOAD shim built with cc), so that the
named temporary file and its removal by the signal handler are measured.
"""

import argparse
import os
import pty
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

ANCIEN_TXT = b"$1234\r\n" * 64
NOUVEAU_TXT = b"$FFFF\r\n" * 64
ANCIEN_IMG = b"\x22" * 128

CALE = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
static int (*vrai)(const char *, int, ...);
static int refuse(int f) { return (f & O_TMPFILE) == O_TMPFILE; }
int open(const char *nom, int f, ...) {
    va_list a; va_start(a, f); int m = va_arg(a, int); va_end(a);
    if (refuse(f)) { errno = EOPNOTSUPP; return -1; }
    if (!vrai) vrai = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    return vrai(nom, f, m);
}
int open64(const char *nom, int f, ...) {
    va_list a; va_start(a, f); int m = va_arg(a, int); va_end(a);
    return open(nom, f, m);
}
static int (*vrai_at)(int, const char *, int, ...);
int openat(int d, const char *nom, int f, ...) {
    va_list a; va_start(a, f); int m = va_arg(a, int); va_end(a);
    if (refuse(f)) { errno = EOPNOTSUPP; return -1; }
    if (!vrai_at) vrai_at = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, "openat");
    return vrai_at(d, nom, f, m);
}
int openat64(int d, const char *nom, int f, ...) {
    va_list a; va_start(a, f); int m = va_arg(a, int); va_end(a);
    return openat(d, nom, f, m);
}
"""


def cale(dossier):
    source = os.path.join(dossier, "cale.c")
    bibliotheque = os.path.join(dossier, "cale.so")
    with open(source, "w") as f:
        f.write(CALE)
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", bibliotheque, source, "-ldl"], check=True)
    return bibliotheque


def lancer(programme, dossier, env):
    """The program on a pseudo-terminal of its own, its output drained."""
    pid, maitre = pty.fork()
    if pid == 0:
        os.chdir(dossier)
        os.execve(programme, [programme], env)
    vu = bytearray()
    fini = threading.Event()

    def vider():
        while True:
            try:
                d = os.read(maitre, 65536)
            except OSError:
                break
            if not d:
                break
            vu.extend(d)
        fini.set()

    threading.Thread(target=vider, daemon=True).start()
    return pid, maitre, vu, fini


def attendre(predicat, delai):
    fin = time.monotonic() + delai
    while time.monotonic() < fin:
        if predicat():
            return True
        time.sleep(0.005)
    return False


def un_essai(programme, genre, signal_fin, env_base, graine):
    """One run: the program started, the keys sent, a kill at a random moment.
    Returns (temporary files left, damaged, the kill came after some work)."""
    hasard = random.Random(graine)
    dossier = tempfile.mkdtemp(prefix="coupure_")
    try:
        env = dict(env_base)
        if genre == "S":
            with open(os.path.join(dossier, "NMC9346.TXT"), "wb") as f:
                f.write(ANCIEN_TXT)
        else:
            env["EEPROM9X46_SIM_IMAGE"] = os.path.join(dossier, "img.bin")
            with open(os.path.join(dossier, "img.bin"), "wb") as f:
                f.write(ANCIEN_IMG)
        pid, maitre, vu, fini = lancer(programme, dossier, env)
        if not attendre(lambda: b"Quitter" in vu, 10):
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return None
        if genre == "S":
            # Saves back to back: the kill falls somewhere in one of them.
            os.write(maitre, b"s" * 400)
            time.sleep(hasard.uniform(0.0, 0.08))
        else:
            # P takes 64 programming cycles of 10 ms, each ending with a
            # rewrite of the image.
            os.write(maitre, b"1F" + b"P" * 4)
            time.sleep(hasard.uniform(0.5, 1.5))
        os.kill(pid, signal_fin)
        os.waitpid(pid, 0)
        fini.wait(2)
        os.close(maitre)

        principal = "NMC9346.TXT" if genre == "S" else "img.bin"
        restes = [n for n in os.listdir(dossier) if n != principal]
        try:
            with open(os.path.join(dossier, principal), "rb") as f:
                octets = f.read()
        except OSError:
            octets = None
        if genre == "S":
            abime = octets not in (ANCIEN_TXT, NOUVEAU_TXT)
            travail = octets == NOUVEAU_TXT
        else:
            # Registers are programmed from 0 up: some 0xFFFF, then the old.
            abime = True
            travail = False
            if octets is not None and len(octets) == 128:
                k = 0
                while k < 64 and octets[2 * k:2 * k + 2] == b"\xff\xff":
                    k += 1
                abime = octets[2 * k:] != ANCIEN_IMG[2 * k:]
                travail = k > 0
        # What is left of it once the next session has saved or programmed.
        encore = False
        if restes:
            pid, maitre, vu, fini = lancer(programme, dossier, env)
            attendre(lambda: b"Quitter" in vu, 10)
            os.write(maitre, b"s" if genre == "S" else b"1FP")
            attendre(lambda: (b"Buffer sauv" if genre == "S" else b"programm") in vu, 10)
            os.write(maitre, b"q")
            os.waitpid(pid, 0)
            fini.wait(2)
            os.close(maitre)
            encore = any(n != principal for n in os.listdir(dossier))
        return len(restes) > 0, abime, travail, encore
    finally:
        shutil.rmtree(dossier, ignore_errors=True)


def serie(programme, genre, signal_fin, nombre, jobs, env):
    debut = time.monotonic()
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        issues = list(pool.map(lambda g: un_essai(programme, genre, signal_fin, env, g),
                               range(nombre)))
    faits = [i for i in issues if i is not None]
    restes = sum(1 for i in faits if i[0])
    abimes = sum(1 for i in faits if i[1])
    travail = sum(1 for i in faits if i[2])
    encore = sum(1 for i in faits if i[3])
    nom = "SIGKILL" if signal_fin == signal.SIGKILL else "SIGTERM"
    print("%s during %s: %d runs (%d after some work done), %d left a temporary file "
          "(%d still there after the next session's %s), %d left a damaged file  [%.0f s]" % (
              nom, genre, len(faits), travail, restes, encore, genre, abimes,
              time.monotonic() - debut))
    sys.stdout.flush()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("programme")
    p.add_argument("--runs", type=int, default=400, help="SIGKILL runs of S and of P")
    p.add_argument("--sigterm", type=int, default=150, help="SIGTERM runs of S and of P")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    p.add_argument("--sans-o-tmpfile", action="store_true")
    a = p.parse_args()
    programme = os.path.abspath(a.programme)

    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8",
           "LC_ALL": "C.UTF-8", "HOME": tempfile.gettempdir()}
    atelier = tempfile.mkdtemp(prefix="coupures_")
    try:
        if a.sans_o_tmpfile:
            env["LD_PRELOAD"] = cale(atelier)
            print("open(O_TMPFILE) refused: the named temporary file is used")
        for genre in ("S", "P"):
            serie(programme, genre, signal.SIGKILL, a.runs, a.jobs, env)
            serie(programme, genre, signal.SIGTERM, a.sigterm, a.jobs, env)
    finally:
        shutil.rmtree(atelier, ignore_errors=True)


if __name__ == "__main__":
    main()
