#!/usr/bin/env python3
"""A copy of either program made setuid or setgid, or given a file
capability, run by another user: it stops before anything else, even
--version and the terminal check, with one line and status 2. The same copy
without the bits, or run by its owner, starts as usual. A copy with a file
capability has its caller's ids: only what the kernel says at exec
(AT_SECURE) tells it. Needs root (to chown, and to run as nobody); skipped
otherwise, and the capability is not tried without setcap (libcap2-bin) or
where the filesystem keeps none.

Usage: copie_setuid.py PROGRAM NAME
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "installation"))
from verifications import bilan, verifier  # noqa: E402

SAUTE = 77
SUITE = (b": this program is not meant to be setuid or setgid (nor to hold"
         b" file capabilities): start it through sudo instead\n")
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]

# mode of the copy, who runs it, arguments, environment added: status,
# stdout, stderr. Without arguments and with no terminal, a copy that
# starts says it needs one (status 1): the refusal comes before.
CAS = [
    ("setuid_root_version", 0o4755, NOBODY, ["--version"], {}, 2, b"", SUITE),
    ("setuid_root_sans_terminal_sudo_de_l_appelant", 0o4755, NOBODY, [],
     {"SUDO_UID": "65534", "SUDO_GID": "65534"}, 2, b"", SUITE),
    ("setgid_root_version", 0o2755, NOBODY, ["--version"], {}, 2, b"", SUITE),
    ("setuid_lancee_par_son_proprietaire", 0o4755, [], ["--version"], {}, 0,
     None, b""),
    ("sans_bit_lancee_par_nobody", 0o0755, NOBODY, ["--version"], {}, 0,
     None, b""),
]


def main():
    programme, nom_programme = sys.argv[1], sys.argv[2]
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        print("needs root and setpriv: skipped")
        return SAUTE
    version = subprocess.run([programme, "--version"], capture_output=True,
                             stdin=subprocess.DEVNULL, timeout=20).stdout
    verifier(version.startswith(b"eeprom9x46"), f"--version of the original: {version!r}")
    with tempfile.TemporaryDirectory() as dossier:
        os.chmod(dossier, 0o755)  # nobody must reach the copy
        copie = os.path.join(dossier, nom_programme)
        shutil.copy(programme, copie)
        os.chown(copie, 0, 0)
        for nom, mode, qui, arguments, ajout, statut, sortie, erreur in CAS:
            os.chmod(copie, mode)
            env = {"PATH": "/usr/bin:/bin", "TERM": "xterm", **ajout}
            r = subprocess.run(qui + [copie] + arguments, capture_output=True,
                               stdin=subprocess.DEVNULL, env=env, cwd=dossier, timeout=20)
            attendu = version if sortie is None else sortie
            erreur = nom_programme.encode() + erreur if erreur else erreur
            verifier(r.returncode == statut, f"{nom}: status {r.returncode}, expected {statut}")
            verifier(r.stdout == attendu, f"{nom}: stdout {r.stdout!r}, expected {attendu!r}")
            verifier(r.stderr == erreur, f"{nom}: stderr {r.stderr!r}, expected {erreur!r}")
        os.chmod(copie, 0o755)
        if shutil.which("setcap") is None:
            print("no setcap: the copy with a file capability is not tried")
        elif subprocess.run(["setcap", "cap_net_raw+ep", copie], capture_output=True).returncode != 0:
            print("this filesystem keeps no file capability: that copy is not tried")
        else:
            r = subprocess.run(NOBODY + [copie, "--version"], capture_output=True,
                               stdin=subprocess.DEVNULL, env={"PATH": "/usr/bin:/bin"},
                               cwd=dossier, timeout=20)
            erreur = nom_programme.encode() + SUITE
            verifier(r.returncode == 2, f"file capability: status {r.returncode}, expected 2")
            verifier(r.stdout == b"", f"file capability: stdout {r.stdout!r}, expected nothing")
            verifier(r.stderr == erreur, f"file capability: stderr {r.stderr!r}, expected {erreur!r}")
    return bilan("copie_setuid")


if __name__ == "__main__":
    sys.exit(main())
