#include "state/etat9x46.h"

uint16_t buffer9x46[64];
int16_t siz9x46 = 64;
uint8_t quitter9x46 = 0;
