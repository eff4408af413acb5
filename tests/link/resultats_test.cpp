// The link's whole-memory operations and what they report, on the recording
// port: a chip answers through the status register the test gives it.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "link/link9x46.h"
#include "platform/port.h"
#include "platform/signaux/signaux.h"
#include "tests/support/faux_port.h"
#include "tests/support/horloge_virtuelle.h"

namespace {

constexpr uint8_t DO_HAUT = 0x08;

// A chip that answers every READ: 17 status reads a register, the dummy 0
// then bits 15 to 0 of the value the test gives for that read's register.
// Reads are counted from the first READ the test looks at.
void puce_qui_repond(std::vector<uint16_t> valeurs) {
    faux_port::etat([valeurs](int lecture) -> uint8_t {
        const size_t registre = static_cast<size_t>(lecture / 17) % valeurs.size();
        const int rang = lecture % 17;
        if (rang == 0) return 0x00;  // the dummy 0: the chip is there
        return (valeurs[registre] >> (16 - rang)) & 1 ? DO_HAUT : 0x00;
    });
}

// Each look at the ready status after a programming instruction: busy at
// its first sample, ready at the next, as a chip that shows its status.
void avec_statut() {
    faux_port::statut([](int n) -> uint8_t { return n % 2 == 0 ? 0x00 : DO_HAUT; });
}

void sans_puce() {
    faux_port::etat([](int) -> uint8_t { return 0xFF; });  // DO floats high
}

std::vector<uint8_t> codes_envoyes() {
    std::vector<uint8_t> v;
    for (const faux_port::Trame& t : faux_port::trames()) v.push_back(t.code);
    return v;
}

class Resultats : public ::testing::Test {
protected:
    void SetUp() override {
        faux_port::reinitialiser();
        oublier_signal_de_fin();
        SetPort(0x378);
        AlimON();
        faux_port::effacer_journal();
        horloge_virtuelle::reinitialiser();
        ChoisirType9x46(TYPES9x46[0]);
        ChoisirCycleFixe9x46(0);
    }
    void TearDown() override {
        oublier_signal_de_fin();
        ChoisirCycleFixe9x46(0);
    }
    uint16_t relu[64] = {};
    uint8_t differe[64] = {};
};

std::vector<uint16_t> suite(std::initializer_list<uint16_t> v) { return v; }

TEST_F(Resultats, UneLectureDontChaqueRegistreRepondEstFaite) {
    puce_qui_repond({0x1234, 0xABCD, 0x0000, 0xFFFF});
    const Bilan9x46 b = LireAvecPresence(relu, 4);
    EXPECT_EQ(b.resultat, RESULTAT_FAIT);
    EXPECT_EQ(b.nb_faits, 4);
    EXPECT_EQ(std::vector<uint16_t>(relu, relu + 4), suite({0x1234, 0xABCD, 0x0000, 0xFFFF}));
    EXPECT_EQ(codes_envoyes(), (std::vector<uint8_t>{0x80, 0x81, 0x82, 0x83}));
}

TEST_F(Resultats, SansPuceChaqueOperationLeDitEtLitCeQueDOMontre) {
    sans_puce();
    EXPECT_EQ(LireAvecPresence(relu, 16).resultat, RESULTAT_SANS_REPONSE);
    EXPECT_EQ(relu[0], 0xFFFF);
    const uint16_t image[16] = {0x1111};
    // DO high at once, as a chip without status: its fixed wait, then READs
    // that never answer, up to the bound: the first WRITE is the only one.
    faux_port::effacer_journal();
    const Bilan9x46 p = ProgrammerEtVerifier(image, 16, relu, differe);
    EXPECT_EQ(p.resultat, RESULTAT_SANS_REPONSE);
    // Its frame went out: counted as sent, its cycle maybe running.
    EXPECT_EQ(p.nb_faits, 1);
    EXPECT_EQ(CycleEnSuspens9x46(), 0);
    EXPECT_EQ(p.nb_differences, 0);
    EXPECT_EQ(codes_envoyes(), (std::vector<uint8_t>{0x40, 0x80, 0x80}));
    EXPECT_EQ(horloge_virtuelle::attentes(), (std::vector<uint16_t>{10, 10}));
    EXPECT_EQ(EffacerEtVerifier(16, relu, differe).resultat, RESULTAT_SANS_REPONSE);
    EXPECT_EQ(EffacerCaseEtVerifier(3, 16, relu, differe).resultat, RESULTAT_SANS_REPONSE);
}

// A chip that shows busy but keeps some old values (worn registers): the
// read-back names each register that is not what was programmed.
TEST_F(Resultats, UneProgrammationQuiNePrendPasDitQuellesCasesDifferent) {
    const uint16_t image[4] = {0x1234, 0xFFFF, 0x0000, 0xABCD};
    puce_qui_repond({0xFFFF, 0xFFFF, 0xFFFF, 0xABCD});  // what the chip kept
    avec_statut();
    const Bilan9x46 b = ProgrammerEtVerifier(image, 4, relu, differe);
    EXPECT_EQ(b.resultat, RESULTAT_DIFFERE);
    EXPECT_EQ(b.nb_faits, 4);
    EXPECT_EQ(b.nb_differences, 2);
    EXPECT_EQ(std::vector<uint8_t>(differe, differe + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
    // Four WRITEs, each ended by its look at the status, then four READs.
    EXPECT_EQ(codes_envoyes(), (std::vector<uint8_t>{0x40, 0x41, 0x42, 0x43, 0x80, 0x81, 0x82, 0x83}));
    EXPECT_TRUE(horloge_virtuelle::attentes().empty());
}

// Never busy, and the first register reads back as it was: a locked chip.
// The run stops there, one WRITE and its check sent, in the type's fixed
// wait or the one given.
TEST_F(Resultats, UnePuceVerrouilleeEstVueAuPremierRegistre) {
    const struct {
        const char* nom;
        const TypeMemoire9x46* type;
        uint8_t cycle_ms;
        uint16_t attente;
    } cas[] = {
        {"NMC9346", &TYPES9x46[0], 0, 10},
        {"NMC9346, --cycle-ms 3", &TYPES9x46[0], 3, 3},
        {"93C46 x16", TypeDeNom9x46("93c46", 16), 0, 10},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        SetUp();
        ChoisirType9x46(*c.type);
        ChoisirCycleFixe9x46(c.cycle_ms);
        const uint16_t image[4] = {0x0012, 0x0034, 0x0056, 0x0078};
        puce_qui_repond({0x00FF, 0x00FF, 0x00FF, 0x00FF});
        const Bilan9x46 b = ProgrammerEtVerifier(image, 4, relu, differe);
        EXPECT_EQ(b.resultat, RESULTAT_VERROUILLEE);
        EXPECT_EQ(b.nb_faits, 0);
        EXPECT_EQ(codes_envoyes().size(), 2u);  // the WRITE of register 0, then its READ
        EXPECT_EQ(horloge_virtuelle::attentes(), std::vector<uint16_t>{c.attente});
    }
}

// A chip without status that takes each value: its fixed wait and a READ of
// the register after each WRITE, then the read-back; one whose cycle outlasts
// the fixed wait ignores the first READ and answers the next: still busy.
TEST_F(Resultats, UnePuceSansStatutEstRelueApresSonAttente) {
    const uint16_t image[2] = {0x0001, 0x8000};
    puce_qui_repond({0x0001, 0x8000});
    Bilan9x46 b = ProgrammerEtVerifier(image, 2, relu, differe);
    EXPECT_EQ(b.resultat, RESULTAT_FAIT);
    EXPECT_EQ(codes_envoyes(), (std::vector<uint8_t>{0x40, 0x80, 0x41, 0x81, 0x80, 0x81}));
    EXPECT_EQ(horloge_virtuelle::attentes(), (std::vector<uint16_t>{10, 10}));

    SetUp();
    // The first READ floats high (ignored by a busy chip), then answers
    // $0001, what register 0 was sent.
    faux_port::etat([](int lecture) -> uint8_t { return lecture < 17 ? 0xFF : lecture % 17 == 16 ? 0x08 : 0x00; });
    b = ProgrammerEtVerifier(image, 2, relu, differe);
    EXPECT_EQ(b.resultat, RESULTAT_OCCUPEE_SANS_STATUT);
    // Its cycle ended late: register 0 is written, and no cycle runs.
    EXPECT_EQ(b.nb_faits, 1);
    EXPECT_EQ(CycleEnSuspens9x46(), -1);
    EXPECT_EQ(codes_envoyes(), (std::vector<uint8_t>{0x40, 0x80, 0x80}));
    EXPECT_EQ(horloge_virtuelle::attentes(), (std::vector<uint16_t>{10, 10}));
}

TEST_F(Resultats, UneProgrammationQuiPrendEstFaite) {
    const uint16_t image[3] = {0x0001, 0x8000, 0x5A5A};
    puce_qui_repond({0x0001, 0x8000, 0x5A5A});
    avec_statut();
    const Bilan9x46 b = ProgrammerEtVerifier(image, 3, relu, differe);
    EXPECT_EQ(b.resultat, RESULTAT_FAIT);
    EXPECT_EQ(b.nb_differences, 0);
    EXPECT_EQ(std::vector<uint8_t>(differe, differe + 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(Resultats, UnEffacementVerifieQueToutEstAFFFF) {
    puce_qui_repond({0xFFFF, 0x0F0F, 0xFFFF, 0xFFFF});
    avec_statut();
    Bilan9x46 b = EffacerEtVerifier(4, relu, differe);
    EXPECT_EQ(b.resultat, RESULTAT_DIFFERE);
    EXPECT_EQ(b.nb_differences, 1);
    EXPECT_EQ(differe[1], 1);
    EXPECT_EQ(codes_envoyes(), (std::vector<uint8_t>{0x20, 0x80, 0x81, 0x82, 0x83}));

    faux_port::effacer_journal();
    puce_qui_repond({0xFFFF});
    EXPECT_EQ(EffacerEtVerifier(4, relu, differe).resultat, RESULTAT_FAIT);

    // Never busy and not blank: the ERAL was refused. The READ after the
    // fixed wait, then the read-back.
    SetUp();
    puce_qui_repond({0xFFFF, 0x0F0F, 0xFFFF, 0xFFFF});
    b = EffacerEtVerifier(4, relu, differe);
    EXPECT_EQ(b.resultat, RESULTAT_VERROUILLEE);
    EXPECT_EQ(codes_envoyes(), (std::vector<uint8_t>{0x20, 0x80, 0x80, 0x81, 0x82, 0x83}));
}

// Only the erased register is checked, and only inside the run read back.
TEST_F(Resultats, UnEffacementDeCaseNeRegardeQueCetteCase) {
    puce_qui_repond({0x1111, 0x2222, 0xFFFF, 0x4444});
    avec_statut();
    EXPECT_EQ(EffacerCaseEtVerifier(2, 4, relu, differe).resultat, RESULTAT_FAIT);
    Bilan9x46 b = EffacerCaseEtVerifier(3, 4, relu, differe);
    EXPECT_EQ(b.resultat, RESULTAT_DIFFERE);
    EXPECT_EQ(b.nb_differences, 1);
    EXPECT_EQ(std::vector<uint8_t>(differe, differe + 4), (std::vector<uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(EffacerCaseEtVerifier(40, 4, relu, differe).resultat, RESULTAT_FAIT);  // beyond the run
    EXPECT_EQ(codes_envoyes()[0], 0xC2);
}

// A signal to end the program stops a programming run once the register in
// flight has had its wait: nothing more is written, nothing read back. The
// signal comes during the third register's wait, or as its WRITE frame
// ends, before the wait: that register still gets it, so that what follows
// the run (EWDS, the supply off) never lands in a programming cycle.
TEST_F(Resultats, UnSignalArreteLaProgrammationEntreDeuxRegistres) {
    for (const bool pendant_la_trame : {false, true}) {
        SetUp();
        // A chip without status that takes each value: each register's
        // fixed wait, then its READ.
        puce_qui_repond({0x1234});
        int attentes = 0;
        horloge_virtuelle::sur_attente([&](uint16_t) {
            if (++attentes == 3 && !pendant_la_trame) noter_signal_de_fin(SIGTERM);
        });
        // The end of a frame: CS falls after a clock since it rose.
        int fins = 0;
        bool cs = false, horloge = false;
        faux_port::sur_ecriture([&](uint16_t adresse, uint8_t valeur) {
            if (adresse != 0x378) return;
            if (!cs && (valeur & 0x04)) horloge = false;
            if (cs && (valeur & 0x02)) horloge = true;
            // The fifth frame: the third WRITE, after two WRITEs and their READs.
            if (cs && !(valeur & 0x04) && horloge && ++fins == 5 && pendant_la_trame) noter_signal_de_fin(SIGTERM);
            cs = valeur & 0x04;
        });
        uint16_t image[64];
        for (uint16_t& v : image) v = 0x1234;
        const Bilan9x46 b = ProgrammerEtVerifier(image, 64, relu, differe);
        EXPECT_EQ(b.resultat, RESULTAT_INTERROMPU) << pendant_la_trame;
        EXPECT_EQ(b.nb_faits, 3) << pendant_la_trame;
        EXPECT_EQ(codes_envoyes(), (std::vector<uint8_t>{0x40, 0x80, 0x41, 0x81, 0x42, 0x82})) << pendant_la_trame;
        EXPECT_EQ(horloge_virtuelle::attentes(), (std::vector<uint16_t>{10, 10, 10})) << pendant_la_trame;
        // The run's last act on the port is the READ that follows the third
        // register's wait: its end state.
        EXPECT_EQ(faux_port::evenements().back(), faux_port::ecriture(0x378, 0xF0)) << pendant_la_trame;
        EXPECT_EQ(LireAvecPresence(relu, 64).resultat, RESULTAT_INTERROMPU);
        faux_port::sur_ecriture(nullptr);
        horloge_virtuelle::sur_attente(nullptr);
        oublier_signal_de_fin();
    }
}

// The progress is told a register once it is done: its frame ended and, for
// a WRITE, its wait over; never the register in flight.
TEST_F(Resultats, LeSuiviNeCompteQueLesRegistresFaits) {
    puce_qui_repond({0x1234, 0xABCD});
    std::vector<std::string> ecarts;
    int appels = 0;
    static std::function<void(uint8_t, uint16_t, uint16_t)> verifier;
    verifier = [&](uint8_t ecriture, uint16_t faits, uint16_t nb_reg) {
        appels++;
        // This chip shows no status: each WRITE is followed by its fixed wait
        // and a READ of its register, which are not the read-back's.
        size_t trames = 0, ecritures = 0;
        for (const faux_port::Trame& t : faux_port::trames()) {
            ecritures += (t.code & 0xC0) == 0x40;
            trames += ecriture ? (t.code & 0xC0) == 0x40 : (t.code & 0xC0) == 0x80;
        }
        if (!ecriture) trames -= ecritures;
        const size_t attentes = horloge_virtuelle::attentes().size();
        if (trames != faits || (ecriture && attentes != faits) || nb_reg != 8)
            ecarts.push_back(std::string(ecriture ? "write" : "read") + " told " + std::to_string(faits) +
                             " with " + std::to_string(trames) + " frames and " + std::to_string(attentes) +
                             " waits");
    };
    SuiviRegistre9x46 = [](uint8_t e, uint16_t f, uint16_t n) { verifier(e, f, n); };
    const uint16_t image[8] = {0x1234, 0xABCD, 0x1234, 0xABCD, 0x1234, 0xABCD, 0x1234, 0xABCD};
    EXPECT_EQ(ProgrammerEtVerifier(image, 8, relu, nullptr).resultat, RESULTAT_FAIT);
    faux_port::effacer_journal();
    EXPECT_EQ(LireAvecPresence(relu, 8).resultat, RESULTAT_FAIT);
    SuiviRegistre9x46 = nullptr;
    // 8 written, 8 read back, 8 read.
    EXPECT_EQ(appels, 24);
    EXPECT_EQ(ecarts, std::vector<std::string>{});
}

}  // namespace
