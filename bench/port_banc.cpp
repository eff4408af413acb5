// A standard PC parallel port at whichever base the link selected: the data
// register reads back, the control register takes its writes, status bit 3
// shows DO. With nothing in the socket DO floats high, as on a real port.
#include <cstdint>
#include <initializer_list>

#include "platform/port.h"

namespace {

uint8_t donnees = 0;

}  // namespace

void port_ecrire(uint16_t adresse, uint8_t valeur) {
    for (uint16_t base : {0x278, 0x378, 0x3BC}) {
        if (adresse == base) donnees = valeur;
    }
}

uint8_t port_lire(uint16_t adresse) {
    for (uint16_t base : {0x278, 0x378, 0x3BC}) {
        if (adresse == base) return donnees;
        if (adresse == base + 1) return 0x08;
    }
    return 0xFF;
}

void port_attente(uint16_t) {}
