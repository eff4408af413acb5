// The command line answered and its command run in the test's own process,
// as the program's entry does: "eeprom9x46" then the arguments; the status
// the program would end with.
#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/commandes.h"

inline int LancerCommande(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "eeprom9x46");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int statut = traiter_arguments(static_cast<int>(arguments.size()), argv.data());
    if (statut >= 0) return statut;
    return executer_demande();
}
