#include "types9x46.h"

#include <strings.h>

const TypeMemoire9x46 TYPES9x46[] = {
    {"NMC9346", "NMC9346.TXT", " NMC 9346 -> 64 registres", 64, 6, 6, 16, INSTRUCTION_ERAL | INSTRUCTION_WRAL},
    {"NMC9306", "NMC9306.TXT", " NMC 9306 -> 16 registres", 16, 6, 4, 16, INSTRUCTION_ERAL | INSTRUCTION_WRAL},
};
const int NB_TYPES9x46 = sizeof TYPES9x46 / sizeof TYPES9x46[0];

const TypeMemoire9x46& TypeDeTaille9x46(int16_t nb_registres) {
    return nb_registres == 16 ? TYPES9x46[1] : TYPES9x46[0];
}

const TypeMemoire9x46* TypeDeNom9x46(const char* nom) {
    for (int i = 0; i < NB_TYPES9x46; i++) {
        const char* complet = TYPES9x46[i].nom;
        // "9346" stands for "NMC9346".
        if (strcasecmp(nom, complet) == 0 || strcasecmp(nom, complet + 3) == 0) return &TYPES9x46[i];
    }
    return nullptr;
}
