#include "signaux.h"

#include <csignal>

namespace {
volatile sig_atomic_t recu = 0;
}

int signal_de_fin() { return recu; }

int statut_de_fin() { return recu == SIGHUP ? 1 : 128 + recu; }

void noter_signal_de_fin(int signal) {
    if (recu == 0) recu = signal;
}

void oublier_signal_de_fin() { recu = 0; }
