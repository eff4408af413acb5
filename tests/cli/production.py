#!/usr/bin/env python3
"""write that programs only what differs, set, fill, and produce on the
simulated bench: chips swapped by the bench's list (EEPROM9X46_SIM_CHIPS),
the journal read back line by line, a write-protected chip, a kill in the
middle of a chip and the run resumed, the field written by hand in each form,
and the values refused before any chip.

Usage: production.py SIMULATOR [PART...]
"""
import json
import os
import re
import resource
import signal
import subprocess
import sys
import time
import zlib

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from commun import FIN, NOM, Dossier, empreinte, executer, texte, verifier  # noqa: E402

# Register r holds 0x1200 + r: its two bytes differ, so a byte order shows.
MAITRE = [0x1200 + r for r in range(64)]
PUCE = "the NMC9346 (64 registers)"


def octets(registres):
    return b"".join(bytes([v >> 8, v & 0xFF]) for v in registres)


class Banc(Dossier):
    def __init__(self, dossier, simulateur):
        super().__init__(dossier, simulateur)
        self.puces = os.path.join(dossier, "puces.list")
        self.reglages = {"EEPROM9X46_SIM_CYCLE_US": "2000"}

    def env(self, puce=None):
        return super().env(puce, **self.reglages)

    def lancer(self, *arguments, entree=None, timeout=60):
        if os.path.exists(self.journal):
            os.remove(self.journal)
        r = subprocess.run([self.simulateur] + list(arguments), input=entree,
                           stdin=None if entree is not None else subprocess.DEVNULL,
                           capture_output=True, env=self.env(), cwd=self.dossier,
                           timeout=timeout, start_new_session=True)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def log(self):
        if not os.path.exists(self.journal):
            return []
        with open(self.journal) as f:
            return [l.split(" ", 1)[1].rstrip("\n") for l in f if " " in l]

    def ecritures(self):
        """The WRITEs the chip took, as "WRITE 05 <- 1234"."""
        return [l for l in self.log() if l.startswith("WRITE")]

    def lister(self, *lignes):
        """The chips the bench puts in the socket, one a power-up."""
        with open(self.puces, "w") as f:
            f.write("".join(l + "\n" for l in lignes))
        self.reglages["EEPROM9X46_SIM_CHIPS"] = self.puces

    def lignes_journal(self, nom="run.jsonl"):
        with open(self.fichier(nom)) as f:
            return [json.loads(l) for l in f]


def lignes(*textes):
    return "".join(f"{NOM}: {t}\n" for t in textes)


def avec_serie(registres, registre, valeur):
    r = list(registres)
    r[registre] = valeur
    return r


def differences(b):
    """write against a chip that holds the image already: nothing sent that
    programs; two registers changed: two WRITEs; --all: every one. The
    digest of a read in either byte order is that of the file it wrote."""
    b.poser(octets(MAITRE))
    b.fichier("maitre.bin", octets(MAITRE))
    statut, sortie, erreurs = b.lancer("write", "maitre.bin")
    verifier(statut == 0, f"write of what the chip holds: status {statut}, {erreurs}")
    verifier(b.ecritures() == [] and "EWEN" not in b.log(), f"write of what the chip holds: {b.log()[:5]}")
    verifier(erreurs.endswith(lignes(
        "wrote 0 of 64 registers (64 already held their value) from maitre.bin (bin, high byte first) into "
        f"{PUCE} and verified it" + FIN, empreinte(octets(MAITRE)))), f"write of what it holds: {erreurs!r}")

    autre = list(MAITRE)
    autre[5], autre[63] = 0xABCD, 0x0042
    b.fichier("autre.bin", octets(autre))
    statut, sortie, erreurs = b.lancer("write", "autre.bin")
    verifier(statut == 0, f"write of two changes: status {statut}, {erreurs}")
    verifier(b.ecritures() == ["WRITE 05 <- ABCD", "WRITE 3F <- 0042"], f"write of two changes: {b.ecritures()}")
    verifier(lignes(f"wrote 2 of 64 registers (62 already held their value) from autre.bin (bin, high byte first) "
                    f"into {PUCE} and verified it" + FIN) in erreurs, f"write of two changes: {erreurs!r}")
    verifier(b.contenu() == octets(autre), "write of two changes: the chip does not hold the file")

    statut, sortie, erreurs = b.lancer("write", "--all", "autre.bin")
    verifier(statut == 0 and len(b.ecritures()) == 64, f"write --all: {statut}, {len(b.ecritures())} WRITEs")
    verifier(lignes(f"wrote 64 of 64 registers from autre.bin (bin, high byte first) into {PUCE} and verified it"
                    + FIN) in erreurs, f"write --all: {erreurs!r}")

    for nom, options in (("grand.bin", []), ("petit.bin", ["--byte-order", "little"])):
        statut, sortie, erreurs = b.lancer("read", *options, nom)
        with open(b.fichier(nom), "rb") as f:
            lu = f.read()
        ordre = "low byte first" if options else "high byte first"
        verifier(statut == 0 and erreurs.endswith(lignes(empreinte(lu, ordre))), f"read {nom}: {erreurs!r}")
    with open(b.fichier("grand.bin"), "rb") as f, open(b.fichier("petit.bin"), "rb") as g:
        verifier(f.read() != g.read(), "the two byte orders gave the same file")
    statut, sortie, erreurs = b.lancer("-q", "read", "q.bin")
    verifier((statut, erreurs) == (0, ""), f"read -q: {statut} {erreurs!r}")


def registres(b):
    """set: one WRITE, none when the register holds the value already; fill
    register by register or with one WRAL where the part has it; their
    refusals before the chip."""
    b.poser(octets(MAITRE))
    statut, sortie, erreurs = b.lancer("set", "5", "$ABCD")
    verifier(statut == 0 and b.ecritures() == ["WRITE 05 <- ABCD"], f"set: {statut} {b.ecritures()} {erreurs}")
    verifier(erreurs.endswith(lignes(f"register 05 of {PUCE} set to $ABCD and verified" + FIN)), f"set: {erreurs!r}")
    verifier(b.contenu() == octets(avec_serie(MAITRE, 5, 0xABCD)), "set: the chip")
    statut, sortie, erreurs = b.lancer("set", "0x05", "43981")
    verifier(statut == 0 and b.ecritures() == [] and "EWEN" not in b.log(), f"set again: {b.log()[:4]}")
    verifier(erreurs.endswith(lignes(f"register 05 of {PUCE} already held $ABCD: nothing written" + FIN)),
             f"set again: {erreurs!r}")
    for arguments, dit in [
            (["set", "64", "1"], f"set: '64' is not a register of {PUCE}: 0 to 63"),
            (["set", "x5", "1"], f"set: 'x5' is not a register of {PUCE}: 0 to 63"),
            (["set", "5", "0x10000"], "set: '0x10000' is not a value of a register of 16 bits: $0000 to $FFFF "
                                      "($ or 0x before hexadecimal digits, or decimal)"),
            (["set", "5", "$12G4"], "set: '$12G4' is not a value of a register of 16 bits: $0000 to $FFFF "
                                    "($ or 0x before hexadecimal digits, or decimal)"),
            (["fill", "--wral", "0"], "fill --wral: the NMC9346 is programmed here without WRAL, one register at "
                                      "a time: leave --wral out")]:
        statut, sortie, erreurs = b.lancer(*arguments)
        verifier((statut, erreurs) == (2, lignes(dit)), f"{arguments}: {statut} {erreurs!r}")
        verifier(b.log() == [], f"{arguments}: the chip was reached")

    statut, sortie, erreurs = b.lancer("fill", "$1205")
    verifier(statut == 0 and len(b.ecritures()) == 64, f"fill: {statut} {len(b.ecritures())} WRITEs")
    verifier(lignes(f"filled {PUCE} with $1205: wrote 64 of 64 registers (0 already held their value), and "
                    "verified it" + FIN) in erreurs, f"fill: {erreurs!r}")
    verifier(b.contenu() == octets([0x1205] * 64), "fill: the chip")

    # A 93C46 takes WRAL: one instruction for the whole chip.
    b.reglages["EEPROM9X46_SIM_CHIP"] = "93c46"
    os.remove(b.image)
    statut, sortie, erreurs = b.lancer("-c", "93c46", "fill", "--wral", "0x5AA5")
    programmes = [l for l in b.log() if l.startswith(("WRITE", "WRAL", "EWEN", "EWDS"))]
    verifier(statut == 0 and programmes == ["EWEN", "WRAL <- 5AA5", "EWDS"], f"fill --wral: {statut} {programmes}")
    verifier(b.contenu() == octets([0x5AA5] * 64), "fill --wral: the chip")


def journal_attendu(ligne, chip, valeur, resultat, ecrits, contenu):
    """One line of the journal against what it should say."""
    faux = []
    attendu = {"journal": "eeprom9x46 production", "chip": chip, "adapter": "parport", "port": None, "type": "NMC9346",
               "org": 16, "image": "maitre.bin", "field": "serial", "value": valeur, "result": resultat,
               "written": ecrits}
    for cle, v in attendu.items():
        if ligne.get(cle) != v:
            faux.append(f"{cle} {ligne.get(cle)!r}, expected {v!r}")
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", str(ligne.get("time"))):
        faux.append(f"time {ligne.get('time')!r}")
    if contenu is not None and ligne.get("crc32") != f"{zlib.crc32(contenu):08x}":
        faux.append(f"crc32 {ligne.get('crc32')!r}")
    return faux


def cinq(b):
    """Five chips through --auto, the bench changing them while the supply is
    off: each gets its serial number (bytes 16 and 17, high byte first), the
    journal one line each."""
    b.fichier("maitre.bin", octets(MAITRE))
    puces = [f"c{i}.bin" for i in range(1, 6)]
    # The third already holds its image: nothing written to it.
    b.fichier("c3.bin", octets(avec_serie(MAITRE, 8, 1003)))
    liste = []
    for p in puces:
        liste += [b.fichier(p), "none"]
    b.lister(*liste[:-1])
    statut, sortie, erreurs = b.lancer("produce", "maitre.bin", "--auto", "--serial", "16:2", "--start", "1001",
                                       "--journal", "run.jsonl", "--count", "5")
    verifier(statut == 0, f"five chips: status {statut}, {erreurs}")
    for i in range(1, 6):
        verifier(lignes(f"chip {i}: serial {1000 + i} written and verified") in erreurs, f"chip {i}: {erreurs!r}")
    verifier(erreurs.endswith(lignes("5 chips written and verified, 0 failed; next serial: 1006")),
             f"five chips: the summary {erreurs[-200:]!r}")
    journal = b.lignes_journal()
    verifier(len(journal) == 5, f"five chips: {len(journal)} lines in the journal")
    for i, ligne in enumerate(journal, 1):
        contenu = octets(avec_serie(MAITRE, 8, 1000 + i))
        with open(b.fichier(f"c{i}.bin"), "rb") as f:
            verifier(f.read() == contenu, f"chip {i}: its content")
        faux = journal_attendu(ligne, i, str(1000 + i), "written and verified", 0 if i == 3 else 64, contenu)
        verifier(not faux and ligne["differ"] == [] and ligne["reason"] is None, f"journal line {i}: {faux} {ligne}")
    # The third chip: a read and nothing that programs.
    verifier("WRITE 08 <- 03EB" not in b.ecritures(), "chip 3 was written")
    verifier(len(b.ecritures()) == 4 * 64, f"{len(b.ecritures())} WRITEs for four blank chips")


def verrouillee(b):
    """A write-protected chip fails its check; without --skip-failed the next
    chip gets its number, with it the next number."""
    b.fichier("maitre.bin", octets(MAITRE))
    for sauter, deuxieme in ((False, 1002), (True, 1003)):
        for p in ("c1.bin", "c2.bin", "c3.bin"):
            if os.path.exists(b.fichier(p)):
                os.remove(b.fichier(p))
        if os.path.exists(b.fichier("run.jsonl")):
            os.remove(b.fichier("run.jsonl"))
        b.lister(b.fichier("c1.bin"), "none", "locked " + b.fichier("c2.bin"), "none", b.fichier("c3.bin"))
        options = ["--skip-failed"] if sauter else []
        statut, sortie, erreurs = b.lancer("produce", "maitre.bin", "--auto", "--serial", "16:2", "--start", "1001",
                                           "--journal", "run.jsonl", "--count", "2", *options)
        quoi = "--skip-failed" if sauter else "a locked chip"
        verifier(statut == 1, f"{quoi}: status {statut}")
        verifier(lignes(f"chip 2: serial 1002 failed: {PUCE} is locked: it refused the first write (it never "
                        "showed busy and kept its content)") in erreurs, f"{quoi}: {erreurs!r}")
        verifier(lignes(f"chip 3: serial {deuxieme} written and verified") in erreurs, f"{quoi}: {erreurs!r}")
        verifier(erreurs.endswith(lignes(f"2 chips written and verified, 1 failed; next serial: {deuxieme + 1}")),
                 f"{quoi}: summary {erreurs[-120:]!r}")
        journal = b.lignes_journal()
        verifier([(l["chip"], l["value"], l["result"]) for l in journal] ==
                 [(1, "1001", "written and verified"), (2, "1002", "failed"),
                  (3, str(deuxieme), "written and verified")], f"{quoi}: journal {journal}")
        # Stopped at its first register: nothing read back to record.
        verifier(journal[1]["written"] == 0 and journal[1]["crc32"] is None and "is locked" in journal[1]["reason"],
                 f"{quoi}: the locked chip's line {journal[1]}")
        with open(b.fichier("c2.bin"), "rb") as f:
            verifier(f.read() == b"\xff" * 128, f"{quoi}: the locked chip changed")


def reprise(b):
    """SIGKILL in the middle of the third chip; the journal's last line then
    damaged on purpose; --resume sets it aside and goes on after the last
    serial written and verified."""
    b.reglages["EEPROM9X46_SIM_CYCLE_US"] = "10000"
    b.fichier("maitre.txt", texte(MAITRE))
    b.lister(b.fichier("c1.bin"), "none", b.fichier("c2.bin"), "none", b.fichier("c3.bin"))
    p = subprocess.Popen([b.simulateur, "produce", "maitre.txt", "--auto", "--serial", "0:3:bcd", "--start",
                          "99", "--step", "2", "--journal", "run.jsonl"],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=b.env(),
                         cwd=b.dossier, start_new_session=True)
    limite = time.monotonic() + 60
    while time.monotonic() < limite and len(b.ecritures()) < 2 * 64 + 20:
        time.sleep(0.005)
    p.kill()
    p.communicate(timeout=20)
    verifier(p.returncode == -signal.SIGKILL, f"kill: status {p.returncode}")
    journal = b.lignes_journal()
    verifier([(l["chip"], l["value"]) for l in journal] == [(1, "99"), (2, "101")], f"after the kill: {journal}")
    with open(b.fichier("run.jsonl"), "a") as f:
        f.write('{"journal":"eeprom9x46 production","chip":3,"time":"2026-')
    with open(b.fichier("run.jsonl")) as f:
        avant = f.read()
    # The same third chip back in the socket, half written.
    b.lister(b.fichier("c3.bin"))
    statut, sortie, erreurs = b.lancer("produce", "maitre.txt", "--auto", "--serial", "0:3:bcd", "--step", "2",
                                       "--journal", "run.jsonl", "--resume", "--count", "1")
    verifier(statut == 0, f"resume: status {statut}, {erreurs}")
    verifier(lignes("journal run.jsonl: its last line was damaged (cut short, as by a crash while it was written): "
                    "set aside in run.jsonl.damaged, not taken",
                    "journal run.jsonl: resuming after serial 101, at 103") in erreurs, f"resume: {erreurs!r}")
    verifier(lignes("chip 3: serial 103 written and verified") in erreurs, f"resume: {erreurs!r}")
    with open(b.fichier("run.jsonl.damaged")) as f:
        verifier(f.read() == '{"journal":"eeprom9x46 production","chip":3,"time":"2026-\n', "the line set aside")
    with open(b.fichier("run.jsonl")) as f:
        apres = f.read()
    verifier(apres.startswith(avant[:avant.index('{"journal":"eeprom9x46 production","chip":3')]) and
             len(apres.splitlines()) == 3, f"resume: the journal {apres!r}")
    # BCD 000103 at bytes 0 to 2: register 0 $0001, register 1 $03 and the image's low byte.
    with open(b.fichier("c3.bin"), "rb") as f:
        verifier(f.read() == octets([0x0001, 0x0300 | 0x01] + MAITRE[2:]), "resume: the third chip's content")
    # Not ours: refused, nothing changed.
    b.fichier("autre.jsonl", b'{"a":1}\n')
    statut, sortie, erreurs = b.lancer("produce", "maitre.txt", "--journal", "autre.jsonl", "--resume")
    verifier(statut == 2 and erreurs == lignes("cannot use journal autre.jsonl: line 1 is not a line of this "
                                               "program's production journal"), f"not ours: {statut} {erreurs!r}")
    # Numbers already in the journal, without --resume: refused.
    statut, sortie, erreurs = b.lancer("produce", "maitre.txt", "--serial", "0:3:bcd", "--start", "1",
                                       "--journal", "run.jsonl")
    verifier(statut == 2 and "already records chips up to serial 103 written and verified" in erreurs,
             f"without --resume: {statut} {erreurs!r}")


def formes(b):
    """The field by hand on the bench: bin-little into a dump read low byte
    first, a MAC address; one chip each through Enter."""
    b.fichier("maitre.bin", octets([((v & 0xFF) << 8) | (v >> 8) for v in MAITRE]))  # MAITRE, low byte first
    for options, champ, attendu in [
            (["--byte-order", "little", "--serial", "3:2:bin-little", "--start", "0xA1B2"], "serial 41394",
             # Bytes 3 and 4 of a low-byte-first dump: register 1's high byte, register 2's low byte.
             avec_serie(avec_serie(MAITRE, 1, 0xB201), 2, 0x12A1)),
            (["--mac", "1", "--start", "02:00:5e:10:00:ff"], "MAC 02:00:5e:10:00:ff",
             # The dump high byte first: bytes 1 to 6, after register 0's high byte.
             [0x1202, 0x005E, 0x1000, 0xFF03] + MAITRE[4:])]:
        b.lister(b.fichier("c.bin"))
        if os.path.exists(b.fichier("c.bin")):
            os.remove(b.fichier("c.bin"))
        if "--mac" in options:
            b.fichier("maitre.bin", octets(MAITRE))
        statut, sortie, erreurs = b.lancer("produce", "maitre.bin", *options, entree=b"\nq\n")
        verifier(statut == 0, f"{options}: status {statut} {erreurs}")
        with open(b.fichier("c.bin"), "rb") as f:
            lu = f.read()
        verifier(lu == octets(attendu), f"{options}: the chip holds {lu!r}")
        verifier(erreurs.startswith(lignes(f"chip 1 ({champ}): put it in the socket, then press Enter (q or Ctrl-D "
                                           "ends the run)")) and lignes(f"chip 1: {champ} written and verified") in erreurs,
                 f"{options}: {erreurs!r}")


def refus(b):
    """Values refused before the first chip: status 2, one line, the chip
    not reached."""
    b.fichier("maitre.bin", octets(MAITRE))
    for options, dit in [
            (["--serial", "127:2", "--start", "1"],
             "--serial '127:2': bytes 127 to 128 overlap the end of the chip (128 bytes, 0 to 127)"),
            (["--mac", "123", "--start", "00:11:22:33:44:55"],
             "--mac '123': bytes 123 to 128 overlap the end of the chip (128 bytes, 0 to 127)"),
            (["--serial", "0:1", "--start", "256"], "--start '256' does not fit --serial '0:1' (at most 255)"),
            (["--serial", "0:2:bcd", "--start", "10000"], "--start '10000' does not fit --serial '0:2:bcd' (at most 9999)"),
            (["--serial", "0:2:bcd", "--start", "9990", "--step", "5", "--count", "3"],
             "the numbers run out of --serial '0:2:bcd' before 3 chips: from 9990 by 5, at most 9999"),
            (["--mac", "0", "--start", "ff:ff:ff:ff:ff:fe", "--count", "3"],
             "the numbers run out of --mac '0' before 3 chips: from ff:ff:ff:ff:ff:fe by 1, at most ff:ff:ff:ff:ff:ff"),
            (["--serial", "0:0", "--start", "1"], "--serial '0:0': a field of 1 to 8 bytes"),
            (["--serial", "0:9", "--start", "1"], "--serial '0:9': a field of 1 to 8 bytes"),
            (["--serial", "0:2:octal", "--start", "1"], "--serial '0:2:octal': unknown format 'octal' (bin-big, "
                                                        "bin-little or bcd)"),
            (["--serial", "x:2", "--start", "1"], "--serial 'x:2': OFFSET:BYTES[:FORMAT] expected, such as 16:4 or "
                                                  "16:4:bcd"),
            (["--serial", "0:2", "--start", "-1"], "--start '-1': a whole number expected (decimal, or 0x and "
                                                   "hexadecimal)"),
            (["--serial", "0:2", "--start", "1", "--step", "0"], "--step '0': a whole number from 1 expected"),
            (["--mac", "0", "--start", "00:11:22:33:44"], "--start '00:11:22:33:44': a MAC address such as "
                                                          "00:11:22:33:44:55 expected"),
            (["--serial", "0:2", "--mac", "4", "--start", "1"], "--serial and --mac go one at a time"),
            (["--start", "1"], "--start and --step go with --serial or --mac")]:
        statut, sortie, erreurs = b.lancer("produce", "maitre.bin", *options)
        verifier((statut, erreurs) == (2, lignes("produce: " + dit)), f"{options}: {statut} {erreurs!r}")
        verifier(b.log() == [], f"{options}: the chip was reached")
    for options, dit in [(["--serial", "0:2"], "--serial needs --start: the first chip's number"),
                         (["--resume"], "--resume goes with --journal FILE: the journal it goes on from"),
                         (["--count", "0"], "--count '0': a whole number of chips from 1 expected")]:
        statut, sortie, erreurs = b.lancer("produce", "maitre.bin", *options)
        verifier((statut, erreurs) == (2, lignes(dit)), f"{options}: {statut} {erreurs!r}")


def interrompue(b):
    """SIGINT in the middle of a chip: that chip is finished, checked and
    recorded first; SIGINT while the run waits for a chip: at once. The
    summary, 130, both times."""
    b.fichier("maitre.bin", octets(MAITRE))
    b.lister(b.fichier("c0.bin"))
    p = subprocess.Popen([b.simulateur, "produce", "maitre.bin", "--auto", "--serial", "0:2", "--start", "7",
                          "--journal", "run.jsonl"],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=b.env(),
                         cwd=b.dossier, start_new_session=True)
    limite = time.monotonic() + 30
    while time.monotonic() < limite and len(b.ecritures()) < 10:
        time.sleep(0.002)
    p.send_signal(signal.SIGINT)
    sortie, erreurs = p.communicate(timeout=20)
    erreurs = erreurs.decode()
    verifier(p.returncode == 130, f"SIGINT in a chip: status {p.returncode}")
    verifier(lignes("chip 1: serial 7 written and verified") in erreurs and erreurs.endswith(lignes(
        "interrupted by SIGINT: 1 chip written and verified, 0 failed; next serial: 8")),
        f"SIGINT in a chip: {erreurs[-300:]!r}")
    with open(b.fichier("c0.bin"), "rb") as f:
        verifier(f.read() == octets(avec_serie(MAITRE, 0, 7)), "SIGINT in a chip: the chip was not finished")
    verifier([(l["chip"], l["result"]) for l in b.lignes_journal()] == [(1, "written and verified")],
             "SIGINT in a chip: the journal")

    b.fichier("maitre.bin", octets(MAITRE))
    b.lister(b.fichier("c1.bin"), "none")
    p = subprocess.Popen([b.simulateur, "produce", "maitre.bin", "--auto", "--serial", "0:2", "--start", "7"],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=b.env(),
                         cwd=b.dossier, start_new_session=True)
    limite = time.monotonic() + 30
    while time.monotonic() < limite and sum(1 for l in b.log() if l == "socket: empty") < 1:
        time.sleep(0.01)
    time.sleep(0.3)
    p.send_signal(signal.SIGINT)
    sortie, erreurs = p.communicate(timeout=20)
    erreurs = erreurs.decode()
    verifier(p.returncode == 130, f"SIGINT: status {p.returncode}")
    verifier(erreurs.endswith(lignes("interrupted by SIGINT: 1 chip written and verified, 0 failed; next serial: 8")),
             f"SIGINT: {erreurs[-200:]!r}")


SERIE = ["--serial", "16:4:bcd"]


def serie_de(b, nom):
    """The BCD serial number at bytes 16 to 19 of a chip's file."""
    with open(b.fichier(nom), "rb") as f:
        return int(f.read()[16:20].hex())


def lot(b, *options, entree=None, image="maitre.bin"):
    """produce with --auto and the serial number at bytes 16 to 19, in BCD,
    journal lot.jsonl."""
    return b.lancer("produce", image, "--auto", *SERIE, "--journal", "lot.jsonl", *options, entree=entree)


def deux_puces(b, image="maitre.bin"):
    """Chips 1 and 2, serials 20260001 and 20260002, written and verified."""
    b.lister(b.fichier("c1.bin"), "none", b.fichier("c2.bin"))
    statut, sortie, erreurs = lot(b, "--start", "20260001", "--count", "2", image=image)
    verifier(statut == 0 and erreurs.endswith(lignes("2 chips written and verified, 0 failed; next serial: 20260003")),
             f"two chips: {statut} {erreurs!r}")
    with open(b.fichier("lot.jsonl"), "rb") as f:
        return f.read()


def coupee(b):
    """The journal's last line cut short (only its newline lost, or cut in
    its middle after the value): that chip was written, so its number counts
    as used. Without --resume the run is refused and the journal kept as it
    was; with it, the line is set aside and the next chip gets the next
    number."""
    b.fichier("maitre.bin", octets(MAITRE))
    for quoi, couper in [("its newline alone", lambda t: t[:-1]),
                         ("in its result", lambda t: t[:t.rindex(b',"result":') + 14])]:
        for nom in ("c1.bin", "c2.bin", "c3.bin", "lot.jsonl", "lot.jsonl.damaged"):
            if os.path.exists(b.fichier(nom)):
                os.remove(b.fichier(nom))
        journal = couper(deux_puces(b))
        b.fichier("lot.jsonl", journal)
        b.lister(b.fichier("c3.bin"))
        statut, sortie, erreurs = lot(b, "--start", "20260005")
        verifier((statut, erreurs) == (2, lignes(
            "journal lot.jsonl: serial 20260002 may already be on a chip (its journal line was cut short): "
            "--resume goes on after it, or give another journal")), f"{quoi}, without --resume: {statut} {erreurs!r}")
        with open(b.fichier("lot.jsonl"), "rb") as f:
            verifier(f.read() == journal and not os.path.exists(b.fichier("lot.jsonl.damaged")),
                     f"{quoi}: the journal changed by a run refused")
        # A run that sets the line aside and ends before any chip: the number stays used.
        statut, sortie, erreurs = b.lancer("produce", "maitre.bin", *SERIE, "--journal", "lot.jsonl", "--resume",
                                           entree=b"q\n")
        verifier(statut == 0 and erreurs == lignes(
            "journal lot.jsonl: its last line was damaged (cut short, as by a crash while it was written): set "
            "aside in lot.jsonl.damaged, not taken",
            "journal lot.jsonl: serial 20260002 may already be on a chip (its journal line was cut short)",
            "journal lot.jsonl: resuming after serial 20260002, at 20260003",
            "chip 2 (serial 20260003): put it in the socket, then press Enter (q or Ctrl-D ends the run)",
            "0 chips written and verified, 0 failed; next serial: 20260003"), f"{quoi}: {statut} {erreurs!r}")
        statut, sortie, erreurs = lot(b, "--resume", "--count", "1")
        verifier(statut == 0 and erreurs.startswith(lignes(
            "journal lot.jsonl: serial 20260002 may already be on a chip (its journal line was cut short)",
            "journal lot.jsonl: resuming after serial 20260002, at 20260003")), f"{quoi}: {statut} {erreurs!r}")
        verifier(lignes("chip 2: serial 20260003 written and verified") in erreurs, f"{quoi}: {erreurs!r}")
        verifier([serie_de(b, p) for p in ("c1.bin", "c2.bin", "c3.bin")] == [20260001, 20260002, 20260003],
                 f"{quoi}: the chips' serials")
        verifier([l["value"] for l in b.lignes_journal("lot.jsonl")] == ["20260001", "20260003"],
                 f"{quoi}: the journal {b.lignes_journal('lot.jsonl')}")
        with open(b.fichier("lot.jsonl.damaged"), "rb") as f:
            verifier(f.read() == journal[journal.index(b"\n") + 1:].rstrip(b"\n") + b"\n", f"{quoi}: the line set aside")


def plein(b):
    """A journal that cannot grow (a file-size limit, as a full disk): the
    run stops before the chip whose line would not fit, the journal keeps
    its whole lines alone, and --resume then gives that chip's number to the
    first chip that gets it."""
    b.fichier("maitre.bin", octets(MAITRE))
    avant = deux_puces(b)
    b.lister(b.fichier("c3.bin"), "none", b.fichier("c4.bin"))
    env = b.env()
    del env["EEPROM9X46_SIM_LOG"]  # the bench's own log would meet the limit first

    def limiter():
        # Room for a third line's first 100 bytes.
        resource.setrlimit(resource.RLIMIT_FSIZE, (len(avant) + 100, resource.RLIM_INFINITY))
    r = subprocess.run([b.simulateur, "produce", "maitre.bin", "--auto", *SERIE, "--journal", "lot.jsonl",
                        "--resume"], stdin=subprocess.DEVNULL, capture_output=True, env=env, cwd=b.dossier,
                       timeout=60, start_new_session=True, preexec_fn=limiter)
    erreurs = r.stderr.decode()
    verifier(r.returncode == 2 and erreurs == lignes(
        "journal lot.jsonl: resuming after serial 20260002, at 20260003",
        "the journal lot.jsonl has no room for chip 3's line: File too large; the run stops before that chip "
        "(serial 20260003 not given)",
        "0 chips written and verified, 0 failed; next serial: 20260003"), f"full: {r.returncode} {erreurs!r}")
    with open(b.fichier("lot.jsonl"), "rb") as f:
        verifier(f.read() == avant, "full: the journal changed")
    verifier(not os.path.exists(b.fichier("c3.bin")), "full: the third chip was powered")
    statut, sortie, erreurs = lot(b, "--resume", "--count", "2")
    verifier(statut == 0 and "journal lot.jsonl: resuming after serial 20260002, at 20260003" in erreurs,
             f"room again: {statut} {erreurs!r}")
    verifier([serie_de(b, p) for p in ("c1.bin", "c2.bin", "c3.bin", "c4.bin")] ==
             [20260001, 20260002, 20260003, 20260004], "room again: the chips' serials")
    verifier([(l["chip"], l["value"]) for l in b.lignes_journal("lot.jsonl")] ==
             [(1, "20260001"), (2, "20260002"), (3, "20260003"), (4, "20260004")], "room again: the journal")


def sauter(b):
    """--skip-failed: a failed chip uses up its number, and --resume with it
    goes on after the highest number the journal records, failed or not;
    without --resume such a journal is refused."""
    b.fichier("maitre.bin", octets(MAITRE))
    # Without it, the number of a chip that failed is the next chip's, after a --resume too.
    b.lister(b.fichier("a1.bin"), "locked " + b.fichier("a2.bin"))
    statut, sortie, erreurs = b.lancer("produce", "maitre.bin", *SERIE, "--start", "100", "--journal", "a.jsonl",
                                       entree=b"\n\n")
    verifier(statut == 1 and erreurs.endswith(lignes("1 chip written and verified, 1 failed; next serial: 101")),
             f"a failed chip: {statut} {erreurs!r}")
    b.lister(b.fichier("a3.bin"))
    statut, sortie, erreurs = b.lancer("produce", "maitre.bin", *SERIE, "--journal", "a.jsonl", "--resume",
                                       "--count", "1", entree=b"\n")
    verifier(statut == 0 and erreurs.startswith(lignes("journal a.jsonl: resuming after serial 100, at 101")) and
             serie_de(b, "a3.bin") == 101, f"--resume after a failed chip: {statut} {erreurs!r}")

    b.lister("locked " + b.fichier("c1.bin"))
    statut, sortie, erreurs = b.lancer("produce", "maitre.bin", *SERIE, "--start", "100", "--journal", "lot.jsonl",
                                       "--skip-failed", entree=b"\n")
    verifier(statut == 1 and lignes(f"chip 1: serial 100 failed: {PUCE} is locked: it refused the first write (it "
                                    "never showed busy and kept its content)") in erreurs and
             erreurs.endswith(lignes("0 chips written and verified, 1 failed; next serial: 101")),
             f"the locked chip: {statut} {erreurs!r}")
    statut, sortie, erreurs = b.lancer("produce", "maitre.bin", *SERIE, "--start", "100", "--journal", "lot.jsonl",
                                       "--skip-failed")
    verifier((statut, erreurs) == (2, lignes(
        "journal lot.jsonl already records serial 100, used up by a chip that failed: --resume goes on after it, "
        "or give another journal")), f"without --resume: {statut} {erreurs!r}")
    b.lister(b.fichier("c2.bin"))
    statut, sortie, erreurs = b.lancer("produce", "maitre.bin", *SERIE, "--journal", "lot.jsonl", "--resume",
                                       "--skip-failed", "--count", "1", entree=b"\n")
    verifier(statut == 0 and erreurs.startswith(lignes("journal lot.jsonl: resuming after serial 100, at 101")) and
             lignes("chip 2: serial 101 written and verified") in erreurs, f"--resume: {statut} {erreurs!r}")
    verifier(serie_de(b, "c2.bin") == 101, "--resume: the second chip's serial")
    verifier([(l["value"], l["result"]) for l in b.lignes_journal("lot.jsonl")] ==
             [("100", "failed"), ("101", "written and verified")], "--resume: the journal")


def differente(b):
    """An NMC9306 in the socket under an NMC9346 image: it takes the 64
    writes on its 16 registers, so all but the last 16 differ after writing.
    The journal records the registers that differ and the CRC-32 of what was
    read back, not of the image."""
    b.fichier("maitre.bin", octets(MAITRE))
    b.reglages["EEPROM9X46_SIM_CHIP"] = "9306"
    b.lister(b.fichier("c1.bin"))
    statut, sortie, erreurs = b.lancer("produce", "maitre.bin", "--serial", "16:2", "--start", "1001",
                                       "--journal", "run.jsonl", entree=b"\n")
    verifier(statut == 1 and lignes(f"chip 1: serial 1001 failed: {PUCE} differs from the image in 48 registers "
                                    "after writing (a locked or faulty chip, or another type)") in erreurs,
             f"a 9306: {statut} {erreurs!r}")
    # Each of its 16 registers holds the last of the four image registers that land on it: 48 to 63.
    lu = octets(MAITRE[48:] * 4)
    with open(b.fichier("c1.bin"), "rb") as f:
        verifier(f.read() == octets(MAITRE[48:]), "a 9306: its content")
    ligne, = b.lignes_journal()
    faux = journal_attendu(ligne, 1, "1001", "failed", ligne.get("written"), lu)
    verifier(not faux and ligne["differ"] == list(range(48)) and "differs from the image in 48" in ligne["reason"],
             f"a 9306: {faux} {ligne}")


def noms(b):
    """Names and values the journal must take through JSON: a backslash and
    bytes that are not UTF-8 in the image's name are escaped, the file stays
    UTF-8 for any reader, and --resume takes it back."""
    for image, dans_json in [("a\\b.bin", b'"image":"a\\\\b.bin"'),
                             (os.fsdecode(b"ma\xffi\xc3tre\xc3\xa9.bin"), b'"image":"ma\\u00ffi\\u00c3tre\xc3\xa9.bin"')]:
        for nom in ("c1.bin", "c2.bin", "c3.bin", "lot.jsonl"):
            if os.path.exists(b.fichier(nom)):
                os.remove(b.fichier(nom))
        b.fichier(image, octets(MAITRE))
        journal = deux_puces(b, image)
        verifier(journal.count(dans_json) == 2, f"{image!r}: {journal!r}")
        verifier([json.loads(l)["chip"] for l in journal.decode("utf-8").splitlines()] == [1, 2],
                 f"{image!r}: not JSON Lines")
        b.lister(b.fichier("c3.bin"))
        statut, sortie, erreurs = lot(b, "--resume", "--count", "1", image=image)
        verifier(statut == 0 and "resuming after serial 20260002, at 20260003" in erreurs,
                 f"{image!r}: --resume {statut} {erreurs!r}")


def etrangers(b):
    """Journals whose fields and values are not what this program writes:
    refused with the value quoted (a NUL or a byte after the number is no
    number; escapes never reach the terminal raw)."""
    b.fichier("maitre.bin", octets(MAITRE))
    debut = '{"journal":"eeprom9x46 production","chip":1,"time":"2026-12-25T06:19:33Z","adapter":"parport",' \
            '"port":null,"type":"NMC9346","org":16,"image":"maitre.bin",'
    fin = ',"result":"written and verified","reason":null,"written":64,"differ":[],"crc32":"7da8e117"}\n'
    for champs, options, dit in [
            ('"field":"serial","value":"5\\u0000junk"', ["--resume"],
             "journal lot.jsonl: its serial '5\\000junk' in line 1 does not fit the field"),
            ('"field":"serial","value":"5junk"', ["--resume"],
             "journal lot.jsonl: its serial '5junk' in line 1 does not fit the field"),
            ('"field":"serial","value":"\\u001b[2J5"', ["--resume"],
             "journal lot.jsonl: its serial '\\033[2J5' in line 1 does not fit the field"),
            ('"field":"\\u001b]0;t\\u0007","value":"5"', ["--resume"],
             "journal lot.jsonl records \\033]0;t\\007 values; this run writes serial values: another journal, or "
             "the same field"),
            ('"field":"serial","value":"\\u009b5"', ["--start", "1"],
             "journal lot.jsonl: its serial '\\2335' in line 1 does not fit the field")]:
        contenu = (debut + champs + fin).encode()
        b.fichier("lot.jsonl", contenu)
        statut, sortie, erreurs = b.lancer("produce", "maitre.bin", *SERIE, "--journal", "lot.jsonl", *options)
        verifier((statut, erreurs) == (2, lignes(dit)), f"{champs}: {statut} {erreurs!r}")
        with open(b.fichier("lot.jsonl"), "rb") as f:
            verifier(f.read() == contenu, f"{champs}: the journal changed")
    # A damaged line that cannot be set aside, a side file that cannot be
    # read: the journal's name quoted, the journal kept.
    nom = "x\x1b]0;t\x07.jsonl"
    coupe = (debut + '"field":"serial","value":"5"' + fin)[:-9].encode()
    for faire, dit in [
            (lambda c: os.symlink("nowhere/side", c), "its last line is damaged and cannot be set aside in "
                                                      "x\\033]0;t\\007.jsonl.damaged: "),
            (os.mkdir, "its damaged lines in x\\033]0;t\\007.jsonl.damaged cannot be read: ")]:
        b.fichier(nom, coupe)
        cote = b.fichier(nom + ".damaged")
        if os.path.islink(cote):
            os.remove(cote)
        faire(cote)
        statut, sortie, erreurs = b.lancer("produce", "maitre.bin", *SERIE, "--journal", nom, "--resume")
        verifier(statut == 2 and erreurs.startswith(f"{NOM}: cannot use journal x\\033]0;t\\007.jsonl: {dit}"),
                 f"set aside: {statut} {erreurs!r}")
        with open(b.fichier(nom), "rb") as f:
            verifier(f.read() == coupe, "set aside: the journal changed")


def main():
    parties = [differences, registres, cinq, verrouillee, reprise, formes, refus, interrompue, coupee, plein, sauter,
               differente, noms, etrangers]
    return executer({p.__name__: p for p in parties}, Banc, "production")


if __name__ == "__main__":
    sys.exit(main())
