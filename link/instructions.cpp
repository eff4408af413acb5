// Single Microwire instructions, one line state per Set_CS_SK_DI call. A
// frame is the start bit, two opcode bits, the address in the type's width
// and, for READ and WRITE, the data phase: each built bit by bit.
#include "link9x46.h"

#include "chip/trame9x46.h"
#include "platform/delai.h"

uint8_t ENABLE = 0x30;
uint8_t DISABLE = 0x00;
uint8_t ERASE = 0x20;

namespace {

constexpr uint16_t ATTENTE_PROGRAMMATION = 10;  // ms, the parts' worst case

const TypeMemoire9x46* type_lien = &TYPES9x46[0];

// One clock pulse with DI held steady from before SK rises until after it
// falls, as the chip samples DI on the rising edge.
void EnvoieBit(uint8_t bit) {
    Set_CS_SK_DI(1, 0, bit);
    Set_CS_SK_DI(1, 1, bit);
    Set_CS_SK_DI(1, 0, bit);
}

// The low nb bits of valeur, most significant first.
void EnvoieBits(uint32_t valeur, int nb) {
    for (int posi = nb - 1; posi >= 0; posi--) {
        uint8_t bit = (valeur >> posi) & 1;
        EnvoieBit(bit);
    }
}

// Lines low, CS up, one dummy pulse, then the start bit.
void Debut() {
    Set_CS_SK_DI(0, 0, 0);
    Set_CS_SK_DI(1, 0, 0);
    Set_CS_SK_DI(1, 1, 0);
    Set_CS_SK_DI(1, 0, 0);
    Set_CS_SK_DI(1, 0, 1);
    Set_CS_SK_DI(1, 1, 1);
    Set_CS_SK_DI(1, 0, 1);
}

uint32_t MasqueAdresse() { return (1u << type_lien->bits_adresse) - 1; }

// Start bit, opcode, address.
void EnvoieInstruction(uint8_t opcode, uint32_t adresse) {
    Debut();
    EnvoieBits(opcode, 2);
    EnvoieBits(adresse & MasqueAdresse(), type_lien->bits_adresse);
}

// CS, SK and DI fall together: a programming instruction starts here.
void Fin() {
    Set_CS_SK_DI(0, 0, 0);
}

}  // namespace

void ChoisirTypeLien9x46(const TypeMemoire9x46& type) { type_lien = &type; }
const TypeMemoire9x46& TypeLien9x46() { return *type_lien; }

int Commande(uint8_t fonction) {
    uint8_t code = fonction;
    if (code != ENABLE && code != DISABLE && code != ERASE) return 0;
    // The byte's bits 5 and 4 choose the instruction; they lead the address
    // field, whose other bits go out as 0.
    const int bits = type_lien->bits_adresse;
    const uint32_t marque = (code >> 4) & 3;
    EnvoieInstruction(OPCODE_SPECIAL, marque << (bits - 2));
    Fin();
    delay(ATTENTE_PROGRAMMATION);
    return 1;
}

uint16_t Read(uint8_t adresse) {
    uint16_t valeur = 0;
    ReadRepond(adresse, &valeur);
    return valeur;
}

int ReadRepond(uint8_t adresse, uint16_t* valeur) {
    EnvoieInstruction(OPCODE_READ, adresse);
    // Once the last address bit is in, a powered chip drives DO low for the
    // dummy bit; with no chip, or none powered, the line floats high. One
    // sample, SK low, before the first data clock.
    int repond = Get_DO() == 0 ? 1 : 0;
    uint16_t lu = 0;
    for (int posi = type_lien->bits_donnees - 1; posi >= 0; posi--) {
        EnvoieBit(0);
        // Sampled only once SK is low again: the chip moves DO on the rising edge.
        uint8_t bit = Get_DO();
        lu += static_cast<uint16_t>(bit << posi);
    }
    Fin();
    *valeur = lu;
    return repond;
}

void Write(uint8_t adresse, uint16_t data) {
    EnvoieInstruction(OPCODE_WRITE, adresse);
    EnvoieBits(data, type_lien->bits_donnees);
    Fin();
}

void Erase(uint8_t adresse) {
    EnvoieInstruction(OPCODE_ERASE, adresse);
    Fin();
    delay(ATTENTE_PROGRAMMATION);
}
