// The register text file on its own: the bytes written, what each line gives
// when read back, and a save that fails leaving the old file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "state/etat9x46.h"
#include "dossier_temporaire.h"
#include "imagefile/fichier9x46.h"

namespace {

// Marks the registers so that any change by a load shows.
constexpr uint16_t TEMOIN = 0x5A5A;

class Fichier : public DossierTemporaire {
protected:
    void SetUp() override {
        DossierTemporaire::SetUp();
        for (uint16_t& r : buffer9x46) r = TEMOIN;
        siz9x46 = 64;
    }
};

// ---- Saving

TEST_F(Fichier, ExempleSauveNMC9306OctetParOctet) {
    siz9x46 = 16;
    const uint16_t valeurs[5] = {0x1234, 0xABCD, 0x0000, 0x00FF, 0x0A0B};
    for (int n = 0; n < 16; n++) buffer9x46[n] = n < 5 ? valeurs[n] : 0xFFFF;
    ASSERT_EQ(SauverData(), 1);

    const std::string attendu =
        "$1234\r\n$ABCD\r\n$0000\r\n$00FF\r\n$0A0B\r\n"
        "$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n"
        "$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n";
    std::string octets = lire("NMC9306.TXT");
    EXPECT_EQ(octets.size(), 112u);
    EXPECT_EQ(octets, attendu);
    EXPECT_EQ(octets.substr(0, 7), std::string("\x24\x31\x32\x33\x34\x0D\x0A"));
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9306.TXT"});
}

TEST_F(Fichier, SauveNMC9346SoixanteQuatreLignes) {
    for (int n = 0; n < 64; n++) buffer9x46[n] = 0x00AB;
    buffer9x46[63] = 0xC0DE;
    ASSERT_EQ(SauverData(), 1);
    std::string attendu;
    for (int n = 0; n < 63; n++) attendu += "$00AB\r\n";
    attendu += "$C0DE\r\n";
    EXPECT_EQ(lire("NMC9346.TXT"), attendu);
    EXPECT_EQ(lire("NMC9346.TXT").size(), 448u);
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
}

TEST_F(Fichier, SauveRemplaceUnFichierPlusLong) {
    siz9x46 = 16;
    ecrire("NMC9306.TXT", std::string(1000, 'x'));
    for (int n = 0; n < 16; n++) buffer9x46[n] = 0x0001;
    ASSERT_EQ(SauverData(), 1);
    std::string attendu;
    for (int n = 0; n < 16; n++) attendu += "$0001\r\n";
    EXPECT_EQ(lire("NMC9306.TXT"), attendu);
}

TEST_F(Fichier, NouveauFichierSuitLeMasqueFichierExistantGardeSonMode) {
    mode_t avant = umask(027);
    EXPECT_EQ(SauverData(), 1);
    EXPECT_EQ(mode("NMC9346.TXT"), 0640u);

    siz9x46 = 16;
    ecrire("NMC9306.TXT", "old");
    chmod("NMC9306.TXT", 0604);
    EXPECT_EQ(SauverData(), 1);
    EXPECT_EQ(mode("NMC9306.TXT"), 0604u);
    umask(avant);
}

// Root opens a read-only file for writing all the same: the save must refuse
// on the mode bits, which this test sees whoever runs it.
TEST_F(Fichier, FichierEnLectureSeuleGarde) {
    const std::string ancien = "$1111\r\n$2222\r\n";
    ecrire("NMC9346.TXT", ancien);
    chmod("NMC9346.TXT", 0444);
    for (int n = 0; n < 64; n++) buffer9x46[n] = 0;
    EXPECT_EQ(SauverData(), 0);
    EXPECT_EQ(lire("NMC9346.TXT"), ancien);
    EXPECT_EQ(mode("NMC9346.TXT"), 0444u);
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
    EXPECT_EQ(fichier9x46, -1);
}

// A file-size limit makes the write stop part way, as a full disk would.
TEST_F(Fichier, EcritureInterrompueGardeLAncienFichier) {
    const std::string ancien = "$1111\r\n$2222\r\n$3333\r\n";
    ecrire("NMC9346.TXT", ancien);
    for (int n = 0; n < 64; n++) buffer9x46[n] = 0;

    pid_t enfant = fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limite = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limite);
        _exit(SauverData() == 0 ? 0 : 1);
    }
    int statut = 0;
    ASSERT_EQ(waitpid(enfant, &statut, 0), enfant);
    ASSERT_TRUE(WIFEXITED(statut));
    EXPECT_EQ(WEXITSTATUS(statut), 0) << "the interrupted save was reported as done";
    EXPECT_EQ(lire("NMC9346.TXT"), ancien);
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"}) << "a temporary file was left behind";
}

// ---- Loading

TEST_F(Fichier, ExempleRechargeEtLignesRetouchees) {
    siz9x46 = 16;
    ecrire("NMC9306.TXT",
           "$1234\r\n$abcd ceci est un commentaire\r\n0000\r\n$00FF\r\n$0A0B\r\n"
           "$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n"
           "$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n$FFFF\r\n");
    ASSERT_EQ(ChargerData(), 1);
    const uint16_t attendu[5] = {0x1234, 0xABCD, 0xFFFF, 0x00FF, 0x0A0B};
    for (int n = 0; n < 5; n++) EXPECT_EQ(buffer9x46[n], attendu[n]) << "register " << n;
    for (int n = 5; n < 16; n++) EXPECT_EQ(buffer9x46[n], 0xFFFF) << "register " << n;
    for (int n = 16; n < 64; n++) EXPECT_EQ(buffer9x46[n], TEMOIN) << "register " << n;
    EXPECT_EQ(fichier9x46, -1);
}

struct CasLigne {
    const char* texte;
    uint16_t valeur;
};

// Test names stay printable: other bytes and the blank as \xNN.
void PrintTo(const CasLigne& c, std::ostream* os) {
    static const char hex[] = "0123456789ABCDEF";
    *os << '"';
    for (const char* p = c.texte; *p; p++) {
        unsigned char o = static_cast<unsigned char>(*p);
        if (o > ' ' && o < 0x7F)
            *os << *p;
        else
            *os << "\\x" << hex[o >> 4] << hex[o & 15];
    }
    *os << '"';
}

class LigneLue : public Fichier, public ::testing::WithParamInterface<CasLigne> {};

// The line stands first, a valid line after it shows that the reader goes on.
TEST_P(LigneLue, DonneLaValeur) {
    ecrire("NMC9346.TXT", std::string(GetParam().texte) + "\r\n$4321\r\n");
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], GetParam().valeur);
    EXPECT_EQ(buffer9x46[1], 0x4321);
}

INSTANTIATE_TEST_SUITE_P(Table, LigneLue,
                         ::testing::Values(CasLigne{"$abcd", 0xABCD}, CasLigne{"$ABCD", 0xABCD},
                                           CasLigne{"$aBcD", 0xABCD}, CasLigne{"$12G4", 0xFFFF},
                                           CasLigne{"#1234", 0xFFFF}, CasLigne{" $1234", 0xFFFF},
                                           CasLigne{"$123", 0xFFFF}, CasLigne{"", 0xFFFF},
                                           CasLigne{"$1234xyz", 0x1234}, CasLigne{"$12345", 0x1234},
                                           CasLigne{"$FFFF", 0xFFFF}, CasLigne{"$0000", 0x0000},
                                           CasLigne{"$", 0xFFFF}, CasLigne{"$1\xB2" "34", 0xFFFF},
                                           CasLigne{"$$123", 0xFFFF}, CasLigne{"$09af", 0x09AF}));

TEST_F(Fichier, FinsDeLigneLFSeulesEtCREntreDeuxChiffres) {
    siz9x46 = 16;
    ecrire("NMC9306.TXT", "$1234\n$ABCD\n$0000\n$12\r34\n$\r\r5\r6\r7\r8\r\r\n");
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], 0x1234);
    EXPECT_EQ(buffer9x46[1], 0xABCD);
    EXPECT_EQ(buffer9x46[2], 0x0000);
    EXPECT_EQ(buffer9x46[3], 0x1234);
    EXPECT_EQ(buffer9x46[4], 0x5678);
}

TEST_F(Fichier, LeContenuFinitAuPremierCtrlZ) {
    siz9x46 = 16;
    ecrire("NMC9306.TXT", "$1111\r\n$2222\r\n\x1A$3333\r\n$4444\r\n");
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], 0x1111);
    EXPECT_EQ(buffer9x46[1], 0x2222);
    for (int n = 2; n < 16; n++) EXPECT_EQ(buffer9x46[n], 0xFFFF) << "register " << n;
    EXPECT_EQ(buffer9x46[16], TEMOIN);
}

TEST_F(Fichier, CtrlZAuMilieuDUneLigne) {
    ecrire("NMC9346.TXT", "$1111\r\n$22\x1A" "22\r\n$3333\r\n");
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], 0x1111);
    EXPECT_EQ(buffer9x46[1], 0xFFFF);
    EXPECT_EQ(buffer9x46[2], 0xFFFF);
}

// Lines of 97, 98 and 99 characters before their LF. From 98 on the reader
// takes 98 characters, and the rest of the line counts for the next register.
TEST_F(Fichier, LignesLonguesPriseEnMorceauxDe98) {
    const std::string l97 = "$1234" + std::string(92, 'x');
    const std::string l98 = "$1234" + std::string(93, 'x');
    const std::string l99 = "$1234" + std::string(93, 'x') + "y";
    ASSERT_EQ(l97.size(), 97u);
    ASSERT_EQ(l98.size(), 98u);
    ASSERT_EQ(l99.size(), 99u);

    ecrire("NMC9346.TXT", l97 + "\n$0001\n" + l98 + "\n$0002\n" + l99 + "\n$0003\n");
    ASSERT_EQ(ChargerData(), 1);
    const uint16_t attendu[7] = {
        0x1234, 0x0001,          // 97: whole
        0x1234, 0xFFFF, 0x0002,  // 98: its LF alone is the next line
        0x1234, 0xFFFF,          // 99: "y" and LF make the next line
    };
    for (int n = 0; n < 7; n++) EXPECT_EQ(buffer9x46[n], attendu[n]) << "register " << n;
    EXPECT_EQ(buffer9x46[7], 0x0003);
}

TEST_F(Fichier, LaSuiteDUneLigneLongueEstLaLigneSuivante) {
    // The CR bytes among the first 98 characters are dropped, not counted.
    std::string debut = "$1234";
    for (int i = 0; i < 93; i++) debut += (i % 9 == 0) ? "\rx" : "x";
    ecrire("NMC9346.TXT", debut + "$ABCD\r\n$5678\r\n");
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], 0x1234);
    EXPECT_EQ(buffer9x46[1], 0xABCD);
    EXPECT_EQ(buffer9x46[2], 0x5678);
}

TEST_F(Fichier, LignesEnTropIgnorees) {
    siz9x46 = 16;
    std::string texte;
    for (int n = 0; n < 16; n++) texte += "$0010\r\n";
    texte += "$9999\r\n$8888\r\n";
    ecrire("NMC9306.TXT", texte);
    ASSERT_EQ(ChargerData(), 1);
    for (int n = 0; n < 16; n++) EXPECT_EQ(buffer9x46[n], 0x0010) << "register " << n;
    for (int n = 16; n < 64; n++) EXPECT_EQ(buffer9x46[n], TEMOIN) << "register " << n;
}

// Registers the file has no line for are marked as not obtained, not copied
// from the line before.
TEST_F(Fichier, LignesManquantesDonnentFFFF) {
    ecrire("NMC9346.TXT", "$0001\r\n$0002\r\n$0003");
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], 0x0001);
    EXPECT_EQ(buffer9x46[1], 0x0002);
    EXPECT_EQ(buffer9x46[2], 0x0003);
    for (int n = 3; n < 64; n++) EXPECT_EQ(buffer9x46[n], 0xFFFF) << "register " << n;
}

TEST_F(Fichier, FichierVideDonneFFFF) {
    siz9x46 = 16;
    ecrire("NMC9306.TXT", "");
    ASSERT_EQ(ChargerData(), 1);
    for (int n = 0; n < 16; n++) EXPECT_EQ(buffer9x46[n], 0xFFFF) << "register " << n;
    for (int n = 16; n < 64; n++) EXPECT_EQ(buffer9x46[n], TEMOIN) << "register " << n;
}

TEST_F(Fichier, ChargeNMC9306LaisseLesRegistres16A63) {
    siz9x46 = 16;
    std::string texte;
    for (int n = 0; n < 16; n++) texte += "$00" + std::string(1, "0123456789ABCDEF"[n]) + "0\r\n";
    ecrire("NMC9306.TXT", texte);
    ecrire("NMC9346.TXT", "$EEEE\r\n");
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], 0x0000);
    EXPECT_EQ(buffer9x46[1], 0x0010);
    EXPECT_EQ(buffer9x46[10], 0x00A0);
    EXPECT_EQ(buffer9x46[15], 0x00F0);
    for (int n = 16; n < 64; n++) EXPECT_EQ(buffer9x46[n], TEMOIN) << "register " << n;
}

TEST_F(Fichier, FichierAbsentImageInchangee) {
    ecrire("NMC9306.TXT", "$0000\r\n");  // the other type's file is not read
    EXPECT_EQ(ChargerData(), 0);
    for (int n = 0; n < 64; n++) EXPECT_EQ(buffer9x46[n], TEMOIN) << "register " << n;
    EXPECT_EQ(fichier9x46, -1);
}

TEST_F(Fichier, UnDossierAuNomDuFichierNeSeLitPas) {
    std::filesystem::create_directory("NMC9346.TXT");
    EXPECT_EQ(ChargerData(), 0);
    for (int n = 0; n < 64; n++) EXPECT_EQ(buffer9x46[n], TEMOIN) << "register " << n;
}

TEST_F(Fichier, SauveEtRechargeRendentLesMemesValeurs) {
    for (int n = 0; n < 64; n++) buffer9x46[n] = static_cast<uint16_t>(n * 0x0403 + 7);
    ASSERT_EQ(SauverData(), 1);
    for (uint16_t& r : buffer9x46) r = 0;
    ASSERT_EQ(ChargerData(), 1);
    for (int n = 0; n < 64; n++) EXPECT_EQ(buffer9x46[n], n * 0x0403 + 7) << "register " << n;
}

// ---- One digit

struct CasChiffre {
    uint8_t hex;
    uint8_t valeur;
    int8_t ok;
};

void PrintTo(const CasChiffre& c, std::ostream* os) { *os << "0x" << std::hex << int(c.hex); }

class Chiffre : public ::testing::TestWithParam<CasChiffre> {};

TEST_P(Chiffre, ValeurEtDrapeau) {
    uint8_t dec = 0x55;
    EXPECT_EQ(HEXtoDEC(GetParam().hex, &dec), GetParam().ok);
    EXPECT_EQ(dec, GetParam().valeur);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Chiffre,
    ::testing::Values(CasChiffre{'0', 0, 1}, CasChiffre{'5', 5, 1}, CasChiffre{'9', 9, 1},
                      CasChiffre{'A', 10, 1}, CasChiffre{'C', 12, 1}, CasChiffre{'F', 15, 1},
                      CasChiffre{'a', 10, 1}, CasChiffre{'d', 13, 1}, CasChiffre{'f', 15, 1},
                      CasChiffre{'/', 0, 0}, CasChiffre{':', 0, 0}, CasChiffre{'@', 0, 0},
                      CasChiffre{'G', 0, 0}, CasChiffre{'`', 0, 0}, CasChiffre{'g', 0, 0},
                      CasChiffre{'$', 0, 0}, CasChiffre{' ', 0, 0}, CasChiffre{0x00, 0, 0},
                      CasChiffre{0x0A, 0, 0}, CasChiffre{0x80, 0, 0}, CasChiffre{0xB0, 0, 0},
                      CasChiffre{0xC1, 0, 0}, CasChiffre{0xE6, 0, 0}, CasChiffre{0xFF, 0, 0}));

}  // namespace
