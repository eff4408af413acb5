#include "fichier9x46.h"

#include "console/etat9x46.h"

FILE* fichier9x46 = nullptr;

// Not built yet.
int SauverData() { return 0; }
int ChargerData() { return 0; }
int8_t HEXtoDEC(uint8_t, uint8_t* dec) { *dec = 0; return 0; }
