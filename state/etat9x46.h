// The globals that the console and the register file share: the register
// image, the memory type and the quit flag. They live below both.
#pragma once
#include <cstdint>

#include "chip/types9x46.h"

// The register image: entry i is register i of the chip; 0xFFFF where the
// value has not been obtained, as every entry is at start.
extern uint16_t buffer9x46[REGISTRES_MAX9x46];

// The memory type as a register count: 16 (NMC9306) or 64 (NMC9346), or
// that of famille9x46.
extern int16_t siz9x46;

// A type beyond the NMC9306 and NMC9346, chosen at start (-c 93c66); nullptr
// while one of those two is, as T leaves it.
extern const TypeMemoire9x46* famille9x46;

// Set to 1 by Esc or Q; the main loop ends after the call that set it.
extern uint8_t quitter9x46;

// The row of the type table that famille9x46, or else siz9x46, stands for.
const TypeMemoire9x46& TypeCourant9x46();

// Every entry of the image 0xFFFF, as at start.
void ViderImage9x46();
