#include "interpreteur.h"

#include <cstdlib>

#include "ecran.h"
#include "terminal.h"

int executer_commande(const char* ligne) {
    // The blank screen reaches the terminal before the command takes it over.
    ecran::montrer();
    terminal::suspendre();
    int resultat = std::system(ligne);
    terminal::reprendre();
    return resultat;
}
