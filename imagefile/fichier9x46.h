// The register text file: one line "$" and four hex digits per register.
#pragma once
#include <cstdint>

// Descriptor of the register file, open only inside one save or load; -1
// otherwise.
extern int fichier9x46;

// Registers 0 to siz9x46 - 1 of the image to "NMC9306.TXT" or "NMC9346.TXT"
// (siz9x46 16 or not), lines "$%04X" ended by CR LF. The new content goes to
// a temporary file beside the old one and replaces it only once it is whole
// on disk. Returns 1 when the file was written whole, 0 when the old file
// was kept as it was (it is read-only, or a step failed).
int SauverData();

// Registers 0 to siz9x46 - 1 of the image from that file. Returns 1 when the
// file was read, 0 when it could not be opened or read (the image is then
// unchanged). A register for which the file holds no line becomes 0xFFFF.
int ChargerData();

// 1 and the digit's value through dec for a hexadecimal digit, else 0 and 0.
int8_t HEXtoDEC(uint8_t hex, uint8_t* dec);
