// The serial-memory link: the parallel port's lines and the chip's supply,
// single Microwire instructions, and runs of registers.
#pragma once
#include <cstdint>

// --- Port lines and supply ------------------------------------------------

// Base I/O address of the parallel port in use; only SetPort changes it.
extern uint16_t PortPRN;

// Selects the base (0x278, 0x378 or 0x3BC; any other keeps the current one),
// clears the control and data registers, returns the base in effect.
uint16_t SetPort(uint16_t Port);

// Sets CS, SK and DI in one write of the data register; 1 is high, any other
// value low. D0 and the supply bits are carried over.
void Set_CS_SK_DI(int8_t bitCS, int8_t bitSK, int8_t bitDI);

// Level of DO (status bit 3): 1 high, 0 low.
uint8_t Get_DO();

// Supply on with CS, SK and DI low, then 100 ms for it to settle.
void AlimON();

// Supply and lines off together, no wait.
void AlimOFF();

// --- Single instructions --------------------------------------------------

// Instruction bytes of the three address-less instructions.
extern uint8_t ENABLE;   // EWEN
extern uint8_t DISABLE;  // EWDS
extern uint8_t ERASE;    // ERAL: erase all

// Sends EWEN, EWDS or ERAL and waits 10 ms; returns 1. Any other byte is
// refused: 0, nothing sent, no wait.
int Commande(uint8_t fonction);

// READ, WRITE and ERASE of one register; the address is masked to 6 bits.
uint16_t Read(uint8_t adresse);
// READ of one register into *valeur; returns 1 when a chip answered, 0 when
// DO was not low at the dummy bit (no chip, or one without supply). *valeur
// gets the sampled levels either way.
int ReadRepond(uint8_t adresse, uint16_t* valeur);
void Write(uint8_t adresse, uint16_t data);
void Erase(uint8_t adresse);  // waits 10 ms after the frame

// --- Runs of registers ----------------------------------------------------

// Registers 0 to nb_reg - 1 into tampon; entries from nb_reg up untouched.
// Returns 1 when every register of the run answered, 0 otherwise (tampon is
// filled with the sampled levels all the same).
int ReadAll(uint16_t* tampon, uint8_t nb_reg);

// Programs registers 0 to nb_reg - 1 from tampon, 10 ms after each.
void WriteAll(const uint16_t* tampon, uint8_t nb_reg);
