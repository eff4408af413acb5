// Runs of registers, from register 0 upward, one instruction per register.
#include "link9x46.h"

#include "platform/delai.h"

int ReadAll(uint16_t* tampon, uint8_t nb_reg) {
    return LireAvecPresence(tampon, nb_reg).resultat == RESULTAT_FAIT ? 1 : 0;
}

void WriteAll(const uint16_t* tampon, uint8_t nb_reg) {
    for (uint8_t registre = 0; registre < nb_reg; registre++) {
        Write(registre, tampon[registre]);
        // The chip reports no end of cycle that we read: wait out its worst case.
        delay(10);
    }
}
