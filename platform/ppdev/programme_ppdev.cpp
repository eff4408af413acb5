// The real parallel port's program, as its command line describes it.
#include "platform/programme.h"

namespace programme {

const char nom[] = "eeprom9x46";

const char description[] =
    "Reads, programs, erases and write-protects NMC9306, NMC9346 and 93C46 to\n"
    "93C86 Microwire serial EEPROMs on an adapter at the PC parallel port at\n"
    "0x378, through Linux's ppdev driver (/dev/parportN). The programmer on a\n"
    "simulated bench, for trying the tool without the hardware, is\n"
    "eeprom9x46-sim.\n";

}  // namespace programme
