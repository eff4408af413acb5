#!/usr/bin/env python3
"""Whether a chip is there, on every adapter, with the real program (the
bench's own for the simulated port): one table of the board's pull on DO
(up, down; on the GPIO lines the pad's pull-up granted by the kernel or
not, the board's pull then deciding), the socket (an NMC9346 in it, or
nothing) and the command (read, detect, blank, write of a small dump).

An empty socket is never taken for a chip: status 1, nothing on stdout,
the "does not answer" line (naming DO stuck low where DO was low), the old
dump left as it was, nothing programmed. A chip where DO is pulled up reads,
is found, checked and written right. A chip where DO is left to a pull-down
shows it until its dummy 0, as the parts do: its register 0 holds $0000, so
the check's READ is low throughout and gets the walk, which sees DO low
before any part's address is out: refused as DO stuck low, the chip left as
it was.

Usage: presence.py ADAPTER PROGRAM [FAKE-LIBRARY]
  ADAPTER banc, ch341a or ft232h: PROGRAM is started as the bench is (its
  EEPROM9X46_SIM_ settings; for a USB adapter the emulation's server reads
  them); gpio: PROGRAM is the real program, FAKE-LIBRARY the gpiochip
  preloaded into it."""
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "installation"))
from verifications import bilan, verifier  # noqa: E402

PUCE = "the NMC9346 (64 registers)"
# Register r holds r * 0x0101: register 0 is $0000.
CONTENU = [r * 0x0101 for r in range(64)]
DUMP = [(0xA55A + r * 0x0111) & 0xFFFF for r in range(64)]
ANCIEN = b"an older backup\n"
AIDE = "; if a chip is in the socket, check the type (-c) and --org, or run detect"
VIDE = "no chip in the socket, or no supply"
BLOQUEE = "DO stuck low: check the clip, the supply, a pull-up on DO"
BROCHES = "cs=17,sk=27,di=22,do=23,vcc=24"


def octets(registres):
    return b"".join(bytes([v >> 8, v & 0xFF]) for v in registres)


class Banc:
    """The bench, or a USB adapter's emulation started as the bench is: the
    chip's image a bin file, high byte first."""
    nom = "eeprom9x46-sim"

    def __init__(self, dossier, programme):
        self.dossier, self.programme = dossier, programme
        self.image = os.path.join(dossier, "puce.bin")

    def cellules(self):
        return [("up", True), ("down", False)]  # the pull, whether DO is high where no chip drives it

    def poser(self, registres):
        with open(self.image, "wb") as f:
            f.write(octets(registres))

    def contenu(self):
        with open(self.image, "rb") as f:
            d = f.read()
        return [d[2 * r] << 8 | d[2 * r + 1] for r in range(len(d) // 2)]

    def env(self, tirage, presente):
        env = {"EEPROM9X46_SIM_DO_PULL": tirage}
        if presente:
            env.update(EEPROM9X46_SIM_CHIP="9346", EEPROM9X46_SIM_IMAGE=self.image)
        else:
            env["EEPROM9X46_SIM_CHIP"] = "none"
        return env

    def lancer(self, tirage, presente, *arguments):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
        env.update(self.env(tirage, presente))
        r = subprocess.run([self.programme, "-c", "9346"] + list(arguments), env=env, cwd=self.dossier,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60, start_new_session=True)
        return r.returncode, r.stdout.decode(), r.stderr.decode()


class Usb(Banc):
    nom = "eeprom9x46"


class Gpio(Banc):
    """A Raspberry Pi's lines with a supply line (24), so that the open does
    not judge DO itself: the pad's pull-up granted, or refused by the kernel
    (before Linux 5.5), the board's pull then DO's. The chip's image is a
    text file, one register a line."""
    nom = "eeprom9x46"

    def __init__(self, dossier, programme, bibliotheque):
        super().__init__(dossier, programme)
        self.bibliotheque = bibliotheque
        self.image = os.path.join(dossier, "puce.txt")

    def cellules(self):
        return [("up, pull-up granted", True), ("down, pull-up granted", True),
                ("up, no pull-up", True), ("down, no pull-up", False)]

    def poser(self, registres):
        with open(self.image, "w") as f:
            f.write("".join("%04X\n" % v for v in registres))

    def contenu(self):
        with open(self.image) as f:
            return [int(l, 16) for l in f.read().split()]

    def env(self, tirage, presente):
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = {"LD_PRELOAD": self.bibliotheque, "EEPROM9X46_FAUX_GPIO_PUCE": "9346" if presente else "none",
               "EEPROM9X46_FAUX_GPIO_IMAGE": self.image, "EEPROM9X46_FAUX_GPIO_VCC": "24",
               "EEPROM9X46_FAUX_GPIO_TIRAGE": tirage.split(",")[0],
               "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"}
        if "no pull-up" in tirage:
            env["EEPROM9X46_FAUX_GPIO_BIAIS"] = "unknown"
        return env

    def lancer(self, tirage, presente, *arguments):
        return super().lancer(tirage, presente, "-a", "gpio", "--pins", BROCHES, *arguments)


def sans_note(erreurs):
    """stderr without the GPIO's note of a pull-up the kernel refused."""
    return "".join(l for l in erreurs.splitlines(True) if "no pull-up (Invalid argument)" not in l)


def presence(s):
    for tirage, haut in s.cellules():
        for presente in (True, False):
            quoi = f"{tirage}, {'a chip' if presente else 'empty'}"
            lisible = presente and haut
            raison = VIDE if haut else BLOQUEE
            refus = f"{s.nom}: {PUCE} does not answer ({raison})"
            s.poser(CONTENU)
            with open(os.path.join(s.dossier, "lu.bin"), "wb") as f:
                f.write(ANCIEN)
            with open(os.path.join(s.dossier, "petit.bin"), "wb") as f:
                f.write(octets(DUMP))

            statut, sortie, erreurs = s.lancer(tirage, presente, "read", "lu.bin")
            with open(os.path.join(s.dossier, "lu.bin"), "rb") as f:
                lu = f.read()
            if lisible:
                verifier(statut == 0 and lu == octets(CONTENU), f"read, {quoi}: {statut} {erreurs!r}")
            else:
                verifier((statut, sortie) == (1, "") and sans_note(erreurs).endswith(
                    f"{refus}: lu.bin (bin, high byte first) not written{AIDE}\n"),
                    f"read, {quoi}: {statut} {sortie!r} {erreurs!r}")
                verifier(lu == ANCIEN, f"read, {quoi}: the old dump was replaced")

            statut, sortie, erreurs = s.lancer(tirage, presente, "detect")
            if lisible:
                verifier(statut == 0 and sortie.startswith("address bits: 6 (NMC9346, NMC9306 or 93C46 in 16 bits)\n"),
                         f"detect, {quoi}: {statut} {sortie!r} {erreurs!r}")
            else:
                pourquoi = "DO never showed the dummy 0 within 12 address bits" if haut else \
                    "DO was low before any part's address was out"
                verifier((statut, sortie) == (1, "") and sans_note(erreurs).endswith(
                    f"{s.nom}: no chip answers ({raison}): {pourquoi}\n"), f"detect, {quoi}: {statut} {erreurs!r}")

            statut, sortie, erreurs = s.lancer(tirage, presente, "blank")
            if lisible:
                verifier(statut == 1 and sortie.startswith("register 00: $0000, not blank\n") and
                         f"{s.nom}: {PUCE} is not blank: 64 registers not $FFFF\n" in erreurs,
                         f"blank, {quoi}: {statut} {sortie[:40]!r} {erreurs!r}")
            else:
                verifier((statut, sortie) == (1, "") and sans_note(erreurs).endswith(
                    f"{refus}: nothing compared{AIDE}\n"), f"blank, {quoi}: {statut} {sortie!r} {erreurs!r}")

            statut, sortie, erreurs = s.lancer(tirage, presente, "write", "petit.bin")
            if lisible:
                verifier(statut == 0 and "wrote 64 of 64 registers" in erreurs, f"write, {quoi}: {statut} {erreurs!r}")
                verifier(s.contenu() == DUMP, f"write, {quoi}: the chip does not hold petit.bin")
            else:
                verifier((statut, sortie) == (1, "") and sans_note(erreurs).endswith(
                    f"{refus}: nothing written{AIDE}\n"), f"write, {quoi}: {statut} {sortie!r} {erreurs!r}")
                if presente:
                    verifier(s.contenu() == CONTENU, f"write, {quoi}: the chip changed")


def main():
    adaptateur, programme = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as dossier:
        if adaptateur == "gpio":
            s = Gpio(dossier, programme, sys.argv[3])
        elif adaptateur == "banc":
            s = Banc(dossier, programme)
        else:
            s = Usb(dossier, programme)
        presence(s)
    return bilan(f"presence ({adaptateur})")


if __name__ == "__main__":
    sys.exit(main())
