#!/usr/bin/env python3
"""The real program started as sudo leaves it (real and effective uid 0,
SUDO_UID and SUDO_GID naming nobody), on a served USB bus: root may open
every node there, and only the CH341A's id is ever opened. A USB stick and a
hub at 3:7, held by their kernel drivers, are refused as a place with no
CH341A is, whatever -p names, and usbfs is asked nothing of them: not
opened, claimed or detached, no transfer. A CH341A a kernel driver holds is
detached for the claim and attached back at the close. Needs root; skipped
otherwise.

Usage: sous_sudo.py PAR_USB PROGRAM SERVER
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "installation"))
from verifications import bilan, verifier  # noqa: E402

SAUTE = 77
NOBODY = 65534
SUDO = {"SUDO_UID": str(NOBODY), "SUDO_GID": str(NOBODY), "SUDO_USER": "nobody"}
A_FAIRE = "; to do: give -p BUS:DEVICE or the serial number that 'eeprom9x46 -a ch341a adapters' lists\n"
AUCUN = ("eeprom9x46: no CH341A (USB 1a86:5512) found; to do: plug it in, its jumper on the serial (SPI/I2C) "
         "mode, and check that lsusb lists it\n")


def lancer(par_usb, programme, serveur, emulation, arguments, dossier, pilote=None):
    """The program on that emulation, as sudo starts it: its status, its
    output, and what usbfs was asked of the device (the server's record,
    written once the program is gone)."""
    actes = os.path.join(dossier, "actes")
    if os.path.exists(actes):
        os.remove(actes)
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", **SUDO, "EEPROM9X46_ESSAI_USB_ACTES": actes}
    if pilote:
        env["EEPROM9X46_ESSAI_USB_PILOTE"] = pilote
    # The sanitizer build's settings (umockdev's library before its runtime).
    if "ASAN_OPTIONS" in os.environ:
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"]
    r = subprocess.run([sys.executable, par_usb, "ch341a", emulation, programme, serveur] + arguments,
                       capture_output=True, stdin=subprocess.DEVNULL, env=env, cwd=dossier, timeout=60,
                       start_new_session=True)
    # The server writes its record after the program's end: waited for,
    # bounded by the test's own timeout.
    for _ in range(3000):
        if os.path.exists(actes):
            break
        time.sleep(0.01)
    with open(actes) as f:
        return r.returncode, r.stdout.decode(), r.stderr.decode(), f.read().splitlines()


def autres_ids(par_usb, programme, serveur, dossier):
    for emulation, pilote in (("cle", "usb-storage"), ("concentrateur", "hub")):
        for arguments, attendu in [
                (["-p", "3:7", "-f", "txt", "read", "-"], "eeprom9x46: no CH341A (USB 1a86:5512) at 3:7" + A_FAIRE),
                (["-p", "003:007", "blank"], "eeprom9x46: no CH341A (USB 1a86:5512) at 003:007" + A_FAIRE),
                (["-p", "4C530001", "-f", "txt", "read", "-"], "eeprom9x46: no CH341A (USB 1a86:5512) at 4C530001" + A_FAIRE),
                (["-f", "txt", "read", "-"], AUCUN)]:
            quoi = f"{emulation}: {' '.join(arguments)}"
            statut, sortie, erreurs, actes = lancer(par_usb, programme, serveur, emulation, arguments, dossier)
            verifier((statut, sortie, erreurs) == (2, "", attendu), f"{quoi}: {statut} {sortie!r} {erreurs!r}")
            verifier(actes == [f"driver: {pilote}"], f"{quoi}: usbfs was asked {actes}")
        statut, sortie, erreurs, actes = lancer(par_usb, programme, serveur, emulation, ["adapters"], dossier)
        verifier((statut, sortie, erreurs) == (1, "ch341a: none found\n", ""),
                 f"{emulation}: adapters: {statut} {sortie!r} {erreurs!r}")
        verifier(actes == [f"driver: {pilote}"], f"{emulation}: adapters: usbfs was asked {actes}")


def pilote_rendu(par_usb, programme, serveur, dossier):
    statut, sortie, erreurs, actes = lancer(par_usb, programme, serveur, "ch341a", ["-p", "3:7", "blank"], dossier,
                                            pilote="spi-ch341-usb")
    verifier((statut, erreurs) == (0, "eeprom9x46: powering the NMC9346 (64 registers)\n"
                                      "eeprom9x46: reading the 64 registers of the NMC9346\n"
                                      "eeprom9x46: the NMC9346 (64 registers) is blank\n"),
             f"blank on a CH341A a driver holds: {statut} {erreurs!r}")
    # Its looks at the driver bound change nothing, and libusb asks them as
    # often as it likes.
    actes = [a for a in actes if a != "driver?"]
    verifier(actes[:3] == ["open", "detach", "claim"], f"the driver detached, then the claim: {actes[:3]}")
    verifier(actes[-3:] == ["release", "attach", "driver: spi-ch341-usb"],
             f"the interface released, the driver attached back: {actes[-3:]}")


def main():
    par_usb, programme, serveur = sys.argv[1:4]
    if os.geteuid() != 0:
        print("needs root, to start as sudo does: skipped")
        return SAUTE
    with tempfile.TemporaryDirectory() as dossier:
        os.chmod(dossier, 0o755)
        autres_ids(par_usb, programme, serveur, dossier)
        pilote_rendu(par_usb, programme, serveur, dossier)
    return bilan("ch341a under sudo")


if __name__ == "__main__":
    sys.exit(main())
