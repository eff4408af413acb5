"""What the command-line tests share: the checks of the installation tests
(the failures kept and said, a run on a pseudo-terminal), the register text
and the Intel HEX of a dump, a bench folder's files, and the run of the
parts each in a folder of its own."""
import hashlib
import os
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "installation"))
from verifications import bilan, lancer_pty, verifier  # noqa: E402,F401

# EEPROM9X46_ESSAI_USB set: the SIMULATOR is the real program on an
# emulated USB adapter (the CH341A, an FTDI bridge), started as the bench is
# (tests/usb/par_usb.py): its own name, its last words on a supply the
# adapter never cuts, and no trace of the lines (the supply is the
# adapter's).
PAR_USB = bool(os.environ.get("EEPROM9X46_ESSAI_USB"))
NOM = "eeprom9x46" if PAR_USB else "eeprom9x46-sim"
FIN = "; the chip is write-protected; the adapter keeps it powered" if PAR_USB else \
    "; the chip is write-protected and unpowered"
HORS = "; the adapter keeps the chip powered" if PAR_USB else "; the chip is unpowered"


def sans_relectures(lignes):
    """The bench's log lines ("TIME WHAT..."), less, through a USB adapter,
    the read-back of a register right after the WRITE that gave it that
    value. There the chip's time is the machine's: a host held up between
    the WRITE's transfer and the ready poll's for longer than the chip's
    cycle finds it ready at its first look, which a chip without status
    shows too, and the program then waits the type's cycle and reads the
    register back, as it must. On the bench's own clock that never happens,
    and every line stays. The server's line on a signal it sent may come
    between the two; a read-back of $0000, low at every sample, has the
    walk after it, the same READ again, which goes with it."""
    if not PAR_USB:
        return list(lignes)
    gardees = []
    avant = []  # the last instruction's words
    relue = None  # the read-back just left out, when it read $0000
    for ligne in lignes:
        mots = ligne.split()
        if relue is not None and mots[1:] == relue:
            relue = None
            continue
        relue = None
        if (len(mots) == 5 and mots[1] == "READ" and mots[3] == "->" and len(avant) == 5 and avant[1] == "WRITE"
                and avant[3] == "<-" and (mots[2], mots[4]) == (avant[2], avant[4])):
            avant = []
            if mots[4] == "0000":
                relue = mots[1:]
            continue
        gardees.append(ligne)
        if len(mots) > 1 and mots[1] != "signal:":
            avant = mots
    return gardees


def empreinte(octets, ordre="high byte first"):
    """The digest line of content as a bin dump of that order holds it, by
    zlib and hashlib."""
    return (f"content: CRC-32 {zlib.crc32(octets):08x}, SHA-256 {hashlib.sha256(octets).hexdigest()} "
            f"({len(octets)} bytes, {ordre})")


def texte(registres):
    return "".join("$%04X\r\n" % v for v in registres).encode()


class Dossier:
    """A test's folder: the bench's image and log, the dumps beside them."""

    def __init__(self, dossier, simulateur):
        self.dossier = dossier
        self.simulateur = simulateur
        self.image = os.path.join(dossier, "puce.bin")
        self.journal = os.path.join(dossier, "session.log")

    def env(self, puce=None, **reglages):
        """The bench's settings: its image (none for puce "none", an empty
        socket), its chip when named, its log, and the other settings given."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "EEPROM9X46_SIM_LOG": self.journal}
        env.update(reglages)
        if puce == "none":
            env["EEPROM9X46_SIM_CHIP"] = "none"
        else:
            env["EEPROM9X46_SIM_IMAGE"] = self.image
            if puce:
                env["EEPROM9X46_SIM_CHIP"] = puce
        return env

    def poser(self, contenu):
        with open(self.image, "wb") as f:
            f.write(contenu)

    def contenu(self):
        with open(self.image, "rb") as f:
            return f.read()

    def fichier(self, nom, contenu=None):
        chemin = os.path.join(self.dossier, nom)
        if contenu is not None:
            with open(chemin, "wb") as f:
                f.write(contenu)
        return chemin


def intel_hex(donnees):
    """Intel HEX of the bytes, as the program writes it: 16 data bytes a
    record, CRLF."""
    lignes = []
    for a in range(0, len(donnees), 16):
        bloc = donnees[a:a + 16]
        rec = bytes([len(bloc), a >> 8, a & 0xFF, 0]) + bloc
        lignes.append(":" + rec.hex().upper() + "%02X" % (-sum(rec) & 0xFF))
    lignes.append(":00000001FF")
    return "".join(l + "\r\n" for l in lignes).encode()


def executer(parties, classe, titre):
    """The parts named on the command line (all of them by default), each
    with a fresh folder; the exit status of the whole."""
    simulateur = sys.argv[1]
    for nom in sys.argv[2:] or list(parties):
        with tempfile.TemporaryDirectory() as dossier:
            parties[nom](classe(dossier, simulateur))
    return bilan(titre)
