// The register text file: one line "$" and four hex digits per register.
#pragma once
#include <cstdint>
#include <cstdio>

// Handle of the register file, open only inside one save or load.
extern FILE* fichier9x46;

// Registers 0 to siz9x46 - 1 of the image to "NMC9306.TXT" or "NMC9346.TXT".
// Returns 1 when the file was written whole, 0 when the old file was kept.
int SauverData();

// Registers 0 to siz9x46 - 1 of the image from that file. Returns 1 when the
// file was read, 0 when it could not be opened (the image is then unchanged).
int ChargerData();

// 1 and the digit's value through dec for a hexadecimal digit, else 0 and 0.
int8_t HEXtoDEC(uint8_t hex, uint8_t* dec);
