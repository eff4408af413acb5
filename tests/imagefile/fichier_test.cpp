// The register text file on its own: the bytes written, what each line gives
// when read back, and a save that fails leaving the old file as it was.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <functional>

#include "state/etat9x46.h"
#include "dossier_temporaire.h"
#include "imagefile/fichier9x46.h"

namespace {

// Marks the registers so that any change by a load shows.
constexpr uint16_t TEMOIN = 0x5A5A;

// The user that the tests become where root would be let through.
constexpr uid_t PERSONNE = 65534;

// Runs corps in a child process that a hang cannot keep for long; its exit
// status, or 100 + the signal that ended it.
int dans_un_enfant(const std::function<int()>& corps) {
    pid_t enfant = fork();
    if (enfant < 0) return -1;
    if (enfant == 0) {
        alarm(10);
        _exit(corps());
    }
    int statut = 0;
    waitpid(enfant, &statut, 0);
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : 100 + WTERMSIG(statut);
}

// In a child run as root, becomes an ordinary user, so that permissions apply.
bool devenir_personne() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(PERSONNE) == 0 && setuid(PERSONNE) == 0;
}

class Fichier : public DossierTemporaire {
protected:
    void SetUp() override {
        DossierTemporaire::SetUp();
        for (uint16_t& r : buffer9x46) r = TEMOIN;
        ChoisirType9x46(TYPE_NMC9346);
    }
};

// ---- Saving

TEST_F(Fichier, ExempleSauveNMC9306OctetParOctet) {
    ChoisirType9x46(TYPE_NMC9306);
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

TEST_F(Fichier, UnePuceEnOctetsSauveSesOctetsEtRelitSonFichier) {
    // Registers never obtained are $FFFF in the image; the part holds $FF.
    const TypeMemoire9x46* type = TypeDeNom9x46("93C46", 8);
    ASSERT_NE(type, nullptr);
    ChoisirType9x46(*type);
    for (int n = 0; n < 128; n++) buffer9x46[n] = 0xFFFF;
    buffer9x46[0] = 0x0012;
    buffer9x46[1] = 0x00A5;
    ASSERT_EQ(SauverData(), 1);
    std::string attendu = "$0012\r\n$00A5\r\n";
    for (int n = 2; n < 128; n++) attendu += "$00FF\r\n";
    EXPECT_EQ(lire("93C46-8.TXT"), attendu);

    for (uint16_t& r : buffer9x46) r = TEMOIN;
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(lignes_refusees9x46, 0);
    EXPECT_EQ(buffer9x46[1], 0x00A5);
    EXPECT_EQ(buffer9x46[127], 0x00FF);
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
    ChoisirType9x46(TYPE_NMC9306);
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

    ChoisirType9x46(TYPE_NMC9306);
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
    EXPECT_EQ(raison9x46, RAISON_PROTEGE);
    EXPECT_EQ(lire("NMC9346.TXT"), ancien);
    EXPECT_EQ(mode("NMC9346.TXT"), 0444u);
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
    EXPECT_EQ(fichier9x46, -1);
}

// A file-size limit makes the write stop part way, as a full disk would. The
// child leaves SIGXFSZ as it finds it: the save must not die of it.
TEST_F(Fichier, EcritureInterrompueGardeLAncienFichier) {
    const std::string ancien = "$1111\r\n$2222\r\n$3333\r\n";
    ecrire("NMC9346.TXT", ancien);
    for (int n = 0; n < 64; n++) buffer9x46[n] = 0;

    int issue = dans_un_enfant([] {
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit limite = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limite);
        if (SauverData() != 0) return 1;
        return raison9x46 == RAISON_TROP_GRAND ? 0 : 2;
    });
    EXPECT_EQ(issue, 0) << "1: reported as done, 2: another reason, 125: killed by SIGXFSZ";
    EXPECT_EQ(lire("NMC9346.TXT"), ancien);
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"}) << "a temporary file was left behind";
}

// ---- What is not a regular file is left alone, and never waited on.

TEST_F(Fichier, UneFifoNEstNiAttendueNiRemplacee) {
    ASSERT_EQ(mkfifo("NMC9346.TXT", 0644), 0);
    int issue = dans_un_enfant([] {
        if (SauverData() != 0 || raison9x46 != RAISON_PAS_ORDINAIRE) return 1;
        for (uint16_t& r : buffer9x46) r = TEMOIN;
        if (ChargerData() != 0 || raison9x46 != RAISON_PAS_ORDINAIRE) return 2;
        for (uint16_t r : buffer9x46)
            if (r != TEMOIN) return 3;
        return fichier9x46 == -1 ? 0 : 4;
    });
    EXPECT_EQ(issue, 0) << "114: it waited on the FIFO";
    struct stat s;
    ASSERT_EQ(lstat("NMC9346.TXT", &s), 0);
    EXPECT_TRUE(S_ISFIFO(s.st_mode));
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
}

TEST_F(Fichier, UnDossierAuNomDuFichierResteUnDossierVide) {
    std::filesystem::create_directory("NMC9346.TXT");
    EXPECT_EQ(SauverData(), 0);
    EXPECT_EQ(raison9x46, RAISON_PAS_ORDINAIRE);
    EXPECT_EQ(ChargerData(), 0);
    EXPECT_EQ(raison9x46, RAISON_PAS_ORDINAIRE);
    EXPECT_TRUE(std::filesystem::is_directory("NMC9346.TXT"));
    EXPECT_TRUE(std::filesystem::is_empty("NMC9346.TXT"));
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
}

TEST_F(Fichier, UnPeripheriqueNEstNiLuNiRemplace) {
    ASSERT_EQ(symlink("/dev/null", "NMC9346.TXT"), 0);
    EXPECT_EQ(ChargerData(), 0);
    EXPECT_EQ(raison9x46, RAISON_PAS_ORDINAIRE);
    EXPECT_EQ(SauverData(), 0);
    EXPECT_EQ(raison9x46, RAISON_PAS_ORDINAIRE);
    EXPECT_EQ(std::filesystem::read_symlink("NMC9346.TXT"), "/dev/null");
    for (uint16_t r : buffer9x46) EXPECT_EQ(r, TEMOIN);
}

// ---- Symbolic links are saved through.

TEST_F(Fichier, UnLienEstSauveATraversVersSaCible) {
    std::filesystem::create_directory("dumps");
    ecrire("dumps/board1.txt", "$1111\r\n");
    chmod("dumps/board1.txt", 0640);
    ASSERT_EQ(symlink("dumps/board1.txt", "NMC9346.TXT"), 0);
    for (int n = 0; n < 64; n++) buffer9x46[n] = static_cast<uint16_t>(0x0100 + n);
    ASSERT_EQ(SauverData(), 1);

    EXPECT_EQ(std::filesystem::read_symlink("NMC9346.TXT"), "dumps/board1.txt");
    std::string attendu;
    for (int n = 0; n < 64; n++) {
        char ligne[8];
        std::snprintf(ligne, sizeof ligne, "$%04X", 0x0100 + n);
        attendu += std::string(ligne) + "\r\n";
    }
    EXPECT_EQ(lire("dumps/board1.txt"), attendu);
    EXPECT_EQ(mode("dumps/board1.txt"), 0640u);
    EXPECT_EQ(contenu(), (std::set<std::string>{"NMC9346.TXT", "dumps"}));
    std::set<std::string> dans_dumps;
    for (const auto& e : std::filesystem::directory_iterator("dumps"))
        dans_dumps.insert(e.path().filename().string());
    EXPECT_EQ(dans_dumps, std::set<std::string>{"board1.txt"});

    for (uint16_t& r : buffer9x46) r = 0;
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], 0x0100);
    EXPECT_EQ(buffer9x46[63], 0x013F);
}

// A relative link is followed from its own folder, through a chain; a link
// to nothing yet gets its target made.
TEST_F(Fichier, ChaineDeLiensEtLienVersRien) {
    std::filesystem::create_directory("a");
    std::filesystem::create_directory("b");
    ASSERT_EQ(symlink("a/lien", "NMC9346.TXT"), 0);
    ASSERT_EQ(symlink("../b/cible", "a/lien"), 0);
    ecrire("b/cible", "old");
    buffer9x46[0] = 0xCAFE;
    ASSERT_EQ(SauverData(), 1);
    EXPECT_EQ(lire("b/cible").substr(0, 7), "$CAFE\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink("a/lien"));

    ChoisirType9x46(TYPE_NMC9306);
    ASSERT_EQ(symlink("b/neuf", "NMC9306.TXT"), 0);
    ASSERT_EQ(SauverData(), 1);
    EXPECT_EQ(lire("b/neuf").size(), 112u);
    EXPECT_EQ(std::filesystem::read_symlink("NMC9306.TXT"), "b/neuf");
}

TEST_F(Fichier, UneBoucleDeLiensEstUnEchec) {
    ASSERT_EQ(symlink("NMC9346.TXT", "NMC9346.TXT"), 0);
    EXPECT_EQ(SauverData(), 0);
    EXPECT_EQ(raison9x46, RAISON_ECRITURE);
    EXPECT_EQ(ChargerData(), 0);
    EXPECT_EQ(raison9x46, RAISON_LECTURE);
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
}

// ---- Owner, group and permissions

TEST_F(Fichier, ProprietaireEtGroupeGardes) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    ecrire("NMC9346.TXT", "$1111\r\n");
    ASSERT_EQ(chown("NMC9346.TXT", PERSONNE, PERSONNE), 0);
    chmod("NMC9346.TXT", 0664);
    ASSERT_EQ(SauverData(), 1);
    struct stat s;
    ASSERT_EQ(stat("NMC9346.TXT", &s), 0);
    EXPECT_EQ(s.st_uid, PERSONNE);
    EXPECT_EQ(s.st_gid, PERSONNE);
    EXPECT_EQ(s.st_mode & 07777, 0664u);
    EXPECT_EQ(lire("NMC9346.TXT").size(), 448u);
}

// As an ordinary user: a folder that cannot take a new file, a file of
// someone else's, a read-only file of one's own, a file one may not read.
TEST_F(Fichier, PermissionsDUnUtilisateur) {
    ecrire("NMC9346.TXT", "$1111\r\n");
    ecrire("NMC9306.TXT", "$2222\r\n");
    if (geteuid() == 0) {
        ASSERT_EQ(chown(".", PERSONNE, PERSONNE), 0);
        ASSERT_EQ(chown("NMC9306.TXT", PERSONNE, PERSONNE), 0);
        chmod("NMC9346.TXT", 0600);  // root's, unreadable to the user
    } else {
        chmod("NMC9346.TXT", 0200);  // own, but write-only
    }
    chmod("NMC9306.TXT", 0444);
    chmod(".", 0555);
    int issue = dans_un_enfant([] {
        if (!devenir_personne()) return 10;
        ChoisirType9x46(TYPE_NMC9346);
        if (SauverData() != 0 || raison9x46 != RAISON_REFUSE) return 1;
        if (ChargerData() != 0 || raison9x46 != RAISON_REFUSE) return 2;
        ChoisirType9x46(TYPE_NMC9306);
        if (SauverData() != 0 || raison9x46 != RAISON_PROTEGE) return 3;
        chmod("NMC9306.TXT", 0644);  // writable now, but the folder still is not
        if (SauverData() != 0 || raison9x46 != RAISON_REFUSE) return 4;
        return 0;
    });
    chmod(".", 0755);
    EXPECT_EQ(issue, 0);
    // Readable again, for a user's run, to be read back.
    chmod("NMC9346.TXT", 0600);
    EXPECT_EQ(lire("NMC9346.TXT"), "$1111\r\n");
    EXPECT_EQ(lire("NMC9306.TXT"), "$2222\r\n");
    EXPECT_EQ(contenu(), (std::set<std::string>{"NMC9306.TXT", "NMC9346.TXT"}));
}

// ---- Loading

TEST_F(Fichier, ExempleRechargeEtLignesRetouchees) {
    ChoisirType9x46(TYPE_NMC9306);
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
    std::string texte;
    uint16_t valeur;
};

// Test names stay printable: other bytes and the blank as \xNN, a long line
// cut short with its length.
void PrintTo(const CasLigne& c, std::ostream* os) {
    static const char hex[] = "0123456789ABCDEF";
    *os << '"';
    for (size_t i = 0; i < c.texte.size() && i < 24; i++) {
        unsigned char o = static_cast<unsigned char>(c.texte[i]);
        if (o > ' ' && o < 0x7F)
            *os << c.texte[i];
        else
            *os << "\\x" << hex[o >> 4] << hex[o & 15];
    }
    *os << '"';
    if (c.texte.size() > 24) *os << "... (" << c.texte.size() << " characters)";
}

std::string fois(size_t n, char c) { return std::string(n, c); }

class LigneLue : public Fichier, public ::testing::WithParamInterface<CasLigne> {};

// The line stands first; the valid line after it shows that the reader goes
// on with the next line, whatever the length of the first.
TEST_P(LigneLue, DonneLaValeur) {
    ecrire("NMC9346.TXT", GetParam().texte + "\r\n$4321\r\n");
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
                                           CasLigne{"$$123", 0xFFFF}, CasLigne{"$09af", 0x09AF},
                                           // Long lines: only the first characters count.
                                           CasLigne{"$1234" + fois(92, 'x'), 0x1234},     // 97
                                           CasLigne{"$1234" + fois(93, 'x'), 0x1234},     // 98
                                           CasLigne{"$1234" + fois(94, 'x'), 0x1234},     // 99
                                           CasLigne{"$abcd ; " + fois(190, 'c'), 0xABCD},
                                           CasLigne{"$5678" + fois(100000, ' ') + "$9999", 0x5678},
                                           CasLigne{fois(98, ' ') + "$1234", 0xFFFF},
                                           CasLigne{"$12" + fois(300, '\r') + "34" + fois(200, 'y'), 0x1234},
                                           CasLigne{"$12G4" + fois(500, 'F'), 0xFFFF}));

TEST_F(Fichier, FinsDeLigneLFSeulesEtCREntreDeuxChiffres) {
    ChoisirType9x46(TYPE_NMC9306);
    ecrire("NMC9306.TXT", "$1234\n$ABCD\n$0000\n$12\r34\n$\r\r5\r6\r7\r8\r\r\n");
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], 0x1234);
    EXPECT_EQ(buffer9x46[1], 0xABCD);
    EXPECT_EQ(buffer9x46[2], 0x0000);
    EXPECT_EQ(buffer9x46[3], 0x1234);
    EXPECT_EQ(buffer9x46[4], 0x5678);
}

TEST_F(Fichier, LeContenuFinitAuPremierCtrlZ) {
    ChoisirType9x46(TYPE_NMC9306);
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

// A hand-edited file with a comment after every value, some lines long: each
// register gets its own line's value, none is shifted.
TEST_F(Fichier, LignesLonguesCommenteesNeDecalentRien) {
    std::string texte;
    for (int n = 0; n < 64; n++) {
        char valeur[8];
        std::snprintf(valeur, sizeof valeur, "$%04X", n * 0x0101);
        texte += std::string(valeur) + " ; register " + std::to_string(n) + " " +
                 std::string(static_cast<size_t>(n * 7), '-') + (n % 2 ? "\r\n" : "\n");
    }
    ecrire("NMC9346.TXT", texte);
    ASSERT_EQ(ChargerData(), 1);
    for (int n = 0; n < 64; n++) EXPECT_EQ(buffer9x46[n], n * 0x0101) << "register " << n;
}

// The rest of a long line never counts as a line of its own, even when it
// looks like one; dropped CR bytes change nothing to that.
TEST_F(Fichier, LaSuiteDUneLigneLongueNEstPasUneLigne) {
    std::string debut = "$1234";
    for (int i = 0; i < 93; i++) debut += (i % 9 == 0) ? "\rx" : "x";
    ecrire("NMC9346.TXT", debut + "$ABCD\r\n$5678\r\n" + std::string(300, 'z') + "$1111\n$2222");
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(buffer9x46[0], 0x1234);
    EXPECT_EQ(buffer9x46[1], 0x5678);
    EXPECT_EQ(buffer9x46[2], 0xFFFF);
    EXPECT_EQ(buffer9x46[3], 0x2222);
    EXPECT_EQ(buffer9x46[4], 0xFFFF);
}

TEST_F(Fichier, LignesEnTropIgnorees) {
    ChoisirType9x46(TYPE_NMC9306);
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

// A file in which no line of the type's count is a register would blank the
// image: it is refused, and the image kept.
TEST_F(Fichier, SansLigneValideImageInchangee) {
    const struct { const char* nom; std::string texte; } cas[] = {
        {"empty", ""},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0\xa0\x10", 24)},
        {"blank lines", "\r\n\r\n\n"},
        {"no $", "1234\r\nABCD\r\n"},
        {"valid only after the 16th line", std::string(16 * 2, '\n') + "$1234\r\n"},
        {"the value after a Ctrl-Z", "\x1a$1234\r\n"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ChoisirType9x46(TYPE_NMC9306);
        for (uint16_t& r : buffer9x46) r = TEMOIN;
        ecrire("NMC9306.TXT", c.texte);
        EXPECT_EQ(ChargerData(), 0);
        EXPECT_EQ(raison9x46, RAISON_AUCUNE_LIGNE);
        for (int n = 0; n < 64; n++) EXPECT_EQ(buffer9x46[n], TEMOIN) << "register " << n;
        EXPECT_EQ(fichier9x46, -1);
    }
}

// One valid line is enough: the rest give 0xFFFF, as before.
TEST_F(Fichier, UneSeuleLigneValideSuffit) {
    ChoisirType9x46(TYPE_NMC9306);
    ecrire("NMC9306.TXT", "binaire\x01\x02\r\n\xff\xfe\r\n$0C0C\r\n");
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(raison9x46, RAISON_AUCUNE);
    EXPECT_EQ(buffer9x46[0], 0xFFFF);
    EXPECT_EQ(buffer9x46[1], 0xFFFF);
    EXPECT_EQ(buffer9x46[2], 0x0C0C);
    for (int n = 3; n < 16; n++) EXPECT_EQ(buffer9x46[n], 0xFFFF) << "register " << n;
    for (int n = 16; n < 64; n++) EXPECT_EQ(buffer9x46[n], TEMOIN) << "register " << n;
}

TEST_F(Fichier, ChargeNMC9306LaisseLesRegistres16A63) {
    ChoisirType9x46(TYPE_NMC9306);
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
    EXPECT_EQ(raison9x46, RAISON_ABSENT);
    for (int n = 0; n < 64; n++) EXPECT_EQ(buffer9x46[n], TEMOIN) << "register " << n;
    EXPECT_EQ(fichier9x46, -1);
}

TEST_F(Fichier, UnDossierAuNomDuFichierNeSeLitPas) {
    std::filesystem::create_directory("NMC9346.TXT");
    EXPECT_EQ(ChargerData(), 0);
    EXPECT_EQ(raison9x46, RAISON_PAS_ORDINAIRE);
    for (int n = 0; n < 64; n++) EXPECT_EQ(buffer9x46[n], TEMOIN) << "register " << n;
}

TEST_F(Fichier, SauveEtRechargeRendentLesMemesValeurs) {
    for (int n = 0; n < 64; n++) buffer9x46[n] = static_cast<uint16_t>(n * 0x0403 + 7);
    ASSERT_EQ(SauverData(), 1);
    for (uint16_t& r : buffer9x46) r = 0;
    ASSERT_EQ(ChargerData(), 1);
    EXPECT_EQ(raison9x46, RAISON_AUCUNE);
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
