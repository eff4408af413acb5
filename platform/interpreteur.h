// The command interpreter.
#pragma once

// Runs one fixed command line through /bin/sh, as system() does, with the
// terminal handed to the command for its whole run: in a process group of
// its own that holds the terminal, so that the signal keys typed there reach
// the command alone. Returns what system() returns (-1 when no process could
// be run, else the wait status); callers need not look at it.
int executer_commande(const char* ligne);
