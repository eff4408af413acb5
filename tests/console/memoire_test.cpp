// The memory command keys against the recording port: what goes to the
// chip, in which order, and when each message appears.
#include <gtest/gtest.h>

#include "console_test.h"
#include "link/link9x46.h"

namespace {

std::string message() { return lecture_ecran::texte(5, 23, 76); }
std::string ligne_message(const std::string& texte) {
    std::string s = texte;
    s.resize(76, ' ');
    return s;
}

// The status register answers as a chip whose register r holds 0x1000 + r
// would, for a run of reads from register 0.
void etat_puce_lue() {
    faux_port::etat([](int n) -> uint8_t {
        int registre = n / 16;
        int bit = 15 - n % 16;
        return ((0x1000 + registre) >> bit) & 1 ? 0x08 : 0x00;
    });
}

// The instruction bytes of the frames sent.
std::vector<int> codes_envoyes() {
    std::vector<int> codes;
    for (const faux_port::Trame& t : faux_port::trames()) codes.push_back(t.code);
    return codes;
}

class Memoire : public ::testing::Test {
protected:
    void SetUp() override {
        demarrer_sans_boucle();
        AfficheMessage9x46("avant");
    }
};

TEST_F(Memoire, SupplyOnShowsPleaseWaitDuringTheHalfSecondThenPowered) {
    std::vector<std::string> vus;
    horloge_virtuelle::sur_attente([&](uint16_t) { vus.push_back(message()); });
    std::vector<std::string> table_avant = ecran_vu();
    frapper("1");
    const std::vector<faux_port::Evenement> attendu = {
        faux_port::ecriture(0x378, 0xF0), faux_port::attente(100), faux_port::attente(500)};
    EXPECT_EQ(faux_port::evenements(), attendu);
    ASSERT_EQ(vus.size(), 2u);
    EXPECT_EQ(vus[0], ligne_message("avant"));
    EXPECT_EQ(vus[1], ligne_message("Veuillez patienter..."));
    EXPECT_EQ(message(), ligne_message("M\202moire Aliment\202e..."));
    std::vector<std::string> apres = ecran_vu();
    for (int y = 0; y < 21; y++) EXPECT_EQ(apres[y], table_avant[y]) << "row " << y + 1;

    // Again: the same supply-up, the same messages and waits.
    faux_port::effacer_journal();
    vus.clear();
    frapper("1");
    EXPECT_EQ(faux_port::evenements(), attendu);
    EXPECT_EQ(vus[1], ligne_message("Veuillez patienter..."));
}

TEST_F(Memoire, SupplyOffAtOnce) {
    frapper("1");
    faux_port::effacer_journal();
    horloge_virtuelle::reinitialiser();
    frapper("0");
    EXPECT_EQ(faux_port::evenements(), std::vector<faux_port::Evenement>{faux_port::ecriture(0x378, 0x00)});
    EXPECT_TRUE(horloge_virtuelle::attentes().empty());
    EXPECT_EQ(message(), ligne_message("M\202moire \202teinte..."));
}

TEST_F(Memoire, ReadFillsTheTableBeforeTheMessage) {
    etat_puce_lue();
    std::string pendant;
    std::string table_pendant;
    faux_port::etat([&](int n) -> uint8_t {
        if (n == 0) {
            pendant = message();
            table_pendant = lecture_ecran::texte(3, 5, 27);
        }
        return ((0x1000 + n / 16) >> (15 - n % 16)) & 1 ? 0x08 : 0x00;
    });
    frapper("l");
    EXPECT_EQ(pendant, ligne_message("avant"));
    EXPECT_EQ(table_pendant, "| $FFFF $FFFF $FFFF $FFFF |");
    EXPECT_EQ(lecture_ecran::texte(3, 5, 27), "| $1000 $1001 $1002 $1003 |");
    EXPECT_EQ(lecture_ecran::texte(3, 20, 27), "| $103C $103D $103E $103F |");
    EXPECT_EQ(message(), ligne_message("M\202moire lue..."));
    std::vector<int> codes = codes_envoyes();
    ASSERT_EQ(codes.size(), 64u);
    for (int r = 0; r < 64; r++) EXPECT_EQ(codes[r], 0x80 | r);
}

TEST_F(Memoire, ProgramSendsTheImageAndRedrawsItAfterward) {
    for (int i = 0; i < 64; i++) buffer9x46[i] = static_cast<uint16_t>(0xC000 + i);
    std::string pendant;
    horloge_virtuelle::sur_attente([&](uint16_t) {
        if (pendant.empty()) pendant = message();
    });
    frapper("T");
    frapper("P");
    EXPECT_EQ(pendant, ligne_message("avant"));
    std::vector<int> codes = codes_envoyes();
    ASSERT_EQ(codes.size(), 16u);
    for (int r = 0; r < 16; r++) EXPECT_EQ(codes[r], 0x40 | r);
    EXPECT_EQ(horloge_virtuelle::attentes(), std::vector<uint16_t>(16, 10));
    EXPECT_EQ(lecture_ecran::texte(3, 20, 27), "|          $C00F          |");
    EXPECT_EQ(message(), ligne_message("M\202moire programm\202e..."));
    for (int i = 0; i < 64; i++) EXPECT_EQ(buffer9x46[i], 0xC000 + i);
}

TEST_F(Memoire, EraseAllThenReadsTheChipBack) {
    etat_puce_lue();
    frapper("E");
    std::vector<int> codes = codes_envoyes();
    ASSERT_EQ(codes.size(), 65u);
    EXPECT_EQ(codes[0], 0x20);
    for (int r = 0; r < 64; r++) EXPECT_EQ(codes[1 + r], 0x80 | r);
    EXPECT_EQ(horloge_virtuelle::attentes(), std::vector<uint16_t>{10});
    EXPECT_EQ(lecture_ecran::texte(3, 5, 27), "| $1000 $1001 $1002 $1003 |");
    EXPECT_EQ(message(), ligne_message("M\202moire effac\202e..."));
}

TEST_F(Memoire, UnlockAndLockSendOneInstructionEachAndLeaveTheTable) {
    const struct { const char* touche; int code; const char* texte; } cas[] = {
        {"F", 0x30, "Donn\202es non v\202rouill\202es..."},
        {"O", 0x00, "Donn\202es v\202rouill\202es..."},
    };
    for (auto c : cas) {
        SetUp();
        std::vector<std::string> avant = ecran_vu();
        frapper(c.touche);
        EXPECT_EQ(codes_envoyes(), std::vector<int>{c.code}) << c.touche;
        EXPECT_EQ(horloge_virtuelle::attentes(), std::vector<uint16_t>{10});
        EXPECT_EQ(message(), ligne_message(c.texte));
        std::vector<std::string> apres = ecran_vu();
        for (int y = 0; y < 21; y++) EXPECT_EQ(apres[y], avant[y]) << c.touche << " row " << y + 1;
    }
}

TEST_F(Memoire, EraseOneRegisterPromptsAtColumn5AndEchoesFromColumn31) {
    etat_puce_lue();
    struct Vue { std::string ligne; int x, y; };
    std::vector<Vue> vues;
    faux_terminal::sur_attente([&] {
        vues.push_back({message(), ecran::curseur_x(), ecran::curseur_y()});
    });
    faux_terminal::taper(std::vector<int>{'Z', '4', 13});
    clavier9x46();
    // Asked for Z, then for each character of the number, then for the Enter.
    ASSERT_EQ(vues.size(), 3u);
    EXPECT_EQ(vues[1].ligne, ligne_message("Case \205 effacer (0 \205 63) : "));
    EXPECT_EQ(vues[1].x, 31);
    EXPECT_EQ(vues[1].y, 23);
    EXPECT_EQ(vues[2].ligne, ligne_message("Case \205 effacer (0 \205 63) : 4"));
    EXPECT_EQ(vues[2].x, 32);
    std::vector<int> codes = codes_envoyes();
    ASSERT_EQ(codes.size(), 65u);
    EXPECT_EQ(codes[0], 0xC4);
    EXPECT_EQ(horloge_virtuelle::attentes(), std::vector<uint16_t>{10});
    EXPECT_EQ(message(), ligne_message("Effacement de la case 4"));
    EXPECT_EQ(lecture_ecran::texte(3, 5, 27), "| $1000 $1001 $1002 $1003 |");
    // The Enter that ended the number is the next key: it clears the line.
    clavier9x46();
    EXPECT_EQ(message(), ligne_message(""));
}

}  // namespace
