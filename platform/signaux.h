// A signal that asks the program to end (SIGTERM, SIGHUP, SIGINT, SIGQUIT),
// as its handlers note it: the runs of registers stop between two registers
// and the program winds down along its usual way out.
#pragma once

// The signal noted, 0 until then.
int signal_de_fin();

// The program's exit status for the signal noted: 128 + the signal, but 1
// for a hang-up, which is the terminal gone however the loss is noticed.
// Async-signal-safe.
int statut_de_fin();

// Async-signal-safe: for the handlers. The first signal is kept.
void noter_signal_de_fin(int signal);

// Back to no signal noted: for tests that run the program's parts one after
// the other.
void oublier_signal_de_fin();
