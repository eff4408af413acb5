"""What the installation and command-line checks share: each failed check is
said at once and counted, and the count decides the status at the end; a
program run on a pseudo-terminal."""
import os
import pty
import subprocess

ECHECS = []


def verifier(condition, quoi):
    if not condition:
        ECHECS.append(quoi)
        print("FAIL:", quoi)


def bilan(nom):
    """The exit status: 1 when any check failed, else 0."""
    if ECHECS:
        print(f"{len(ECHECS)} check(s) failed")
        return 1
    print(f"{nom}: all checks passed")
    return 0


def lancer_pty(programme, arguments, env, cwd=None):
    """On a pseudo-terminal, stdin, stdout and stderr together: the status
    and all that the program wrote."""
    maitre, esclave = pty.openpty()
    p = subprocess.Popen([programme] + arguments, stdin=esclave, stdout=esclave,
                         stderr=esclave, env=env, cwd=cwd, start_new_session=True)
    os.close(esclave)
    lu = b""
    while True:
        try:
            bloc = os.read(maitre, 4096)
        except OSError:
            break
        if not bloc:
            break
        lu += bloc
    os.close(maitre)
    return p.wait(timeout=20), lu
