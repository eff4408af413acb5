"""The memory keys as an operator uses them on the simulated bench, in a
real terminal: power, unlock, read, erase one register, program, lock; what
they say when the chip is locked, unpowered or missing; the session log.

    python3 e2e_memoire.py path/to/eeprom9x46-sim path/to/tests/e2e

With EEPROM9X46_ESSAI_USB set, the program given is the real one on an
emulated USB adapter (the CH341A, an FTDI bridge), started as the bench is
(tests/usb/par_usb.py): its supply is the adapter's, on from the start, and
keys 1 and 0 say so.
"""

import os
import signal
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
PROGRAMME = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from banc_tmux import Banc  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from commun import sans_relectures  # noqa: E402

del sys.argv[1:3]
PAR_USB = bool(os.environ.get("EEPROM9X46_ESSAI_USB"))


def alimenter(banc):
    """Key 1, and what it says."""
    banc.ecrire("1")
    if PAR_USB:
        banc.attendre_texte("Alimentation fixe (adaptateur USB)...")
        return
    banc.attendre_texte("Veuillez patienter...")
    banc.attendre_texte("Mémoire Alimentée...")


def image(valeurs):
    return b"".join(bytes([v >> 8, v & 0xFF]) for v in valeurs)


def valeurs(octets):
    return [octets[i] << 8 | octets[i + 1] for i in range(0, len(octets), 2)]


class Memoire(unittest.TestCase):
    def setUp(self):
        self.dossier = tempfile.TemporaryDirectory()
        self.puce = os.path.join(self.dossier.name, "puce.bin")
        self.contenu = [0x1000 + 0x0101 * i & 0xFFFF for i in range(64)]
        with open(self.puce, "wb") as f:
            f.write(image(self.contenu))

    def tearDown(self):
        self.dossier.cleanup()

    def table(self, banc):
        return [banc.texte(3, y, 27) for y in range(5, 21)]

    def test_power_unlock_read_erase_one_program_lock(self):
        env = {"EEPROM9X46_SIM_IMAGE": self.puce}
        with Banc([PROGRAMME], repertoire=self.dossier.name, env=env) as banc:
            banc.attendre_texte("NMC 9346 -> 64 registres")

            alimenter(banc)
            banc.ecrire("f")
            banc.attendre_texte("Données non vérouillées...")

            banc.ecrire("L")
            banc.attendre_texte("Mémoire lue...")
            attendu = ["| " + " ".join("$%04X" % v for v in self.contenu[4 * k:4 * k + 4]) + " |"
                       for k in range(16)]
            self.assertEqual(self.table(banc), attendu)
            self.assertEqual(banc.couleurs(5, 5), "15/1")

            # Z, 1, 2, 3, Backspace, Enter: the prompt, the echo of two digits,
            # the last taken back, then the result stays on the line.
            banc.ecrire("z")
            banc.attendre_texte("Case à effacer (0 à 63) : ")
            self.assertEqual(banc.curseur(), (31, 23))
            banc.ecrire("123")
            banc.attendre_texte("Case à effacer (0 à 63) : 12")
            self.assertEqual(banc.curseur(), (33, 23))
            banc.taper("BSpace")
            banc.attendre(lambda: banc.curseur() == (32, 23), 5, "the digit taken back")
            self.assertEqual(banc.texte(5, 23, 30).rstrip(), "Case à effacer (0 à 63) : 1")
            banc.ecrire("2")
            banc.taper("Enter")
            banc.attendre_texte("Effacement de la case 12")
            self.assertEqual(banc.texte(3, 8, 27), "| $FFFF $1D0D $1E0E $1F0F |")
            with open(self.puce, "rb") as f:
                chip = valeurs(f.read())
            self.assertEqual(chip[12], 0xFFFF)
            self.assertEqual(chip[11], self.contenu[11])

            # Out of range: refused, the chip untouched; Esc cancels without
            # quitting.
            banc.ecrire("Z64")
            banc.taper("Enter")
            banc.attendre_texte("Erreur : mauvais numero de case.")
            banc.taper("Enter")
            banc.attendre(lambda: banc.texte(5, 23, 76).strip() == "", 5, "a clear line")
            banc.ecrire("Z")
            banc.attendre_texte("Case à effacer (0 à 63) : ")
            banc.taper("Escape")
            banc.attendre_texte("Erreur : mauvais numero de case.")
            self.assertFalse(banc.fini())

            # P programs what the table shows; O locks, and E then changes
            # nothing and says so.
            banc.ecrire("P")
            banc.attendre_texte("Mémoire programmée...", delai=10)
            banc.ecrire("O")
            banc.attendre_texte("Données vérouillées...")
            banc.ecrire("E")
            banc.attendre_texte("Erreur : mémoire verrouillée (touche F pour la déverrouiller).")
            attendu[3] = "| $FFFF $1D0D $1E0E $1F0F |"
            self.assertEqual(self.table(banc), attendu)
            # The 63 values in light red, register 12 (erased) white.
            self.assertEqual(banc.couleurs(5, 5), "12/1")
            self.assertEqual(banc.couleurs(5, 8), "15/1")
            self.assertEqual(banc.couleurs(11, 8), "12/1")

            banc.ecrire("0")
            if PAR_USB:
                # The adapter keeps it powered: L reads on.
                banc.attendre_texte("Alimentation fixe : l'adaptateur USB ne peut pas la couper.")
                banc.ecrire("L")
                banc.attendre_texte("Mémoire lue...")
            else:
                banc.attendre_texte("Mémoire éteinte...")
                # Switched off: L sends nothing.
                banc.ecrire("L")
                banc.attendre_texte("Erreur : mémoire éteinte (touche 1 pour l'alimenter).")
            # The read was not saved: Q asks first.
            banc.ecrire("Q")
            banc.attendre_texte("Buffer non sauvé : appuyez encore sur la même touche pour confirmer.")
            self.assertFalse(banc.fini())
            banc.ecrire("Q")
            self.assertEqual(banc.attendre_fin(), 0)

        with open(self.puce, "rb") as f:
            chip = valeurs(f.read())
        expected = list(self.contenu)
        expected[12] = 0xFFFF
        self.assertEqual(chip, expected)


    def test_locked_program_says_so_and_the_log_is_written_as_it_happens(self):
        journal = os.path.join(self.dossier.name, "session.log")
        env = {"EEPROM9X46_SIM_IMAGE": self.puce, "EEPROM9X46_SIM_LOG": journal}
        with Banc([PROGRAMME], repertoire=self.dossier.name, env=env) as banc:
            banc.attendre_texte("NMC 9346 -> 64 registres")
            alimenter(banc)

            # Locked since power-up: found at the first register, nothing is
            # written, and P says so. The table still shows the image ($FFFF
            # everywhere at start), in white: no register was read back.
            banc.ecrire("P")
            banc.attendre_texte("Erreur : mémoire verrouillée (touche F pour la déverrouiller).", delai=10)
            self.assertEqual(self.table(banc), ["| $FFFF $FFFF $FFFF $FFFF |"] * 16)
            self.assertEqual(banc.couleurs(23, 20), "15/1")
            with open(self.puce, "rb") as f:
                self.assertEqual(valeurs(f.read()), self.contenu)

            banc.ecrire("F")
            banc.attendre_texte("Données non vérouillées...")
            banc.ecrire("P")
            banc.attendre_texte("Mémoire programmée...", delai=10)
            with open(self.puce, "rb") as f:
                self.assertEqual(valeurs(f.read()), [0xFFFF] * 64)

            # The log holds the session so far while the program still runs,
            # and all of it once the program is killed.
            with open(journal) as f:
                pendant = f.read().splitlines()
            banc.signal(signal.SIGKILL)
            banc.attendre_fin()
        with open(journal) as f:
            apres = f.read().splitlines()
        self.assertEqual(apres, pendant)
        textes = [ligne.split(" ", 1)[1] for ligne in sans_relectures(apres)]
        # The first WRITE refused, then the READ after its fixed wait that
        # finds register 0 as it was: nothing more.
        refus = ["WRITE 00 <- FFFF refused: locked", "fault: programming while write-disabled",
                 "READ 00 -> %04X" % self.contenu[0]]
        ecrits = ["WRITE %02X <- FFFF" % r for r in range(64)]
        verifies = ["READ %02X -> FFFF" % r for r in range(64)]
        # Each P and F first checks the type: a READ of register 0, which the
        # locked chip kept.
        controle = "READ 00 -> %04X" % self.contenu[0]
        attendu = [controle] + refus + [controle, "EWEN", controle] + ecrits + verifies
        self.assertEqual(textes, attendu)
        temps = [int(ligne.split(" ", 1)[0]) for ligne in apres]
        self.assertEqual(temps, sorted(temps))

    def test_a_silent_chip_is_reported_and_the_loaded_image_kept(self):
        fichier = os.path.join(self.dossier.name, "NMC9346.TXT")
        charge = [0x0A00 + r for r in range(64)]
        with open(fichier, "w", newline="") as f:
            f.write("".join("$%04X\r\n" % v for v in charge))
        attendu = ["| " + " ".join("$%04X" % v for v in charge[4 * k:4 * k + 4]) + " |"
                   for k in range(16)]
        cas = [("no supply", {"EEPROM9X46_SIM_IMAGE": self.puce}, "",
                "Erreur : mémoire éteinte (touche 1 pour l'alimenter)."),
               ("empty socket", {"EEPROM9X46_SIM_CHIP": "none"}, "1",
                "Erreur : la mémoire ne répond pas (alimentée ?).")]
        # A supply the adapter never cuts has no unpowered chip.
        for nom, env, touches, texte in cas[1:] if PAR_USB else cas:
            with self.subTest(nom):
                with Banc([PROGRAMME], repertoire=self.dossier.name, env=env) as banc:
                    banc.attendre_texte("NMC 9346 -> 64 registres")
                    banc.ecrire("C")
                    banc.attendre(lambda: self.table(banc) == attendu, 5, "the loaded image")
                    if touches:
                        alimenter(banc)
                    for touche in "LEP":
                        banc.taper("Enter")
                        banc.attendre(lambda: banc.texte(5, 23, 76).strip() == "", 5, "a clear line")
                        banc.ecrire(touche)
                        banc.attendre_texte(texte, delai=10)
                        self.assertEqual(self.table(banc), attendu, touche)
                    banc.ecrire("Q")
                    self.assertEqual(banc.attendre_fin(), 0)
        with open(self.puce, "rb") as f:
            self.assertEqual(valeurs(f.read()), self.contenu)


if __name__ == "__main__":
    unittest.main()
