// The real parallel port's program, as its command line describes it.
#include "platform/programme.h"

namespace programme {

const char nom[] = "eeprom9x46";

const char description[] =
    "Reads, programs, erases and write-protects NMC9306 and NMC9346 Microwire\n"
    "serial EEPROMs on an adapter at the PC parallel port at 0x378, through\n"
    "Linux's ppdev driver (/dev/parportN). The programmer on a simulated bench,\n"
    "for trying the tool without the hardware, is eeprom9x46-sim.\n";

}  // namespace programme
