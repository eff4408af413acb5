#!/usr/bin/env python3
"""The real program on an emulated FT232H (through par_usb.py, as the
bench's suites run it): a failure of the device as it is given back, after
the work, is said and leaves the work's status; and, started as sudo leaves
it (real uid 0, SUDO_UID naming nobody), -p that names a USB stick or a hub
beside the bridge, or nothing, opens none of them and is refused in the same
words, while the bridge's own driver is detached for its claim and attached
back at the close. The second part needs root; skipped otherwise.

Usage: programme.py PROGRAM
"""
import os
import subprocess
import sys
import tempfile
import time

SAUTE = 77
echecs = []


def verifier(condition, quoi):
    if not condition:
        echecs.append(quoi)
        print("FAIL: " + quoi)


def lancer(programme, dossier, arguments, **env_en_plus):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
           "EEPROM9X46_SIM_CHIP": "93c46", "EEPROM9X46_SIM_ORG": "16",
           "EEPROM9X46_SIM_IMAGE": os.path.join(dossier, "puce.bin")}
    env.update(env_en_plus)
    r = subprocess.run([programme] + arguments, capture_output=True, stdin=subprocess.DEVNULL, env=env,
                       cwd=dossier, timeout=60, start_new_session=True)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def appels(chemin):
    """What the server recorded, once it has written it."""
    for _ in range(500):
        if os.path.exists(chemin):
            with open(chemin) as f:
                lignes = f.read().splitlines()
            os.remove(chemin)
            return lignes
        time.sleep(0.01)
    return None


def fermeture(programme, dossier):
    with open(os.path.join(dossier, "puce.bin"), "wb") as f:
        f.write(bytes(range(128)))
    # The lines low at the start, as the read ends, then at the close.
    statut, _, erreurs = lancer(programme, dossier, ["--chip", "93c46", "read", "lu.bin"],
                                EEPROM9X46_ESSAI_FTDI_PANNE="fermeture:3")
    verifier(statut == 0, f"read, the close failing: status {statut}, {erreurs!r}")
    verifier(erreurs.endswith(
        "eeprom9x46: the FTDI device failed as it was given back, after the work: a USB write stalled; "
        "to do: plug it in again before the next run\n"), f"read, the close failing: stderr {erreurs!r}")
    with open(os.path.join(dossier, "lu.bin"), "rb") as f:
        verifier(f.read() == bytes(range(128)), "read, the close failing: the dump")


def sous_sudo(programme, dossier):
    sudo = {"SUDO_UID": "65534", "SUDO_GID": "65534", "SUDO_USER": "nobody"}
    releve = os.path.join(dossier, "appels.txt")
    for choix in ["i:0x0781:0x5567", "d:001/004", "s:0x0781:0x5567:4C530001230101117283", "i:0x05e3:0x0608",
                  "d:1/5", "i:0x0781:0x5568", "d:002/009"]:
        statut, _, erreurs = lancer(programme, dossier, ["-p", choix, "--chip", "93c46", "blank"],
                                    EEPROM9X46_ESSAI_USB_AUTRES=releve, **sudo)
        verifier(statut == 2, f"-p {choix}: status {statut}")
        verifier(erreurs == f"eeprom9x46: no FTDI device at {choix}; to do: give -p as 'eeprom9x46 -a ftdi "
                 "adapters' lists them\n", f"-p {choix}: stderr {erreurs!r}")
        vus = appels(releve)
        verifier(vus == [], f"-p {choix}: asked of the devices: {vus}")
    statut, _, erreurs = lancer(programme, dossier, ["-p", "i:0x0403:0x6014", "--chip", "93c46", "blank"],
                                EEPROM9X46_ESSAI_USB_AUTRES=releve, **sudo)
    verifier(statut in (0, 1), f"the bridge: status {statut}, {erreurs!r}")
    vus = appels(releve) or []
    liens = [v for v in vus if v.split(": ")[1] in ("detach", "claim", "release", "attach")]
    verifier(liens == ["3/7: detach", "3/7: claim", "3/7: release", "3/7: attach"], f"the bridge's driver: {liens}")
    verifier(not [v for v in vus if not v.startswith("3/7: ")], f"the other devices: {vus}")


def main():
    programme = sys.argv[1]
    with tempfile.TemporaryDirectory() as dossier:
        fermeture(programme, dossier)
        if os.getuid() == 0:
            os.chmod(dossier, 0o777)
            sous_sudo(programme, dossier)
    if echecs:
        print(f"{len(echecs)} check(s) failed")
        sys.exit(1)
    if os.getuid() != 0:
        print("not root: the sudo-like start was skipped")
        sys.exit(SAUTE)


if __name__ == "__main__":
    main()
