#!/usr/bin/env python3
"""The outputs of the commands on the simulated bench: what read refuses
before the chip is powered, the descriptor names, and another user's files,
FIFOs and races in a sticky, world-writable folder (as root, with the
kernel's protections off).

Usage: sorties.py SIMULATOR [PART...]
"""
import fcntl
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from commun import NOM, Dossier, executer, texte, verifier  # noqa: E402

MOTIF = [r * 0x0101 for r in range(64)]
MOTIF_BIN = bytes(b for r in range(64) for b in (r, r))
AUTRE = 65533
PROTECTIONS = ("protected_symlinks", "protected_regular", "protected_fifos")


class Banc(Dossier):
    def __init__(self, dossier, simulateur):
        super().__init__(dossier, simulateur)
        self.trace = os.path.join(dossier, "session.vcd")

    def env(self, puce=None):
        return super().env(puce, EEPROM9X46_SIM_TRACE=self.trace)

    def lancer(self, *arguments, **options):
        options.setdefault("capture_output", True)
        options.setdefault("stdin", subprocess.DEVNULL)
        r = subprocess.run([self.simulateur] + list(arguments), env=self.env(), cwd=self.dossier,
                           timeout=30, **options)
        return r

    def alimentee(self):
        with open(self.trace) as f:
            return "1v" in f.read().split()


def refusees(b):
    """read into a folder, a FIFO, a device, a read-only file, the bench's
    own image, trace or log, a descriptor not open for writing, a folder
    that is not there (a name that ends in a slash, through a link or
    not): status 2, the chip never powered, the file as it was, nothing
    made."""
    b.poser(MOTIF_BIN)
    os.mkdir(b.fichier("dossier"))
    os.mkfifo(b.fichier("tube"))
    b.fichier("lecture.bin", b"old\n")
    os.chmod(b.fichier("lecture.bin"), 0o444)
    os.symlink("cible", b.fichier("lien"))
    for nom, raison in [("dossier", "not a regular file"), ("tube", "not a regular file"),
                        ("/dev/null", "not a regular file"), ("lecture.bin", "read-only file"),
                        ("puce.bin", "a file this program itself uses (the bench's image, trace or log)"),
                        ("session.vcd", "a file this program itself uses (the bench's image, trace or log)"),
                        ("session.log", "a file this program itself uses (the bench's image, trace or log)"),
                        ("/dev/fd/9", "Bad file descriptor"),
                        ("absent/", "No such file or directory"), ("absent//", "No such file or directory"),
                        ("lien/", "No such file or directory"), ("lecture.bin/", "Not a directory")]:
        r = b.lancer("read", "-f", "bin", nom)
        verifier(r.returncode == 2 and r.stderr.decode() ==
                 f"{NOM}: cannot write {nom} (bin, high byte first): {raison}\n",
                 f"read {nom}: {r.returncode} {r.stderr!r}")
        verifier(not b.alimentee(), f"read {nom}: the chip was powered")
        verifier(b.contenu() == MOTIF_BIN, f"read {nom}: the chip's image changed")
    with open(b.fichier("lecture.bin"), "rb") as f:
        verifier(f.read() == b"old\n", "the read-only file changed")
    for nom in ("absent", "cible"):
        verifier(not os.path.lexists(b.fichier(nom)), f"read made {nom}")


def descripteurs(b):
    """/dev/stdout, /dev/fd/N and /dev/stdin are the descriptors they name,
    pipes included."""
    b.poser(MOTIF_BIN)
    r = b.lancer("read", "-q", "-f", "bin", "/dev/stdout")
    verifier(r.returncode == 0 and r.stdout == MOTIF_BIN, f"read /dev/stdout: {r.returncode} {r.stderr!r}")
    lecture, ecriture = os.pipe()
    p = subprocess.Popen([b.simulateur, "read", "-q", "-f", "txt", f"/dev/fd/{ecriture}"], env=b.env(),
                         cwd=b.dossier, pass_fds=(ecriture,), stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.close(ecriture)
    with os.fdopen(lecture, "rb") as f:
        lu = f.read()
    erreurs = p.communicate(timeout=30)[1]
    verifier(p.returncode == 0 and lu == texte(MOTIF), f"read /dev/fd/N: {p.returncode} {erreurs!r} {lu[:20]!r}")
    b.poser(b"\xff" * 128)
    r = b.lancer("write", "-q", "-f", "bin", "/dev/stdin", stdin=None, input=MOTIF_BIN)
    verifier(r.returncode == 0 and b.contenu() == MOTIF_BIN, f"write /dev/stdin: {r.returncode} {r.stderr!r}")
    r = b.lancer("verify", "-q", "-f", "txt", "/dev/fd/0", stdin=None, input=texte(MOTIF))
    verifier(r.returncode == 0, f"verify /dev/fd/0: {r.returncode} {r.stderr!r}")


class ProtectionsCoupees:
    """The kernel's protections off for the races, put back after; None
    when they are on and cannot be switched off. The C++ tests' lock is
    taken, so that none puts back a setting another one changed."""

    def __enter__(self):
        self.verrou = os.open("/tmp/.eeprom9x46-protections.lock", os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        fcntl.flock(self.verrou, fcntl.LOCK_EX)
        self.avant = {}
        for nom in PROTECTIONS:
            chemin = f"/proc/sys/fs/{nom}"
            with open(chemin) as f:
                valeur = f.read().strip()
            if valeur != "0":
                try:
                    with open(chemin, "w") as f:
                        f.write("0")
                except OSError:
                    self.__exit__()
                    return None
                self.avant[chemin] = valeur
        return self

    def __exit__(self, *_):
        for chemin, valeur in self.avant.items():
            with open(chemin, "w") as f:
                f.write(valeur)
        self.avant = {}
        os.close(self.verrou)


def en_autre():
    os.setgroups([])
    os.setgid(AUTRE)
    os.setuid(AUTRE)


def partage(b):
    """A sticky, world-writable folder: another user's file and FIFO are
    refused as outputs; her loops of unlink and symlink on the name never make
    read or convert create anything in a root-only folder. A sticky folder
    that its group alone may write: a member's link and file alike are
    refused, the file the link leads to untouched."""
    if os.geteuid() != 0:
        print("partage: skipped, another user is made by root")
        return
    os.chmod(b.dossier, 0o755)
    b.poser(MOTIF_BIN)
    commun = b.fichier("partage")
    os.mkdir(commun)
    os.chmod(commun, 0o1777)
    sien = os.path.join(commun, "sien.bin")
    with open(sien, "wb") as f:
        f.write(b"le sien\n")
    os.chmod(sien, 0o666)
    tube = os.path.join(commun, "tube")
    os.mkfifo(tube, 0o666)
    for f in (sien, tube):
        os.chown(f, AUTRE, AUTRE)
    lecteur = os.open(tube, os.O_RDONLY | os.O_NONBLOCK)
    for nom in (sien, tube):
        r = b.lancer("read", "-f", "bin", nom)
        verifier(r.returncode == 2 and r.stderr.decode().endswith(
            ": belongs to another user in a shared folder\n"), f"read {nom}: {r.returncode} {r.stderr!r}")
        verifier(not b.alimentee(), f"read {nom}: the chip was powered")
    verifier(os.read(lecteur, 1) == b"", "her FIFO was written")
    os.close(lecteur)
    with open(sien, "rb") as f:
        verifier(f.read() == b"le sien\n", "her file changed")
    verifier(os.stat(sien).st_uid == AUTRE, "her file was given away")

    groupe = b.fichier("groupe")
    os.mkdir(groupe)
    os.chown(groupe, 0, AUTRE)
    os.chmod(groupe, 0o1770)
    precieux = b.fichier("precieux3.dat", b"precieux\n")
    lien = os.path.join(groupe, "out.bin")
    os.symlink(precieux, lien)
    os.lchown(lien, AUTRE, AUTRE)
    plante = os.path.join(groupe, "plante.bin")
    with open(plante, "wb") as f:
        f.write(b"le sien\n")
    os.chown(plante, AUTRE, AUTRE)
    os.chmod(plante, 0o666)
    for nom, raison in ((lien, "a symbolic link of another user in a shared folder"),
                        (plante, "belongs to another user in a shared folder")):
        r = b.lancer("read", "-f", "bin", nom)
        verifier(r.returncode == 2 and r.stderr.decode() ==
                 f"{NOM}: cannot write {nom} (bin, high byte first): {raison}\n",
                 f"read {nom}: {r.returncode} {r.stderr!r}")
        verifier(not b.alimentee(), f"read {nom}: the chip was powered")
    with open(precieux, "rb") as f:
        verifier(f.read() == b"precieux\n", "the link's target changed")
    with open(plante, "rb") as f:
        verifier(f.read() == b"le sien\n", "the member's file changed")

    with ProtectionsCoupees() as protections:
        if protections is None:
            print("partage: races skipped, the kernel's fs.protected_* are on and cannot be switched off")
            return
        prive = b.fichier("prive")
        os.mkdir(prive, 0o700)
        b.fichier("in.txt", texte(MOTIF))
        course = os.path.join(commun, "course.bin")
        attaquants = []
        for _ in range(2):
            pid = os.fork()
            if pid == 0:
                try:
                    en_autre()
                    fin = time.monotonic() + 60
                    while time.monotonic() < fin:
                        try:
                            os.symlink(os.path.join(prive, "choisi.bin"), course)
                            os.unlink(course)
                        except OSError:
                            pass
                finally:
                    os._exit(0)
            attaquants.append(pid)
        issues = {}
        try:
            for n in range(60):
                arguments = ["convert", "in.txt", course] if n % 2 else ["read", course]
                r = b.lancer("-q", "-f", "bin", *arguments)
                issues[r.returncode] = issues.get(r.returncode, 0) + 1
                if os.path.isfile(course) and not os.path.islink(course):
                    os.unlink(course)
        finally:
            for pid in attaquants:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
        verifier(os.listdir(prive) == [], f"files made in the root-only folder: {os.listdir(prive)}")
        verifier(set(issues) <= {0, 2}, f"statuses {issues}")
        print(f"partage: read and convert raced: statuses {issues}")


def main():
    parties = [refusees, descripteurs, partage]
    return executer({p.__name__: p for p in parties}, Banc, "outputs")


if __name__ == "__main__":
    sys.exit(main())
