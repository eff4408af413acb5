"""The memory keys as an operator uses them on the simulated bench, in a
real terminal: power, unlock, read, erase one register, program, lock.

    python3 e2e_memoire.py path/to/eeprom9x46-sim path/to/tests/e2e
"""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
PROGRAMME = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from banc_tmux import Banc  # noqa: E402

del sys.argv[1:3]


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

            banc.ecrire("1")
            banc.attendre_texte("Veuillez patienter...")
            banc.attendre_texte("Mémoire Alimentée...")
            banc.ecrire("f")
            banc.attendre_texte("Données non vérouillées...")

            banc.ecrire("L")
            banc.attendre_texte("Mémoire lue...")
            attendu = ["| " + " ".join("$%04X" % v for v in self.contenu[4 * k:4 * k + 4]) + " |"
                       for k in range(16)]
            self.assertEqual(self.table(banc), attendu)
            self.assertEqual(banc.couleurs(5, 5), "15/1")

            # Z, 12, Enter: the prompt, the echo, then the Enter clears the line.
            banc.ecrire("z")
            banc.attendre_texte("Case à effacer (0 à 63) : ")
            self.assertEqual(banc.curseur(), (31, 23))
            banc.ecrire("12")
            banc.attendre_texte("Case à effacer (0 à 63) : 12")
            banc.taper("Enter")
            banc.attendre(lambda: banc.texte(5, 23, 76).strip() == "", 5, "the message line cleared")
            self.assertEqual(banc.texte(3, 8, 27), "| $FFFF $1D0D $1E0E $1F0F |")
            with open(self.puce, "rb") as f:
                chip = valeurs(f.read())
            self.assertEqual(chip[12], 0xFFFF)
            self.assertEqual(chip[11], self.contenu[11])

            # Out of range: refused, the chip untouched.
            banc.ecrire("Z64 ")
            banc.attendre_texte("Erreur : mauvais numero de case.")

            # P programs what the table shows; O locks, and E then changes nothing.
            banc.ecrire("P")
            banc.attendre_texte("Mémoire programmée...", delai=10)
            banc.ecrire("O")
            banc.attendre_texte("Données vérouillées...")
            banc.ecrire("E")
            banc.attendre_texte("Mémoire effacée...")
            attendu[3] = "| $FFFF $1D0D $1E0E $1F0F |"
            self.assertEqual(self.table(banc), attendu)

            banc.ecrire("0")
            banc.attendre_texte("Mémoire éteinte...")
            banc.ecrire("Q")
            self.assertEqual(banc.attendre_fin(), 0)

        with open(self.puce, "rb") as f:
            chip = valeurs(f.read())
        expected = list(self.contenu)
        expected[12] = 0xFFFF
        self.assertEqual(chip, expected)


if __name__ == "__main__":
    unittest.main()
