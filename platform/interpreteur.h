// The command interpreter.
#pragma once

// Runs one fixed command line through /bin/sh, as system() does, with the
// terminal handed to the command for its whole run. Returns what system()
// returns; callers need not look at it.
int executer_commande(const char* ligne);
