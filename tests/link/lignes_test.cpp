// Port lines and supply, against the recording port.
#include <gtest/gtest.h>

#include <vector>

#include "link/link9x46.h"
#include "platform/port.h"
#include "tests/support/faux_port.h"
#include "tests/support/horloge_virtuelle.h"

using faux_port::attente;
using faux_port::ecriture;
using faux_port::Evenement;
using faux_port::lecture;

namespace {

class Lignes : public ::testing::Test {
protected:
    void SetUp() override {
        SetPort(0x378);
        faux_port::reinitialiser();
        horloge_virtuelle::reinitialiser();
    }
};

void attendre_evenements(const std::vector<Evenement>& attendus) {
    const std::vector<Evenement>& vus = faux_port::evenements();
    ASSERT_EQ(vus.size(), attendus.size());
    for (size_t i = 0; i < vus.size(); i++)
        EXPECT_EQ(vus[i], attendus[i]) << "event " << i << ": saw " << faux_port::texte(vus[i])
                                       << ", expected " << faux_port::texte(attendus[i]);
}

struct CasSetPort {
    uint16_t avant;     // base selected before the call
    uint16_t demande;
    uint16_t attendu;   // base in effect, and whose registers are cleared
};

TEST_F(Lignes, SetPortSelectsAnAcceptedBaseAndClearsControlThenData) {
    const CasSetPort cas[] = {
        {0x378, 0x278, 0x278}, {0x378, 0x3BC, 0x3BC}, {0x378, 0x378, 0x378},
        {0x378, 0x200, 0x378}, {0x278, 0x200, 0x278}, {0x3BC, 0x0000, 0x3BC},
        {0x278, 0x379, 0x278},
    };
    for (const CasSetPort& c : cas) {
        SetPort(c.avant);
        faux_port::reinitialiser();
        EXPECT_EQ(SetPort(c.demande), c.attendu) << std::hex << c.demande;
        EXPECT_EQ(PortPRN, c.attendu);
        attendre_evenements({ecriture(c.attendu + 2, 0x00), ecriture(c.attendu, 0x00)});
    }
}

struct CasLignes {
    bool alimente;
    int8_t cs, sk, di;
    uint8_t ecrit;
};

TEST_F(Lignes, LineChangeIsOneReadModifyWriteThatKeepsTheSupply) {
    const CasLignes cas[] = {
        {true, 0, 0, 0, 0xF0},  {true, 1, 0, 0, 0xF4},  {true, 1, 1, 0, 0xF6},
        {true, 1, 0, 1, 0xFC},  {true, 1, 1, 1, 0xFE},  {false, 0, 0, 0, 0x00},
        {false, 1, 0, 0, 0x04}, {false, 1, 1, 0, 0x06}, {false, 1, 0, 1, 0x0C},
        {false, 1, 1, 1, 0x0E},
        // Only 1 means high.
        {true, 2, 1, 1, 0xFA},  {true, 1, -1, 1, 0xFC}, {true, 1, 1, 2, 0xF6},
        {false, -1, 2, 127, 0x00},
    };
    for (const CasLignes& c : cas) {
        // All three lines high beforehand, to show they are rebuilt from the arguments.
        const uint8_t avant = c.alimente ? 0xFE : 0x0E;
        port_ecrire(0x378, avant);
        faux_port::effacer_journal();
        Set_CS_SK_DI(c.cs, c.sk, c.di);
        attendre_evenements({lecture(0x378, avant), ecriture(0x378, c.ecrit)});
    }
}

TEST_F(Lignes, LineChangeCarriesOverD0AndUsesTheSelectedBase) {
    SetPort(0x3BC);
    port_ecrire(0x3BC, 0xF1);
    faux_port::effacer_journal();
    Set_CS_SK_DI(1, 0, 0);
    attendre_evenements({lecture(0x3BC, 0xF1), ecriture(0x3BC, 0xF5)});
}

TEST_F(Lignes, GetDOReadsStatusBit3Only) {
    const struct { uint8_t etat; uint8_t attendu; } cas[] = {
        {0x08, 1}, {0xFF, 1}, {0xF7, 0}, {0x00, 0}, {0x0F, 1}, {0xF0, 0},
    };
    for (auto c : cas) {
        faux_port::reinitialiser();
        faux_port::etat([&](int) { return c.etat; });
        EXPECT_EQ(Get_DO(), c.attendu) << std::hex << int(c.etat);
        attendre_evenements({lecture(0x379, c.etat)});
    }
}

TEST_F(Lignes, AlimONIsAPlainWriteThenWaits100ms) {
    port_ecrire(0x378, 0x0E);  // CS, SK and DI high beforehand
    faux_port::effacer_journal();
    AlimON();
    attendre_evenements({ecriture(0x378, 0xF0), attente(100)});
    EXPECT_EQ(horloge_virtuelle::maintenant_ms(), 100u);
}

TEST_F(Lignes, AlimOFFClearsAtOnceWithoutWaiting) {
    AlimON();
    Set_CS_SK_DI(1, 1, 1);
    faux_port::reinitialiser();
    horloge_virtuelle::reinitialiser();
    AlimOFF();
    attendre_evenements({ecriture(0x378, 0x00)});
    EXPECT_TRUE(horloge_virtuelle::attentes().empty());
}

}  // namespace
