// The memory command keys end to end on the simulated bench: the chip's
// content comes from an image file, and both the screen and the chip are
// checked afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/banc.h"
#include "console_test.h"
#include "link/link9x46.h"
#include "platform/port.h"

void oublier_port() {}

namespace {

std::string message() {
    std::string s = lecture_ecran::texte(5, 23, 76);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

class Banc : public ::testing::Test {
protected:
    std::filesystem::path dossier;

    void SetUp() override {
        std::string modele = (std::filesystem::temp_directory_path() / "banc9x46-XXXXXX").string();
        ASSERT_NE(mkdtemp(modele.data()), nullptr);
        dossier = modele;
    }
    void TearDown() override {
        unsetenv("EEPROM9X46_SIM_IMAGE");
        unsetenv("EEPROM9X46_SIM_CHIP");
        unsetenv("EEPROM9X46_SIM_LOG");
        banc::reinitialiser();
        std::error_code ignore;
        std::filesystem::remove_all(dossier, ignore);
    }

    // A chip whose content is given register by register, as the bench's
    // image file holds it (high byte first), then the program's start-up.
    void demarrer(const char* puce, const std::vector<uint16_t>& contenu) {
        std::string octets;
        for (uint16_t v : contenu) {
            octets += static_cast<char>(v >> 8);
            octets += static_cast<char>(v & 0xFF);
        }
        std::string image = (dossier / "puce.bin").string();
        std::ofstream(image, std::ios::binary) << octets;
        setenv("EEPROM9X46_SIM_IMAGE", image.c_str(), 1);
        setenv("EEPROM9X46_SIM_CHIP", puce, 1);
        banc::reinitialiser();
        demarrer_sans_boucle();
        char message[2048];
        ASSERT_EQ(port_ouvrir(nullptr, message, sizeof message), 0) << message;
        SetPort(0x378);
    }

    // An empty socket, then the program's start-up.
    void demarrer_sans_puce() {
        unsetenv("EEPROM9X46_SIM_IMAGE");
        setenv("EEPROM9X46_SIM_CHIP", "none", 1);
        banc::reinitialiser();
        demarrer_sans_boucle();
        char message[2048];
        ASSERT_EQ(port_ouvrir(nullptr, message, sizeof message), 0) << message;
        SetPort(0x378);
    }

    static std::vector<uint16_t> motif(int n, uint16_t base) {
        std::vector<uint16_t> v;
        for (int i = 0; i < n; i++) v.push_back(static_cast<uint16_t>(base + i * 0x0101));
        return v;
    }

    static std::vector<uint16_t> puce_lue() {
        std::vector<uint16_t> v;
        for (int i = 0; i < banc::nb_registres(); i++) v.push_back(banc::contenu(i));
        return v;
    }

    static void sans_defaut() {
        for (const banc::Releve& r : banc::defauts())
            ADD_FAILURE() << "protocol fault " << banc::nom(r.genre) << " at " << r.temps_us << " us";
    }
};

std::string ligne_64(const std::vector<uint16_t>& v, int k) {
    char s[40];
    std::snprintf(s, sizeof s, "| $%04X $%04X $%04X $%04X |", v[4 * k], v[4 * k + 1], v[4 * k + 2],
                  v[4 * k + 3]);
    return s;
}
std::string ligne_16(uint16_t v) {
    char s[40];
    std::snprintf(s, sizeof s, "|          $%04X          |", v);
    return s;
}

TEST_F(Banc, ReadShowsTheChipInBothLayouts) {
    std::vector<uint16_t> contenu = motif(64, 0x1234);
    demarrer("9346", contenu);
    frapper("1L");
    for (int k = 0; k < 16; k++) EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), ligne_64(contenu, k)) << k;
    EXPECT_EQ(message(), "M\202moire lue...");

    // With 16 registers a read replaces entries 0-15 only; 16-63 show again after T.
    for (int i = 0; i < 64; i++) banc::ecrire_contenu(i, static_cast<uint16_t>(0xA000 + i));
    frapper("TL");
    for (int k = 0; k < 16; k++) EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), ligne_16(0xA000 + k)) << k;
    frapper("T");
    std::vector<uint16_t> attendu = contenu;
    for (int i = 0; i < 16; i++) attendu[i] = static_cast<uint16_t>(0xA000 + i);
    for (int k = 0; k < 16; k++) EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), ligne_64(attendu, k)) << k;
    sans_defaut();
}

TEST_F(Banc, ReadOfA9306ShowsItsSixteenRegisters) {
    std::vector<uint16_t> contenu = motif(16, 0x0F00);
    demarrer("9306", contenu);
    frapper("1TL");
    for (int k = 0; k < 16; k++) EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), ligne_16(contenu[k])) << k;
    sans_defaut();
}

TEST_F(Banc, ProgramRightAfterStartUpWritesFFFFEverywhere) {
    demarrer("9346", motif(64, 0x0001));
    frapper("1FP");
    EXPECT_EQ(puce_lue(), std::vector<uint16_t>(64, 0xFFFF));
    EXPECT_EQ(message(), "M\202moire programm\202e...");
    sans_defaut();
}

TEST_F(Banc, ProgramWritesTheImageOnceUnlocked) {
    demarrer("9346", std::vector<uint16_t>(64, 0xFFFF));
    std::vector<uint16_t> image = motif(64, 0x5A00);
    for (int i = 0; i < 64; i++) buffer9x46[i] = image[i];
    frapper("1FP");
    EXPECT_EQ(puce_lue(), image);
    for (int k = 0; k < 16; k++) EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), ligne_64(image, k)) << k;
    sans_defaut();
}

TEST_F(Banc, LockedChipKeepsItsContentThroughProgramAndErase) {
    std::vector<uint16_t> contenu = motif(64, 0x4242);
    demarrer("9346", contenu);
    for (uint16_t& r : buffer9x46) r = 0x0000;
    frapper("1FOP");
    EXPECT_EQ(puce_lue(), contenu);
    EXPECT_EQ(message(), "Erreur : m\202moire non programm\202e (verrouill\202e ?).");
    frapper("E");
    EXPECT_EQ(puce_lue(), contenu);
    // E reads the chip back: the table shows it unchanged.
    for (int k = 0; k < 16; k++) EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), ligne_64(contenu, k)) << k;
    EXPECT_EQ(message(), "Erreur : m\202moire non effac\202e (verrouill\202e ?).");
    // Locked from power-up too. (E has just put the chip's content in the
    // image: make the image differ again, or P would rightly find it there.)
    for (uint16_t& r : buffer9x46) r = 0x0000;
    frapper("01P");
    EXPECT_EQ(puce_lue(), contenu);
    EXPECT_EQ(message(), "Erreur : m\202moire non programm\202e (verrouill\202e ?).");
}

TEST_F(Banc, EraseAllShowsWhatTheChipHolds) {
    demarrer("9346", motif(64, 0x1111));
    frapper("1FE");
    EXPECT_EQ(puce_lue(), std::vector<uint16_t>(64, 0xFFFF));
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), "| $FFFF $FFFF $FFFF $FFFF |") << k;
    sans_defaut();
}

struct CasZ {
    const char* saisie;   // typed after Z
    int efface;           // register erased on the chip, or -1 for none
    const char* texte;    // message line afterwards
};

TEST_F(Banc, EraseOneRegisterTakesTheNumberInEveryForm) {
    const CasZ cas[] = {
        {"12\r", 12, "Effacement de la case 12"},
        {"0x3F ", 63, "Effacement de la case 63"},
        {"077\r", 63, "Effacement de la case 63"},
        {"  +7\r", 7, "Effacement de la case 7"},
        {"0\r", 0, "Effacement de la case 0"},
        {"64\r", -1, "Erreur : mauvais numero de case."},
        {"-1\r", -1, "Erreur : mauvais numero de case."},
        {"100\r", -1, "Erreur : mauvais numero de case."},
        {"65536\r", -1, "Erreur : mauvais numero de case."},
        {"4294967308\r", -1, "Erreur : mauvais numero de case."},  // 2^32 + 12
        {"x", -1, "Erreur : mauvais numero de case."},
        {"\x1b", -1, "Erreur : mauvais numero de case."},
        {"-\r", -1, "Erreur : mauvais numero de case."},
        {"\r\rx", -1, "Erreur : mauvais numero de case."},
    };
    std::vector<uint16_t> contenu = motif(64, 0x2000);
    for (const CasZ& c : cas) {
        demarrer("9346", contenu);
        frapper("1F");
        faux_terminal::taper("Z");
        faux_terminal::taper(c.saisie);
        clavier9x46();
        std::vector<uint16_t> attendu = contenu;
        if (c.efface >= 0) attendu[c.efface] = 0xFFFF;
        EXPECT_EQ(puce_lue(), attendu) << c.saisie;
        EXPECT_EQ(message(), c.texte) << c.saisie;
        if (c.efface >= 0)
            EXPECT_EQ(lecture_ecran::texte(3, 5 + c.efface / 4, 27), ligne_64(attendu, c.efface / 4)) << c.saisie;
        else
            EXPECT_EQ(lecture_ecran::texte(3, 5, 27), "| $FFFF $FFFF $FFFF $FFFF |") << c.saisie;
        sans_defaut();
        // What ended the number, if anything, is the next key handled.
        while (faux_terminal::touches_restantes() > 0 || kbhit()) clavier9x46();
    }
}

TEST_F(Banc, EraseOneRegisterLeavesTheEndingKeyToTheKeyHandler) {
    std::vector<uint16_t> contenu = motif(64, 0x3000);
    // Enter clears the line.
    demarrer("9346", contenu);
    frapper("1FZ12\r");
    EXPECT_EQ(message(), "");
    EXPECT_EQ(banc::contenu(12), 0xFFFF);
    // L reads the whole chip as its own command.
    demarrer("9346", contenu);
    frapper("1FZ5L");
    EXPECT_EQ(message(), "M\202moire lue...");
    EXPECT_EQ(banc::contenu(5), 0xFFFF);
    // Q ends the program.
    demarrer("9346", contenu);
    frapper("1FZ3q");
    EXPECT_EQ(quitter9x46, 1);
    EXPECT_EQ(banc::contenu(3), 0xFFFF);
}

TEST_F(Banc, EraseOneRegisterWith16RegistersPassesAddressesUpTo63On) {
    // The NMC9306 ignores the two upper address bits: 21 names register 5.
    std::vector<uint16_t> contenu = motif(16, 0x6000);
    demarrer("9306", contenu);
    frapper("1FTZ21\r");
    std::vector<uint16_t> attendu = contenu;
    attendu[5] = 0xFFFF;
    EXPECT_EQ(puce_lue(), attendu);
    frapper("Z63\r");
    attendu[15] = 0xFFFF;
    EXPECT_EQ(puce_lue(), attendu);
    for (int k = 0; k < 16; k++) EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), ligne_16(attendu[k])) << k;
    sans_defaut();
}

TEST_F(Banc, SupplyTwiceAndReadingAnUnpoweredChip) {
    std::vector<uint16_t> contenu = motif(64, 0x7000);
    demarrer("9346", contenu);
    frapper("11");
    EXPECT_EQ(message(), "M\202moire Aliment\202e...");
    EXPECT_EQ(horloge_virtuelle::attentes(), (std::vector<uint16_t>{100, 500, 100, 500}));
    EXPECT_TRUE(banc::alimentee());
    frapper("0");
    EXPECT_FALSE(banc::alimentee());
    EXPECT_EQ(message(), "M\202moire \202teinte...");
    frapper("L");
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), "| $FFFF $FFFF $FFFF $FFFF |") << k;
    EXPECT_EQ(message(), "Erreur : la m\202moire ne r\202pond pas (aliment\202e ?).");
    EXPECT_EQ(puce_lue(), contenu);
}

// --- The keys check what the chip did -----------------------------------------

const char* const PAS_DE_REPONSE = "Erreur : la m\202moire ne r\202pond pas (aliment\202e ?).";

TEST_F(Banc, ProgramLockedSaysSoThenUnlockedProgramsAndSaysThat) {
    std::vector<uint16_t> contenu = motif(64, 0x4242);
    std::vector<uint16_t> image = motif(64, 0x5A00);
    demarrer("9346", contenu);
    for (int i = 0; i < 64; i++) buffer9x46[i] = image[i];
    frapper("1P");  // locked since power-up
    EXPECT_EQ(message(), "Erreur : m\202moire non programm\202e (verrouill\202e ?).");
    EXPECT_EQ(puce_lue(), contenu);
    // P never changes the image: the table shows it, not what was read back.
    for (int i = 0; i < 64; i++) EXPECT_EQ(buffer9x46[i], image[i]) << i;
    for (int k = 0; k < 16; k++) EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), ligne_64(image, k)) << k;

    banc::reinitialiser();  // forget the refusals; the settings are read again
    demarrer("9346", contenu);
    for (int i = 0; i < 64; i++) buffer9x46[i] = image[i];
    frapper("1FP");
    EXPECT_EQ(message(), "M\202moire programm\202e...");
    EXPECT_EQ(puce_lue(), image);
    sans_defaut();
}

TEST_F(Banc, EraseAllLockedSaysSoAndShowsWhatItRead) {
    std::vector<uint16_t> contenu = motif(64, 0x1111);
    demarrer("9346", contenu);
    frapper("1E");
    EXPECT_EQ(message(), "Erreur : m\202moire non effac\202e (verrouill\202e ?).");
    EXPECT_EQ(puce_lue(), contenu);
    for (int k = 0; k < 16; k++) EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), ligne_64(contenu, k)) << k;
    frapper("FE");
    EXPECT_EQ(message(), "M\202moire effac\202e...");
    EXPECT_EQ(puce_lue(), std::vector<uint16_t>(64, 0xFFFF));
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), "| $FFFF $FFFF $FFFF $FFFF |") << k;
}

TEST_F(Banc, EraseOneRegisterLockedSaysWhichThenUnlockedErasesIt) {
    std::vector<uint16_t> contenu = motif(64, 0x2000);
    demarrer("9346", contenu);
    frapper("1");
    // A blank after the number: it ends the read and is then ignored as a key.
    frapper("Z12 ");
    EXPECT_EQ(message(), "Erreur : case 12 non effac\202e (verrouill\202e ?).");
    EXPECT_EQ(puce_lue(), contenu);
    EXPECT_EQ(lecture_ecran::texte(3, 8, 27), ligne_64(contenu, 3));
    frapper("FZ12 ");
    EXPECT_EQ(message(), "Effacement de la case 12");
    std::vector<uint16_t> attendu = contenu;
    attendu[12] = 0xFFFF;
    EXPECT_EQ(puce_lue(), attendu);
    EXPECT_EQ(lecture_ecran::texte(3, 8, 27), ligne_64(attendu, 3));
}

// With the NMC9306 selected the read covers registers 0 to 15: Z of a number
// from 16 up has nothing to compare with and keeps its message, though the
// locked chip erased nothing (21 names register 5 on this part).
TEST_F(Banc, EraseOneRegisterBeyondTheTypeIsNotChecked) {
    std::vector<uint16_t> contenu = motif(16, 0x6000);
    demarrer("9306", contenu);
    frapper("1TZ21 ");
    EXPECT_EQ(message(), "Effacement de la case 21");
    EXPECT_EQ(puce_lue(), contenu);
    frapper("Z5 ");
    EXPECT_EQ(message(), "Erreur : case 5 non effac\202e (verrouill\202e ?).");
}

TEST_F(Banc, ReadOfABlankPoweredChipIsARead) {
    demarrer("9346", std::vector<uint16_t>(64, 0xFFFF));
    for (int i = 0; i < 64; i++) buffer9x46[i] = static_cast<uint16_t>(0x3000 + i);
    frapper("1L");
    EXPECT_EQ(message(), "M\202moire lue...");
    for (int i = 0; i < 64; i++) EXPECT_EQ(buffer9x46[i], 0xFFFF) << i;
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), "| $FFFF $FFFF $FFFF $FFFF |") << k;
    sans_defaut();
}

struct CasMuet {
    const char* nom;
    bool socket_vide;     // EEPROM9X46_SIM_CHIP=none, else a chip without supply
    const char* touches;  // typed with the image loaded
};

TEST_F(Banc, ASilentChipIsReportedAndTheImageKept) {
    const CasMuet cas[] = {
        {"L, no supply", false, "L"},
        {"E, no supply", false, "E"},
        {"P, no supply", false, "P"},
        {"Z, no supply", false, "Z7 "},
        {"L, empty socket", true, "1L"},
        {"E, empty socket", true, "1FE"},
        {"P, empty socket", true, "1FP"},
        {"Z, empty socket", true, "1FZ7 "},
    };
    std::vector<uint16_t> contenu = motif(64, 0x7000);
    std::vector<uint16_t> image = motif(64, 0x0A00);
    for (const CasMuet& c : cas) {
        SCOPED_TRACE(c.nom);
        if (c.socket_vide)
            demarrer_sans_puce();
        else
            demarrer("9346", contenu);
        for (int i = 0; i < 64; i++) buffer9x46[i] = image[i];
        frapper(c.touches);
        EXPECT_EQ(message(), PAS_DE_REPONSE);
        for (int i = 0; i < 64; i++) EXPECT_EQ(buffer9x46[i], image[i]) << i;
        for (int k = 0; k < 16; k++) EXPECT_EQ(lecture_ecran::texte(3, 5 + k, 27), ligne_64(image, k)) << k;
        if (!c.socket_vide) {
            EXPECT_EQ(puce_lue(), contenu);
        }
    }
}

}  // namespace
