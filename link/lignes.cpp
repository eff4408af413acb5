// Port lines and supply: every access to the parallel port goes through here.
#include "link9x46.h"

#include "platform/delai.h"
#include "platform/port.h"

uint16_t PortPRN = 0x378;

namespace {

// Register offsets of the standard PC printer port.
constexpr uint16_t DONNEES = 0;
constexpr uint16_t ETAT = 1;
constexpr uint16_t CONTROLE = 2;

// Data register bits.
constexpr uint8_t BIT_SK = 0x02;
constexpr uint8_t BIT_CS = 0x04;
constexpr uint8_t BIT_DI = 0x08;
constexpr uint8_t ALIMENTATION = 0xF0;  // D4-D7 together
constexpr uint8_t GARDER = 0xF1;        // D0 and the supply survive a line change

// Status register bit.
constexpr uint8_t BIT_DO = 0x08;

}  // namespace

uint16_t SetPort(uint16_t Port) {
    if (Port == 0x278 || Port == 0x378 || Port == 0x3BC) PortPRN = Port;
    port_ecrire(PortPRN + CONTROLE, 0x00);
    port_ecrire(PortPRN + DONNEES, 0x00);
    return PortPRN;
}

void Set_CS_SK_DI(int8_t bitCS, int8_t bitSK, int8_t bitDI) {
    uint8_t ValPort = port_lire(PortPRN + DONNEES) & GARDER;
    if (bitSK == 1) ValPort |= BIT_SK;
    if (bitCS == 1) ValPort |= BIT_CS;
    if (bitDI == 1) ValPort |= BIT_DI;
    port_ecrire(PortPRN + DONNEES, ValPort);
}

uint8_t Get_DO() {
    return (port_lire(PortPRN + ETAT) & BIT_DO) >> 3;
}

void AlimON() {
    // A plain write: the lines must be low as the supply comes up.
    port_ecrire(PortPRN + DONNEES, ALIMENTATION);
    delay(100);
}

void AlimOFF() {
    port_ecrire(PortPRN + DONNEES, 0x00);
}
