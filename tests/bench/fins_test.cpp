// How a programming run ends, against what the bench's chip did: the
// registers counted as sent are those whose cycle began, wherever the port
// fails or the chip stops answering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link9x46.h"
#include "modele/puce9x46.h"
#include "pilote.h"

namespace {

constexpr uint16_t NB = 8;

uint16_t valeur(int r) { return static_cast<uint16_t>(0x1200 + r); }

// The registers whose cycle began: those that hold their new value, and the
// one whose cycle still runs.
int cycles_commences() {
    int n = 0;
    for (int r = 0; r < NB; r++) n += modele::contenu(r) == valeur(r);
    return n + (modele::cycle_en_cours() ? 1 : 0);
}

// The chip taken out of the socket as register retirer_apres's cycle ends.
int retirer_apres = -1;
void fin_de_cycle(uint64_t, int premier, int) {
    if (premier == retirer_apres) modele::choisir_type(nullptr);
}

class Fins : public ::testing::Test {
protected:
    void SetUp() override {
        pilote::banc_neuf();
        modele::regler_cycle(2000);
        SetPort(0x378);
        AlimON();
        for (int r = 0; r < NB; r++) image[r] = valeur(r);
    }
    void TearDown() override {
        banc::defaillir_apres(-1);
        modele::tirer_do(true);
        modele::observer({nullptr, nullptr});
        retirer_apres = -1;
        ChoisirCycleFixe9x46(0);
        pilote::banc_neuf();
    }
    uint16_t image[NB] = {};
    uint16_t relu[NB] = {};
};

// The port failing at every access of the first registers' WRITEs, looks
// and the run's end: the count is the chip's, one more than the registers
// finished whenever the frame in flight had reached it.
TEST_F(Fins, APortFaultMidWriteCountsEveryCycleThatBegan) {
    long total = 0;  // the accesses of a whole run, once one goes through
    int vus = 0;     // runs the port cut in the middle of the writes
    for (int avant = 0; avant < 100000; avant += 7) {
        SCOPED_TRACE("the port fails after " + std::to_string(avant) + " accesses");
        pilote::banc_neuf();
        modele::regler_cycle(2000);
        SetPort(0x378);
        AlimON();
        Commande(ENABLE);
        banc::defaillir_apres(avant);
        const Bilan9x46 b = ProgrammerEtVerifier(image, NB, relu, nullptr);
        if (b.resultat != RESULTAT_PORT) {
            total = avant;
            EXPECT_EQ(b.resultat, RESULTAT_FAIT);
            break;
        }
        EXPECT_EQ(b.nb_faits, cycles_commences());
        // No register counted that the chip was not sent, nor one missed.
        if (b.nb_faits > 0 && b.nb_faits < NB) vus++;
        banc::defaillir_apres(-1);
    }
    EXPECT_GT(total, 0) << "the sweep never reached the run's end";
    EXPECT_GT(vus, 50) << "too few faults in the middle of the writes";
}

// The same for a WRAL: every register counts once its frame has reached
// the chip, none before.
TEST_F(Fins, APortFaultAroundAWralCountsTheWholeChipOrNothing) {
    const TypeMemoire9x46* type = nullptr;
    for (int i = 0; i < NB_TYPES9x46 && !type; i++)
        if (TypeAWral9x46(TYPES9x46[i]) && TYPES9x46[i].bits_donnees == 16) type = &TYPES9x46[i];
    ASSERT_NE(type, nullptr);
    ChoisirType9x46(*type);
    std::vector<uint16_t> lu(type->nb_registres);
    int avant_la_trame = 0, apres = 0;
    for (int avant = 0; avant < 400; avant++) {
        SCOPED_TRACE("the port fails after " + std::to_string(avant) + " accesses");
        pilote::banc_neuf();
        banc::choisir_type(*type);
        modele::regler_cycle(2000);
        SetPort(0x378);
        AlimON();
        Commande(ENABLE);
        banc::defaillir_apres(avant);
        const Bilan9x46 b = RemplirWralEtVerifier(0x1234, type->nb_registres, lu.data(), nullptr);
        banc::defaillir_apres(-1);
        if (b.resultat != RESULTAT_PORT) break;
        const bool commence = modele::cycle_en_cours() || modele::contenu(0) == 0x1234;
        EXPECT_EQ(b.nb_faits, commence ? type->nb_registres : 0);
        (commence ? apres : avant_la_trame)++;
    }
    EXPECT_GT(avant_la_trame, 10);
    EXPECT_GT(apres, 10);
    ChoisirType9x46(TYPES9x46[0]);
}

// The chip taken out as register k's cycle ends. With a status and DO
// pulled up, the look sees ready, and the next WRITE goes to an empty
// socket that never answers: it counts as sent, its cycle as maybe
// running. Pulled down, the look at register k sees busy until the bound.
// Without status and DO pulled up, register k's check after the fixed wait
// finds nothing; pulled down, DO is the pull's from the first look, which
// sees busy until the bound. Either way the chip's own cycles are all counted,
// and the register named is one whose cycle may not have run whole.
TEST_F(Fins, AChipThatStopsAnsweringEndsWithTheRegisterInFlight) {
    const struct {
        bool haut;
        bool statut;
        int k;
        Resultat9x46 resultat;
        int faits;
        int suspens;
    } cas[] = {
        {true, true, 0, RESULTAT_SANS_REPONSE, 2, 1},   {true, true, 4, RESULTAT_SANS_REPONSE, 6, 5},
        {false, true, 0, RESULTAT_OCCUPEE, 1, 0},       {false, true, 4, RESULTAT_OCCUPEE, 5, 4},
        {true, false, 2, RESULTAT_SANS_REPONSE, 3, 2},
        // A chip without status leaves DO to the board: pulled down, the
        // poll after the first WRITE sees busy until its bound.
        {false, false, 2, RESULTAT_OCCUPEE, 1, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(std::string(c.haut ? "up" : "down") + (c.statut ? ", status" : ", no status") +
                     ", out after register " + std::to_string(c.k));
        pilote::banc_neuf();
        modele::observer({nullptr, fin_de_cycle});
        modele::tirer_do(c.haut);
        modele::regler_cycle(2000);
        modele::regler_statut(c.statut);
        ChoisirCycleFixe9x46(3);
        SetPort(0x378);
        AlimON();
        Commande(ENABLE);
        retirer_apres = c.k;
        const Bilan9x46 b = ProgrammerEtVerifier(image, NB, relu, nullptr);
        EXPECT_EQ(b.resultat, c.resultat);
        EXPECT_EQ(b.nb_faits, c.faits);
        EXPECT_EQ(CycleEnSuspens9x46(), c.suspens);
        retirer_apres = -1;
    }
}

// A chip without status slower than the fixed wait: one of 15 ms answers
// at the second look, register 0 written and counted, no cycle left; one of
// 30 ms never answers within 25 ms, register 0 counted as sent and its cycle
// left running, cut by the supply going off.
TEST_F(Fins, AChipWithoutStatusSlowerThanTheFixedWait) {
    const struct {
        uint32_t cycle_us;
        Resultat9x46 resultat;
        int suspens;
        bool coupe;  // the supply cut the cycle
    } cas[] = {
        {15000, RESULTAT_OCCUPEE_SANS_STATUT, -1, false},
        {30000, RESULTAT_SANS_REPONSE, 0, true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(std::to_string(c.cycle_us) + " us");
        pilote::banc_neuf();
        modele::regler_cycle(c.cycle_us);
        modele::regler_statut(false);
        SetPort(0x378);
        AlimON();
        Commande(ENABLE);
        const Bilan9x46 b = ProgrammerEtVerifier(image, NB, relu, nullptr);
        EXPECT_EQ(b.resultat, c.resultat);
        EXPECT_EQ(b.nb_faits, 1);
        EXPECT_EQ(CycleEnSuspens9x46(), c.suspens);
        EXPECT_EQ(cycles_commences(), 1);
        AlimOFF();
        bool coupe = false;
        for (const banc::Releve& r : banc::defauts()) coupe |= r.genre == banc::Defaut::coupure_pendant_cycle;
        EXPECT_EQ(coupe, c.coupe);
        EXPECT_EQ(modele::contenu(0), c.coupe ? 0xFFFF : valeur(0));
    }
}

}  // namespace
