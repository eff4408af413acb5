// The command keys that act on the register file.
#include "console9x46.h"

// Not built yet: the keys stand in the table and do nothing.
void ToucheSauver9x46() {}
void ToucheCharger9x46() {}
void ToucheModifier9x46() {}
