// Placeholder until the terminal lands.
#include "terminal.h"
namespace terminal {
void montrer(const Cellule[lignes][colonnes], int, int) {}
int touche(int) { return 'Q'; }
void suspendre() {}
void reprendre() {}
}
