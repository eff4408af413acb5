// Whether a chip is there, whatever the board's pull on DO: each check the
// commands rest on, against the bench's chip with DO pulled up or down, a
// chip in the socket or none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/link9x46.h"
#include "modele/puce9x46.h"
#include "pilote.h"

namespace {

const TypeMemoire9x46& type_nomme(const char* nom, uint8_t bits_donnees) {
    for (int i = 0; i < NB_TYPES9x46; i++)
        if (std::strcmp(TYPES9x46[i].nom, nom) == 0 && TYPES9x46[i].bits_donnees == bits_donnees) return TYPES9x46[i];
    return TYPES9x46[0];
}

class Presence : public ::testing::Test {
protected:
    void SetUp() override { pilote::banc_neuf(); }
    void TearDown() override {
        modele::tirer_do(true);
        ChoisirType9x46(TYPES9x46[0]);
        ChoisirCycleFixe9x46(0);
        pilote::banc_neuf();
    }
};

// What each check says, by pull, socket and type: an empty socket is no
// answer either way, DO held low named as such; a chip whose register 0 is
// $0000 (low at every sample of its READ) answers with DO pulled up. With
// DO pulled down a chip is no better than an empty socket: its DO is
// high-impedance until the dummy 0, so the board's pull shows low before
// any part's address is out, as DO held low does.
TEST_F(Presence, AnEmptySocketIsNoAnswerWhateverThePull) {
    const struct {
        const char* nom;
        bool haut;             // the board's pull on DO
        const char* type;      // the type the program is told
        uint8_t bits_donnees;
        bool puce;             // the socket holds a chip of that type, every register $0000
        Resultat9x46 verdict;  // the type check's, and the read's
        int largeur;           // the walk's (detect)
        uint8_t basse;         // DO held low said
    } cas[] = {
        {"up, empty", true, "NMC9346", 16, false, RESULTAT_SANS_REPONSE, 0, 0},
        {"down, empty", false, "NMC9346", 16, false, RESULTAT_SANS_REPONSE, 0, 1},
        {"up, chip of zeros", true, "NMC9346", 16, true, RESULTAT_FAIT, 6, 0},
        {"down, chip of zeros", false, "NMC9346", 16, true, RESULTAT_SANS_REPONSE, 0, 1},
        {"up, empty", true, "93C56", 16, false, RESULTAT_SANS_REPONSE, 0, 0},
        {"down, empty", false, "93C56", 16, false, RESULTAT_SANS_REPONSE, 0, 1},
        {"up, chip of zeros", true, "93C56", 16, true, RESULTAT_FAIT, 8, 0},
        {"down, chip of zeros", false, "93C56", 16, true, RESULTAT_SANS_REPONSE, 0, 1},
        {"down, empty", false, "93C66", 8, false, RESULTAT_SANS_REPONSE, 0, 1},
        {"down, chip of zeros", false, "93C66", 8, true, RESULTAT_SANS_REPONSE, 0, 1},
        {"up, chip of zeros", true, "93C66", 8, true, RESULTAT_FAIT, 9, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(std::string(c.nom) + ", " + c.type + " x" + std::to_string(c.bits_donnees));
        pilote::banc_neuf();
        modele::tirer_do(c.haut);
        const TypeMemoire9x46& type = type_nomme(c.type, c.bits_donnees);
        ChoisirType9x46(type);
        if (c.puce) {
            banc::choisir_type(type);
            for (int r = 0; r < type.nb_registres; r++) banc::ecrire_contenu(r, 0x0000);
        } else {
            banc::choisir_puce(banc::Puce::aucune);
        }
        SetPort(0x378);
        AlimON();
        const uint16_t nb = TypeCourant9x46().nb_registres;

        const Bilan9x46 verification = VerifierType9x46();
        EXPECT_EQ(verification.resultat, c.verdict) << "the type check";
        EXPECT_EQ(DoBloqueeBasse9x46(), c.basse) << "the type check";

        std::vector<uint16_t> lu(nb, 0x5555);
        const Bilan9x46 lecture = LireAvecPresence(lu.data(), nb);
        EXPECT_EQ(lecture.resultat, c.verdict) << "the read";
        EXPECT_EQ(DoBloqueeBasse9x46(), c.basse) << "the read";
        if (c.verdict == RESULTAT_FAIT) {
            EXPECT_EQ(lu, std::vector<uint16_t>(nb, 0x0000));
        }

        EXPECT_EQ(LargeurAdresse9x46(LARGEUR_MAX9x46), c.largeur) << "the walk";
        EXPECT_EQ(DoBloqueeBasse9x46(), c.basse) << "the walk";

        // The check that follows a chip's fixed wait: a chip of zeros
        // answers where it is read at all, an empty socket never does.
        uint16_t valeur = 0x5555;
        ChoisirCycleFixe9x46(1);
        EXPECT_EQ(VerifierApresAttenteFixe(0, &valeur), c.verdict)
            << "the check after the fixed wait";
        ChoisirCycleFixe9x46(0);
        AlimOFF();
        // A chip refused as DO held low has had the walk's READ ended after
        // the address bits an empty socket gets, short of its data: that
        // alone, which changes nothing in it.
        for (const banc::Releve& r : banc::defauts())
            EXPECT_TRUE(c.puce && c.basse && r.genre == banc::Defaut::instruction_incomplete)
                << "the chip saw a fault: " << modele::nom(r.genre);
        if (c.puce) {
            for (int r = 0; r < type.nb_registres; r++) ASSERT_EQ(modele::contenu(r), 0x0000) << "register " << r;
        }
    }
}

// A chip of another width is told by its width with DO pulled up: the
// NMC9346 in a 93C56's place. With DO pulled down the same chip shows the
// pull until its dummy 0, low from the first address bit: DO held low, no
// type named.
TEST_F(Presence, ANarrowerChipIsAnotherTypeOnlyWithDOPulledUp) {
    for (const bool haut : {true, false}) {
        SCOPED_TRACE(haut ? "up" : "down");
        pilote::banc_neuf();
        modele::tirer_do(haut);
        banc::choisir_type(type_nomme("NMC9346", 16));
        for (int r = 0; r < 64; r++) banc::ecrire_contenu(r, 0x0000);
        ChoisirType9x46(type_nomme("93C56", 16));
        SetPort(0x378);
        AlimON();
        const Bilan9x46 b = VerifierType9x46();
        EXPECT_EQ(b.resultat, haut ? RESULTAT_AUTRE_TYPE : RESULTAT_SANS_REPONSE);
        EXPECT_EQ(b.largeur, haut ? 6 : 0);
        EXPECT_EQ(DoBloqueeBasse9x46(), haut ? 0 : 1);
        AlimOFF();
    }
}

}  // namespace
