// Single Microwire instructions, one line state per Set_CS_SK_DI call.
#include "link9x46.h"

#include "platform/delai.h"

uint8_t ENABLE = 0x30;
uint8_t DISABLE = 0x00;
uint8_t ERASE = 0x20;

namespace {

constexpr uint8_t OP_READ = 0x80;
constexpr uint8_t OP_WRITE = 0x40;
constexpr uint8_t OP_ERASE = 0xC0;
constexpr uint8_t MASQUE_ADRESSE = 0x3F;
constexpr uint16_t ATTENTE_PROGRAMMATION = 10;  // ms, the parts' worst case

// One clock pulse with DI held steady from before SK rises until after it
// falls, as the chip samples DI on the rising edge.
void EnvoieBit(uint8_t bit) {
    Set_CS_SK_DI(1, 0, bit);
    Set_CS_SK_DI(1, 1, bit);
    Set_CS_SK_DI(1, 0, bit);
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

void EnvoieCode(uint8_t code) {
    for (int posi = 7; posi >= 0; posi--) {
        uint8_t bit = (code >> posi) & 1;
        EnvoieBit(bit);
    }
}

// CS, SK and DI fall together: a programming instruction starts here.
void Fin() {
    Set_CS_SK_DI(0, 0, 0);
}

}  // namespace

int Commande(uint8_t fonction) {
    uint8_t code = fonction;
    if (code != ENABLE && code != DISABLE && code != ERASE) return 0;
    Debut();
    EnvoieCode(code);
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
    uint8_t code = OP_READ | (adresse & MASQUE_ADRESSE);
    Debut();
    EnvoieCode(code);
    // Once the last address bit is in, a powered chip drives DO low for the
    // dummy bit; with no chip, or none powered, the line floats high. One
    // sample, SK low, before the first data clock.
    int repond = Get_DO() == 0 ? 1 : 0;
    uint16_t lu = 0;
    for (int posi = 15; posi >= 0; posi--) {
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
    uint8_t code = OP_WRITE | (adresse & MASQUE_ADRESSE);
    Debut();
    EnvoieCode(code);
    for (int posi = 15; posi >= 0; posi--) {
        uint8_t bit = (data >> posi) & 1;
        EnvoieBit(bit);
    }
    Fin();
}

void Erase(uint8_t adresse) {
    uint8_t code = OP_ERASE | (adresse & MASQUE_ADRESSE);
    Debut();
    EnvoieCode(code);
    Fin();
    delay(ATTENTE_PROGRAMMATION);
}
