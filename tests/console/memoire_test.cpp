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

// The status register as a chip answers a run of reads from register 0:
// 17 reads a register, the dummy bit (low: the chip answers) and then D15 to
// D0 of contenu(r).
uint8_t etat_puce(int n, uint16_t (*contenu)(int)) {
    const int registre = n / 17, k = n % 17;
    if (k == 0) return 0x00;
    return (contenu(registre) >> (16 - k)) & 1 ? 0x08 : 0x00;
}

uint16_t contenu_1000(int r) { return static_cast<uint16_t>(0x1000 + r); }

// A chip whose register r holds 0x1000 + r.
void etat_puce_lue() {
    faux_port::etat([](int n) { return etat_puce(n, contenu_1000); });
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
        return etat_puce(n, contenu_1000);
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

TEST_F(Memoire, ProgramSendsTheImageReadsItBackAndRedrawsItAfterward) {
    for (int i = 0; i < 64; i++) buffer9x46[i] = static_cast<uint16_t>(0xC000 + i);
    // The chip took what was sent.
    faux_port::etat([](int n) {
        return etat_puce(n, [](int r) { return static_cast<uint16_t>(0xC000 + r); });
    });
    std::string pendant;
    horloge_virtuelle::sur_attente([&](uint16_t) {
        if (pendant.empty()) pendant = message();
    });
    frapper("T");
    frapper("P");
    EXPECT_EQ(pendant, ligne_message("avant"));
    // The 16 WRITEs, then the 16 READs of the check.
    std::vector<int> codes = codes_envoyes();
    ASSERT_EQ(codes.size(), 32u);
    for (int r = 0; r < 16; r++) EXPECT_EQ(codes[r], 0x40 | r);
    for (int r = 0; r < 16; r++) EXPECT_EQ(codes[16 + r], 0x80 | r);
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
    // The chip kept its content: the table shows it, and the message says so.
    EXPECT_EQ(lecture_ecran::texte(3, 5, 27), "| $1000 $1001 $1002 $1003 |");
    EXPECT_EQ(message(), ligne_message("Erreur : m\202moire non effac\202e (verrouill\202e ?)."));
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
    // Register 4 reads back erased.
    faux_port::etat([](int n) {
        return etat_puce(n, [](int r) { return r == 4 ? uint16_t(0xFFFF) : contenu_1000(r); });
    });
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

// --- What the memory keys say when the chip did not do it -------------------

// How the recording port answers the reads that follow the key.
enum class Reponse {
    lue,          // register r holds 0x1000 + r
    image,        // it holds what the image holds (0xC000 + r)
    image_sauf_63,
    vierge,       // every register 0xFFFF
    vierge_sauf_9,
    vierge_en_4,  // 0x1000 + r but register 4 erased
    muette,       // DO high throughout: no chip, or none powered
    muette_en_9,  // register 9 alone does not answer
};

uint16_t valeur_de(Reponse rep, int r) {
    switch (rep) {
        case Reponse::lue: return static_cast<uint16_t>(0x1000 + r);
        case Reponse::image: return static_cast<uint16_t>(0xC000 + r);
        case Reponse::image_sauf_63: return static_cast<uint16_t>(r == 63 ? 0x0000 : 0xC000 + r);
        case Reponse::vierge: return 0xFFFF;
        case Reponse::vierge_sauf_9: return r == 9 ? 0xFFFE : 0xFFFF;
        case Reponse::vierge_en_4: return static_cast<uint16_t>(r == 4 ? 0xFFFF : 0x1000 + r);
        default: return static_cast<uint16_t>(0x1000 + r);
    }
}

Reponse reponse_en_cours;

uint8_t etat_selon_reponse(int n) {
    const int registre = n / 17, k = n % 17;
    if (reponse_en_cours == Reponse::muette) return 0xFF;
    if (k == 0) return reponse_en_cours == Reponse::muette_en_9 && registre == 9 ? 0xFF : 0x00;
    return (valeur_de(reponse_en_cours, registre) >> (16 - k)) & 1 ? 0x08 : 0x00;
}

const char* const PAS_DE_REPONSE = "Erreur : la m\202moire ne r\202pond pas (aliment\202e ?).";

struct CasVerif {
    const char* nom;
    const char* touches;  // after the image has been set to 0xC000 + r
    Reponse reponse;
    const char* texte;
    bool image_relue;  // the image takes what was read, else it stays as it was
};

const CasVerif VERIFICATIONS[] = {
    {"L answered", "L", Reponse::lue, "M\202moire lue...", true},
    {"L of a blank chip", "L", Reponse::vierge, "M\202moire lue...", true},
    {"L, no chip", "L", Reponse::muette, PAS_DE_REPONSE, false},
    {"L, one register silent", "L", Reponse::muette_en_9, PAS_DE_REPONSE, false},
    {"P taken", "P", Reponse::image, "M\202moire programm\202e...", false},
    {"P, chip locked", "P", Reponse::lue, "Erreur : m\202moire non programm\202e (verrouill\202e ?).", false},
    {"P, the last register differs", "P", Reponse::image_sauf_63,
     "Erreur : m\202moire non programm\202e (verrouill\202e ?).", false},
    {"P, no chip", "P", Reponse::muette, PAS_DE_REPONSE, false},
    {"P, one register silent", "P", Reponse::muette_en_9, PAS_DE_REPONSE, false},
    {"E erased", "E", Reponse::vierge, "M\202moire effac\202e...", true},
    {"E, chip locked", "E", Reponse::lue, "Erreur : m\202moire non effac\202e (verrouill\202e ?).", true},
    {"E, one register not erased", "E", Reponse::vierge_sauf_9,
     "Erreur : m\202moire non effac\202e (verrouill\202e ?).", true},
    {"E, no chip", "E", Reponse::muette, PAS_DE_REPONSE, false},
    {"Z erased", "Z4\r", Reponse::vierge_en_4, "Effacement de la case 4", true},
    {"Z, chip locked", "Z4\r", Reponse::lue, "Erreur : case 4 non effac\202e (verrouill\202e ?).", true},
    {"Z, no chip", "Z4\r", Reponse::muette, PAS_DE_REPONSE, false},
    {"Z, one register silent", "Z4\r", Reponse::muette_en_9, PAS_DE_REPONSE, false},
};

std::string rangee_64(const uint16_t* v, int k) {
    char s[40];
    std::snprintf(s, sizeof s, "| $%04X $%04X $%04X $%04X |", v[4 * k], v[4 * k + 1], v[4 * k + 2],
                  v[4 * k + 3]);
    return s;
}

// Something over the whole table, so that a redraw shows.
void griffonner_table() {
    for (int y = 5; y <= 20; y++) {
        gotoxy(3, y);
        cprintf("#########################");
    }
}

TEST_F(Memoire, KeysSayWhenTheChipDidNotAnswerOrDidNotDoIt) {
    for (const CasVerif& c : VERIFICATIONS) {
        SCOPED_TRACE(c.nom);
        SetUp();
        for (int i = 0; i < 64; i++) buffer9x46[i] = static_cast<uint16_t>(0xC000 + i);
        griffonner_table();
        reponse_en_cours = c.reponse;
        faux_port::etat(etat_selon_reponse);
        // The Enter that ends Z's number is left pending: it would clear the line.
        faux_terminal::taper(c.touches);
        clavier9x46();

        uint16_t attendu[64];
        for (int i = 0; i < 64; i++)
            attendu[i] = c.image_relue ? valeur_de(c.reponse, i) : static_cast<uint16_t>(0xC000 + i);
        for (int i = 0; i < 64; i++) EXPECT_EQ(buffer9x46[i], attendu[i]) << "entry " << i;
        for (int k = 0; k < 16; k++) EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), rangee_64(attendu, k)) << "row " << k;
        EXPECT_EQ(message(), ligne_message(c.texte));
    }
}

// With the 16-register type the read covers registers 0 to 15: Z of a
// register beyond them has nothing to compare with and keeps its message.
TEST_F(Memoire, EraseOneRegisterBeyondTheTypesCountKeepsItsMessage) {
    const struct { const char* saisie; const char* texte; } cas[] = {
        {"Z40\r", "Effacement de la case 40"},
        {"Z15\r", "Erreur : case 15 non effac\202e (verrouill\202e ?)."},
        {"Z63\r", "Effacement de la case 63"},
    };
    for (auto c : cas) {
        SCOPED_TRACE(c.saisie);
        SetUp();
        frapper("T");
        for (int i = 0; i < 64; i++) buffer9x46[i] = static_cast<uint16_t>(0xC000 + i);
        etat_puce_lue();  // nothing erased anywhere
        faux_terminal::taper(c.saisie);
        clavier9x46();
        EXPECT_EQ(message(), ligne_message(c.texte));
        std::vector<int> codes = codes_envoyes();
        ASSERT_EQ(codes.size(), 17u);
        for (int r = 0; r < 16; r++) EXPECT_EQ(codes[1 + r], 0x80 | r);
        for (int i = 0; i < 16; i++) EXPECT_EQ(buffer9x46[i], 0x1000 + i) << i;
        for (int i = 16; i < 64; i++) EXPECT_EQ(buffer9x46[i], 0xC000 + i) << i;
        EXPECT_EQ(lecture_ecran::texte(3, 20, 27), "|          $100F          |");
    }
}

// P never changes the image, whatever it read back.
TEST_F(Memoire, ProgramLeavesTheImageAndShowsIt) {
    for (int i = 0; i < 64; i++) buffer9x46[i] = static_cast<uint16_t>(0xC000 + i);
    etat_puce_lue();
    frapper("P");
    std::vector<int> codes = codes_envoyes();
    ASSERT_EQ(codes.size(), 128u);
    for (int r = 0; r < 64; r++) EXPECT_EQ(codes[r], 0x40 | r);
    for (int r = 0; r < 64; r++) EXPECT_EQ(codes[64 + r], 0x80 | r);
    // The waits are those of the writes alone.
    EXPECT_EQ(horloge_virtuelle::attentes(), std::vector<uint16_t>(64, 10));
    for (int i = 0; i < 64; i++) EXPECT_EQ(buffer9x46[i], 0xC000 + i);
    EXPECT_EQ(lecture_ecran::texte(3, 5, 27), "| $C000 $C001 $C002 $C003 |");
}

}  // namespace
