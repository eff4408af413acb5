// The chip in the bench's socket, driven line by line through the port.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "modele/puce9x46.h"
#include "pilote.h"

using banc::Defaut;
using namespace pilote;

namespace {

// Instructions as sent on DI: start bit, opcode, 6 address bits, data.
const std::string EWEN = "1 00 110000";
const std::string EWDS = "1 00 000000";
const std::string ERAL = "1 00 100000";
const std::string WRAL_1234 = "1 00 010000 0001001000110100";
const std::string LIRE_5 = "1 10 000101";
const std::string ECRIRE_3_1234 = "1 01 000011 0001001000110100";
const std::string EFFACER_3 = "1 11 000011";

std::vector<Defaut> genres() {
    std::vector<Defaut> v;
    for (const banc::Releve& r : banc::defauts()) v.push_back(r.genre);
    return v;
}

int nombre(Defaut genre) {
    std::vector<Defaut> v = genres();
    return static_cast<int>(std::count(v.begin(), v.end(), genre));
}

class Puce : public ::testing::Test {
protected:
    void SetUp() override {
        banc_neuf();
        lignes(0, 0, 0);  // supply on, lines low
    }
    void passer_ms(uint16_t ms) { port_attente(ms); }
};

TEST_F(Puce, LePortRepondASesTroisBasesEtDOFlotteHautSansAlimentation) {
    banc_neuf();
    for (uint16_t base : {0x278, 0x378, 0x3BC}) {
        SCOPED_TRACE(base);
        port_ecrire(base, 0x01);
        EXPECT_EQ(port_lire(base), 0x01);  // data register reads back
        EXPECT_EQ(port_lire(base + 1), 0x7F);  // DO high, the other inputs idle
        port_ecrire(base + 2, 0x00);
        EXPECT_EQ(port_lire(base + 2) & 0x3F, 0x00);
    }
    EXPECT_EQ(port_lire(0x300), 0xFF);  // nothing there
    EXPECT_FALSE(banc::alimentee());
    EXPECT_TRUE(banc::defauts().empty());
}

TEST_F(Puce, AlimenteeSeulementQuandLesQuatreBitsSontHauts) {
    struct Cas {
        uint8_t donnees;
        bool alimentee;
    };
    for (Cas c : {Cas{0x00, false}, Cas{0x10, false}, Cas{0x70, false}, Cas{0xB0, false},
                  Cas{0xD0, false}, Cas{0xE0, false}, Cas{0xF0, true}, Cas{0xF1, true}}) {
        port_ecrire(DONNEES, c.donnees);
        EXPECT_EQ(banc::alimentee(), c.alimentee) << std::hex << int(c.donnees);
    }
}

TEST_F(Puce, SansAlimentationIgnoreSesEntreesEtLeDit) {
    instruction(EWEN);
    banc::ecrire_contenu(5, 0x0000);
    port_ecrire(DONNEES, 0x00);

    selection(false);
    bits(LIRE_5, false);
    bool toujours_haut = true;
    for (int i = 0; i < 16; i++) {
        bit(0, false);
        toujours_haut = toujours_haut && sortie() == 1;
    }
    deselection(false);
    instruction(ECRIRE_3_1234, false);
    port_attente(10);

    EXPECT_TRUE(toujours_haut);
    EXPECT_EQ(banc::contenu(3), 0xFFFF);
    EXPECT_GT(nombre(Defaut::lignes_hors_tension), 0);
    EXPECT_EQ(nombre(Defaut::lignes_hors_tension), static_cast<int>(banc::defauts().size()));
}

TEST_F(Puce, LeContenuSurvitALaCoupureQuiRendLEcritureInterdite) {
    banc::ecrire_contenu(3, 0x0BAD);
    instruction(EWEN);
    ASSERT_TRUE(banc::ecriture_permise());
    port_ecrire(DONNEES, 0x00);
    port_ecrire(DONNEES, 0xF0);
    EXPECT_FALSE(banc::ecriture_permise());

    instruction(ECRIRE_3_1234);
    port_attente(10);

    EXPECT_EQ(banc::contenu(3), 0x0BAD);
    EXPECT_EQ(genres(), std::vector<Defaut>{Defaut::ecriture_interdite});
}

TEST_F(Puce, LaMiseSousTensionRepartDeZero) {
    banc::ecrire_contenu(5, 0x2468);
    selection();
    bits("1 10 00");  // half an instruction, then the supply goes
    port_ecrire(DONNEES, 0x00);
    port_ecrire(DONNEES, 0xF0);
    selection();
    bits(LIRE_5);
    EXPECT_EQ(lire_sortie(16), "0010010001101000");
    deselection();
    EXPECT_TRUE(banc::defauts().empty());
}

TEST_F(Puce, CSMontantRepartDeZeroEtLesZerosDeTeteSontIgnores) {
    banc::ecrire_contenu(5, 0xA5C3);
    selection();
    bits("1 01 0000");  // abandoned: CS falls, then rises again
    deselection();
    selection();
    bits("0000 " + LIRE_5);
    EXPECT_EQ(lire_sortie(16), "1010010111000011");
    deselection();
    EXPECT_EQ(genres(), std::vector<Defaut>{Defaut::instruction_incomplete});
}

TEST_F(Puce, LectureUnZeroFictifPuisD15AD0EtDOHautQuandCSBaisse) {
    banc::ecrire_contenu(5, 0xFFFE);
    selection();
    bits("1 10 00010");
    EXPECT_EQ(sortie(), 1);  // the address is not complete yet: DO floats
    lignes(1, 0, 1);
    lignes(1, 1, 1);         // the last address bit is taken
    EXPECT_EQ(sortie(), 0);  // the dummy 0
    lignes(1, 0, 1);
    EXPECT_EQ(sortie(), 0);
    EXPECT_EQ(lire_sortie(16), "1111111111111110");
    deselection();
    EXPECT_EQ(sortie(), 1);
    EXPECT_TRUE(banc::defauts().empty());
}

// DO as the parts' data sheets have it, on a board that pulls it down:
// high-impedance (the pull's low) but from a READ's dummy 0 to CS falling,
// and for the status after a programming instruction, CS raised again:
// busy while the cycle runs, the bus ignored meanwhile, then ready until a
// start bit comes. A chip without status leaves DO to the pull throughout.
TEST_F(Puce, DOLaisseeAuTirageHorsLectureEtStatut) {
    struct Etape {
        const char* quoi;
        std::function<void()> faire;
        bool pilotee;
        int niveau;
    };
    banc::ecrire_contenu(5, 0xFFFE);
    modele::tirer_do(false);
    const std::vector<Etape> etapes = {
        {"powered, CS low", [] {}, false, 0},
        {"CS high after power-up", [] { selection(); }, false, 0},
        {"READ's start, opcode and 5 address bits", [] { bits("1 10 00010"); }, false, 0},
        {"READ's last address bit: the dummy 0", [] { bit(1); }, true, 0},
        {"D15", [] { bit(0); }, true, 1},
        {"D0, and past it", [] { for (int i = 0; i < 15; i++) bit(0); }, true, 0},
        {"CS low after the READ", [] { deselection(); }, false, 0},
        {"CS high after a READ", [] { selection(); }, false, 0},
        {"EWEN, then WRITE's frame", [] { deselection(); instruction(EWEN); selection(); bits(ECRIRE_3_1234); },
         false, 0},
        {"CS low: the cycle begins", [] { deselection(); }, false, 0},
        {"CS high: busy", [] { selection(); }, true, 0},
        {"a start bit during the cycle: still busy", [] { bit(1); }, true, 0},
        {"CS low, high again, the cycle over: ready", [] { deselection(); port_attente(10); selection(); }, true,
         1},
        {"leading zeros: still ready", [] { bit(0); bit(0); }, true, 1},
        {"CS low, then high: ready again", [] { deselection(); selection(); }, true, 1},
        {"a start bit: the status is gone", [] { bit(1); }, false, 0},
        {"the READ it began, CS low, then high", [] { bits("10 000101"); lire_sortie(16); deselection(); selection(); },
         false, 0},
        {"a chip without status: WRITE, CS high in its cycle",
         [] { deselection(); modele::regler_statut(false); instruction(ECRIRE_3_1234); selection(); }, false, 0},
        {"its cycle over", [] { port_attente(10); }, false, 0},
    };
    for (const Etape& e : etapes) {
        SCOPED_TRACE(e.quoi);
        e.faire();
        EXPECT_EQ(modele::do_pilotee(), e.pilotee);
        EXPECT_EQ(sortie(), e.niveau);
    }
    deselection();
    modele::regler_statut(true);
    modele::tirer_do(true);
    EXPECT_EQ(banc::contenu(3), 0x1234);
    EXPECT_EQ(genres(), std::vector<Defaut>{Defaut::instruction_pendant_cycle});
}

TEST_F(Puce, ProgrammationsSansEffacementPrealable) {
    struct Cas {
        const char* nom;
        std::string instruction;
        uint16_t registre3, registre4;  // afterwards; before: 0x0000 and 0x00F0
    };
    for (const Cas& c : {Cas{"WRITE", ECRIRE_3_1234, 0x1234, 0x00F0},
                         Cas{"ERASE", EFFACER_3, 0xFFFF, 0x00F0},
                         Cas{"ERAL", ERAL, 0xFFFF, 0xFFFF},
                         Cas{"WRAL", WRAL_1234, 0x1234, 0x1234}}) {
        SCOPED_TRACE(c.nom);
        banc_neuf();
        lignes(0, 0, 0);
        banc::ecrire_contenu(3, 0x0000);
        banc::ecrire_contenu(4, 0x00F0);
        instruction(EWEN);
        instruction(c.instruction);
        port_attente(10);
        EXPECT_EQ(banc::contenu(3), c.registre3);
        EXPECT_EQ(banc::contenu(4), c.registre4);
        EXPECT_TRUE(banc::defauts().empty());
    }
}

TEST_F(Puce, LeCycleDure10msOccupeAvecCSHautPuisPret) {
    instruction(EWEN);
    instruction(ECRIRE_3_1234);
    EXPECT_TRUE(banc::cycle_en_cours());
    EXPECT_EQ(sortie(), 1);  // CS low: DO floats
    selection();
    EXPECT_EQ(sortie(), 0);  // busy
    passer_ms(9);
    EXPECT_EQ(sortie(), 0);
    EXPECT_TRUE(banc::cycle_en_cours());
    passer_ms(1);
    EXPECT_EQ(sortie(), 1);  // ready
    EXPECT_FALSE(banc::cycle_en_cours());
    deselection();
    EXPECT_EQ(banc::contenu(3), 0x1234);
    EXPECT_TRUE(banc::defauts().empty());
}

TEST_F(Puce, UneInstructionPendantLeCycleEstIgnoree) {
    banc::ecrire_contenu(5, 0x0000);
    instruction(EWEN);
    instruction(ECRIRE_3_1234);
    const uint64_t debut = banc::temps_us();
    selection();
    bits(LIRE_5);
    EXPECT_EQ(lire_sortie(16), "0000000000000000");  // busy, not register 5's bits
    deselection();
    instruction(EFFACER_3);
    port_attente(10);

    EXPECT_EQ(banc::contenu(3), 0x1234);
    EXPECT_EQ(genres(), (std::vector<Defaut>{Defaut::instruction_pendant_cycle,
                                             Defaut::instruction_pendant_cycle}));
    EXPECT_GT(banc::defauts()[0].temps_us, debut);
}

TEST_F(Puce, EWENEtEWDSOuvrentEtFermentLEcriture) {
    banc::ecrire_contenu(3, 0x0000);
    EXPECT_FALSE(banc::ecriture_permise());  // at power-up
    instruction(EWEN);
    EXPECT_TRUE(banc::ecriture_permise());
    instruction(EWDS);
    EXPECT_FALSE(banc::ecriture_permise());
    instruction(ECRIRE_3_1234);
    EXPECT_FALSE(banc::cycle_en_cours());
    port_attente(10);
    EXPECT_EQ(banc::contenu(3), 0x0000);
    EXPECT_EQ(genres(), std::vector<Defaut>{Defaut::ecriture_interdite});
}

TEST_F(Puce, UneInstructionIncompleteNeFaitRien) {
    struct Cas {
        const char* nom;
        std::string debut;
    };
    for (const Cas& c : {Cas{"start bit only", "1"}, Cas{"ERASE, 5 address bits", "1 11 00001"},
                         Cas{"WRITE, 15 data bits", "1 01 000011 000100100011010"},
                         Cas{"WRAL, no data", "1 00 010000"},
                         Cas{"READ, 10 data pulses", LIRE_5 + " 0000000000"}}) {
        SCOPED_TRACE(c.nom);
        banc_neuf();
        lignes(0, 0, 0);
        banc::ecrire_contenu(3, 0x0000);
        instruction(EWEN);
        instruction(c.debut);
        EXPECT_FALSE(banc::cycle_en_cours());
        port_attente(10);
        EXPECT_EQ(banc::contenu(3), 0x0000);
        EXPECT_EQ(genres(), std::vector<Defaut>{Defaut::instruction_incomplete});
    }
}

// Two line states in a row with CS high and the chip idle, as the port
// writes them; the second decides.
TEST_F(Puce, DIDoitResterStableAutourDuFrontMontant) {
    struct Etat {
        int cs, sk, di;
    };
    struct Cas {
        const char* nom;
        Etat avant, apres;
        int defauts_di;
    };
    for (const Cas& c : {Cas{"DI rises while SK stays high", {1, 1, 0}, {1, 1, 1}, 1},
                         Cas{"DI rises as SK rises", {1, 0, 0}, {1, 1, 1}, 1},
                         Cas{"DI falls as SK falls", {1, 1, 1}, {1, 0, 0}, 0},
                         Cas{"all fall together from SK high", {1, 1, 1}, {0, 0, 0}, 0},
                         Cas{"all fall together from SK low", {1, 0, 1}, {0, 0, 0}, 0},
                         Cas{"DI changes while SK stays low", {1, 0, 0}, {1, 0, 1}, 0}}) {
        SCOPED_TRACE(c.nom);
        banc_neuf();
        lignes(0, 0, 0);
        lignes(1, 0, c.avant.di);  // DI set while SK is low
        lignes(c.avant.cs, c.avant.sk, c.avant.di);
        lignes(c.apres.cs, c.apres.sk, c.apres.di);
        EXPECT_EQ(nombre(Defaut::di_instable), c.defauts_di);
    }
}

TEST_F(Puce, LeTempsDuBancUneMicrosecondeParAccesEtLesAttentes) {
    const uint64_t t0 = banc::temps_us();
    port_ecrire(DONNEES, 0xF0);
    port_lire(ETAT);
    port_lire(DONNEES);
    port_ecrire(0x37A, 0x00);
    EXPECT_EQ(banc::temps_us(), t0 + 4);
    port_attente(7);
    EXPECT_EQ(banc::temps_us(), t0 + 4 + 7000);
}

TEST_F(Puce, CouperLAlimentationPendantUnCycleLAbandonne) {
    banc::ecrire_contenu(3, 0x0000);
    instruction(EWEN);
    instruction(ECRIRE_3_1234);
    port_ecrire(DONNEES, 0x00);
    port_attente(10);
    port_ecrire(DONNEES, 0xF0);
    EXPECT_EQ(banc::contenu(3), 0x0000);
    EXPECT_FALSE(banc::cycle_en_cours());
    EXPECT_EQ(genres(), std::vector<Defaut>{Defaut::coupure_pendant_cycle});
}

// EEPROM9X46_SIM_CHIP=none: nothing in the socket. DO floats high whatever
// is sent, powered or not, and nothing sees the lines.
TEST_F(Puce, UnSupportVideLaisseDOHautQuoiQuOnEnvoie) {
    banc_neuf();
    setenv("EEPROM9X46_SIM_CHIP", "none", 1);
    EXPECT_EQ(ouvrir(), "");
    lignes(0, 0, 0);  // the supply pins high
    unsetenv("EEPROM9X46_SIM_CHIP");
    EXPECT_EQ(banc::puce(), banc::Puce::aucune);
    EXPECT_EQ(banc::nb_registres(), 0);

    selection();
    EXPECT_EQ(sortie(), 1);
    bits(LIRE_5);
    EXPECT_EQ(sortie(), 1);  // no dummy 0
    EXPECT_EQ(lire_sortie(16), "1111111111111111");
    deselection();
    instruction(EWEN);
    instruction(ECRIRE_3_1234);
    selection();
    EXPECT_EQ(sortie(), 1);  // no busy either
    deselection();
    port_attente(10);
    EXPECT_FALSE(banc::ecriture_permise());
    EXPECT_FALSE(banc::cycle_en_cours());
    EXPECT_EQ(banc::contenu(3), 0xFFFF);

    port_ecrire(DONNEES, 0x00);
    instruction(LIRE_5, false);  // no chip for the lines to feed either
    EXPECT_EQ(sortie(), 1);
    EXPECT_TRUE(banc::defauts().empty());
}

}  // namespace
