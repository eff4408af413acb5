// Programming the chip from an image, writing only the registers that
// differ from what it holds: for write, set, fill and produce.
#pragma once
#include <cstdint>
#include <string>

#include "link/link9x46.h"

namespace commande9x46 {

struct Ecriture9x46 {
    Bilan9x46 bilan;       // nb_faits: the registers written
    bool avant;            // the run stopped in the read before any write: nothing written
    uint16_t nb_choisis;   // the registers to write: those that differed, or every one
    bool ewds;             // EWDS sent (or nothing that programs): false when a cycle may still run
};

// With the chip powered and answering: reads it into relu (unless tout),
// then writes the registers of image that differ from it (every one with
// tout) between EWEN and EWDS, then reads every register back into relu and
// compares (differe). When none differs, nothing is sent that programs, and
// the first read is the check. A chip that may still be in a cycle (still
// busy at the bound, or no answer after its fixed wait: CycleEnSuspens9x46)
// gets no EWDS, nor anything else.
Ecriture9x46 EcrireImage9x46(const uint16_t* image, bool tout);

// The same once relu holds the chip: the registers where choisis is set.
Ecriture9x46 EcrireChoisis9x46(const uint16_t* image, const uint8_t* choisis);

// "wrote 12 of 64 registers (52 already held their value)"; with tout,
// "wrote 64 of 64 registers".
std::string TexteEcrits9x46(uint16_t nb_ecrits, bool tout);

}  // namespace commande9x46
