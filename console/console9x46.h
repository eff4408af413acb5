// The operator console: the screen, the key handler and the command keys.
#pragma once
#include "state/etat9x46.h"

// The whole screen but the register table; leaves the main window selected,
// white on blue.
void Presentation9x46();

// The register table, in the layout of the memory type.
void AfficheBuffer9x46();

// One formatted text at column 5, row 23, the rest of the row cleared. The
// cursor stays right after the text.
void AfficheMessage9x46(const char* format, ...);

// Handles at most one key press; returns at once when none is waiting.
void clavier9x46();

// The command keys that act on the chip.
void ToucheAlimON9x46();            // 1
void ToucheAlimOFF9x46();           // 0
void ToucheLire9x46();              // L
void ToucheProgrammer9x46();        // P
void ToucheEffacer9x46();           // E
void ToucheDeverrouiller9x46();     // F
void ToucheVerrouiller9x46();       // O
void ToucheEffacerCase9x46();       // Z

// The command keys that act on the register file.
void ToucheSauver9x46();            // S
void ToucheCharger9x46();           // C
void ToucheModifier9x46();          // M
