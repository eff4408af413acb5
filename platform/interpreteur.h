// The command interpreter.
#pragma once

// Runs one fixed command line through /bin/sh, as system() does, with the
// terminal handed to the command for its whole run: in a process group of
// its own that holds the terminal, so that the signal keys typed there reach
// the command alone. Returns what system() returns (-1 when no process could
// be run, else the wait status); callers need not look at it.
int executer_commande(const char* ligne);

// As executer_commande, for command lines run one after another within one
// hand-over of the terminal, the screen coming back after the last one only:
// suivante gives each line, told the wait status of the one before (-1
// before the first, or where none could run), and nullptr to stop. Returns
// the last one's status, -1 when none ran.
int executer_commandes(const char* (*suivante)(int statut));

// Registers f to run in the command's own process, after fork and before
// exec (nullptr: nothing). A port backend gives up there what the command
// must not inherit. f may use async-signal-safe calls only: no allocation,
// no stdio, no lock.
void interpreteur_avant_exec(void (*f)());
