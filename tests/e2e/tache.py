"""Runs a program as a job of its own, as a shell with job control does: in
a process group of its own that holds the terminal, with this process as
its parent in the same session, so that a stop signal really stops it.

    python3 tache.py PID_FILE PROGRAM [ARGUMENTS...]

Writes the program's pid to PID_FILE, waits for its end through any stops
and exits with its status (128 + n after a signal n).
"""

import os
import signal
import sys


def main():
    fichier_pid, commande = sys.argv[1], sys.argv[2:]
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # taking the terminal from the background
    pid = os.fork()
    if pid == 0:
        os.setpgid(0, 0)
        os.tcsetpgrp(0, os.getpgrp())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
        os.execvp(commande[0], commande)
    try:
        os.setpgid(pid, pid)
    except OSError:
        pass  # the child did it first
    with open(fichier_pid + ".0", "w") as f:
        f.write("%d\n" % pid)
    os.rename(fichier_pid + ".0", fichier_pid)
    while True:
        _, statut = os.waitpid(pid, os.WUNTRACED)
        if not os.WIFSTOPPED(statut):
            break
    os.tcsetpgrp(0, os.getpgrp())
    sys.exit(os.waitstatus_to_exitcode(statut) if os.WIFEXITED(statut) else 128 + os.WTERMSIG(statut))


if __name__ == "__main__":
    main()
