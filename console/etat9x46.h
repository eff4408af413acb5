// The console's globals, shared with the link's callers and the register file.
#pragma once
#include <cstdint>
#include <cstdio>

// The register image: entry i is register i of the chip; 0xFFFF where the
// value has not been obtained.
extern uint16_t buffer9x46[64];

// The memory type as a register count: 16 (NMC9306) or 64 (NMC9346).
extern int16_t siz9x46;

// Set to 1 by Esc or Q; the main loop ends after the call that set it.
extern uint8_t quitter9x46;
