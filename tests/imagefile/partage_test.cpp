// The register file where others may write: links planted in shared folders,
// another user's file planted there, races of another user on the name and
// on a folder of the path, a name swapped while a load looks at it, a file
// too large to read, the leftovers of a killed save, a folder that was
// removed.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <functional>
#include <thread>

#include "dossier_temporaire.h"
#include "imagefile/dump9x46.h"
#include "imagefile/fichier9x46.h"
#include "tests/support/proprietaires_factices.h"
#include "tests/support/protections_noyau.h"
#include "state/etat9x46.h"

namespace {

constexpr uint16_t TEMOIN = 0x5A5A;
constexpr uid_t PERSONNE = 65534;  // the user the tests become
constexpr uid_t AUTRE = 65533;     // someone else again

// corps in a child that a hang cannot keep for long; its exit status, or
// 100 + the signal that ended it.
int dans_un_enfant(const std::function<int()>& corps) {
    pid_t enfant = fork();
    if (enfant < 0) return -1;
    if (enfant == 0) {
        alarm(20);
        _exit(corps());
    }
    int statut = 0;
    waitpid(enfant, &statut, 0);
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : 100 + WTERMSIG(statut);
}

bool devenir(uid_t qui) {
    return setgroups(0, nullptr) == 0 && setgid(qui) == 0 && setuid(qui) == 0;
}

std::string lignes_de(uint16_t valeur) {
    char ligne[8];
    std::snprintf(ligne, sizeof ligne, "$%04X", valeur);
    std::string texte;
    for (int n = 0; n < 64; n++) texte += std::string(ligne) + "\r\n";
    return texte;
}

class Partage : public DossierTemporaire {
protected:
    void SetUp() override {
        DossierTemporaire::SetUp();
        for (uint16_t& r : buffer9x46) r = TEMOIN;
        ChoisirType9x46(TYPE_NMC9346);
    }
    static std::set<std::string> noms(const std::string& dans) {
        std::set<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(dans)) n.insert(e.path().filename().string());
        return n;
    }
};

// ---- Links in a shared folder

struct CasLien {
    const char* nom;
    mode_t mode_dossier;  // the folder that holds the link
    uid_t dossier_a;
    uid_t lien_a;
    bool en_personne;    // the program runs as PERSONNE, else as root
    bool cible_absente;  // the link leads to a file not there yet
    bool refuse;
};

void PrintTo(const CasLien& c, std::ostream* os) { *os << c.nom; }

class LienPartage : public Partage, public ::testing::WithParamInterface<CasLien> {};

// The link NMC9346.TXT in folder partage/ leads to cible/board.txt, the
// user's own file. A refused link leaves the target as it was (or not made),
// the link in place and the image unchanged, and says why for both keys.
TEST_P(LienPartage, SuitOuRefuseCommeLeNoyau) {
    if (geteuid() != 0) GTEST_SKIP() << "links of other users are made by root";
    const CasLien& c = GetParam();
    chmod(dossier.c_str(), 0755);
    std::filesystem::create_directory("cible");
    ASSERT_EQ(chown("cible", PERSONNE, PERSONNE), 0);
    const std::string cible = (dossier / "cible/board.txt").string();
    const std::string ancien = "$1111\r\n";
    if (!c.cible_absente) {
        ecrire(cible, ancien);
        ASSERT_EQ(chown(cible.c_str(), PERSONNE, PERSONNE), 0);
        chmod(cible.c_str(), 0600);
    }
    std::filesystem::create_directory("partage");
    // A folder that its group may write is the user's group's: the user is
    // one of the members who share it.
    const gid_t groupe = (c.mode_dossier & 0022) == 0020 ? PERSONNE : c.dossier_a;
    ASSERT_EQ(chown("partage", c.dossier_a, groupe), 0);
    ASSERT_EQ(chmod("partage", c.mode_dossier), 0);
    ASSERT_EQ(symlink(cible.c_str(), "partage/NMC9346.TXT"), 0);
    ASSERT_EQ(lchown("partage/NMC9346.TXT", c.lien_a, c.lien_a), 0);

    const int issue = dans_un_enfant([&] {
        if (chdir("partage") != 0) return 10;
        if (c.en_personne && !devenir(PERSONNE)) return 11;
        for (int n = 0; n < 64; n++) buffer9x46[n] = 0x2222;
        const int sauve = SauverData();
        const Raison9x46 raison_sauve = raison9x46;
        for (uint16_t& r : buffer9x46) r = TEMOIN;
        const int charge = ChargerData();
        if (c.refuse) {
            if (sauve != 0 || raison_sauve != RAISON_LIEN_REFUSE) return 1;
            if (charge != 0 || raison9x46 != RAISON_LIEN_REFUSE) return 2;
            for (uint16_t r : buffer9x46)
                if (r != TEMOIN) return 3;
            return 0;
        }
        if (sauve != 1) return 4;
        if (charge != 1 || buffer9x46[63] != 0x2222) return 5;
        return 0;
    });
    EXPECT_EQ(issue, 0) << "1, 2: the save's or the load's outcome; 3: the image changed; "
                           "4, 5: a link that should be followed was not";
    struct stat l;
    ASSERT_EQ(lstat("partage/NMC9346.TXT", &l), 0);
    EXPECT_TRUE(S_ISLNK(l.st_mode));
    EXPECT_EQ(noms("partage"), std::set<std::string>{"NMC9346.TXT"});
    if (c.refuse && c.cible_absente)
        EXPECT_FALSE(std::filesystem::exists(cible));
    else if (c.refuse)
        EXPECT_EQ(lire(cible), ancien);
    else
        EXPECT_EQ(lire(cible), lignes_de(0x2222));
    EXPECT_EQ(noms("cible"), c.refuse && c.cible_absente ? std::set<std::string>{}
                                                          : std::set<std::string>{"board.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, LienPartage,
    ::testing::Values(
        CasLien{"another_users_link_in_a_sticky_shared_folder_as_root", 01777, 0, AUTRE, false, false, true},
        CasLien{"another_users_link_in_a_sticky_shared_folder_as_a_user", 01777, 0, AUTRE, true, false, true},
        CasLien{"another_users_link_to_nothing_yet", 01777, 0, AUTRE, false, true, true},
        CasLien{"our_own_link_there_as_root", 01777, 0, 0, false, false, false},
        CasLien{"our_own_link_there_as_a_user", 01777, 0, PERSONNE, true, false, false},
        CasLien{"our_own_link_to_nothing_yet", 01777, 0, 0, false, true, false},
        CasLien{"the_folder_owners_link", 01777, AUTRE, AUTRE, false, false, false},
        CasLien{"another_users_link_in_our_own_folder", 0755, 0, AUTRE, false, false, false},
        // A group-writable sticky folder is shared as for a planted file:
        // a member's link is refused there too.
        CasLien{"another_users_link_in_a_sticky_group_writable_folder", 01775, 0, AUTRE, false, false, true},
        CasLien{"another_users_link_in_a_sticky_group_writable_folder_as_a_user", 01770, 0, AUTRE, true, false,
                true},
        CasLien{"another_users_link_to_nothing_yet_in_a_sticky_group_writable_folder", 01770, 0, AUTRE, false,
                true, true},
        CasLien{"the_folder_owners_link_in_a_sticky_group_writable_folder", 01770, AUTRE, AUTRE, false, false,
                false},
        CasLien{"another_users_link_in_a_sticky_folder_only_its_owner_writes", 01755, 0, AUTRE, false, false,
                false},
        CasLien{"another_users_link_in_a_group_writable_folder_not_sticky", 0775, 0, AUTRE, false, false,
                false}),
    [](const ::testing::TestParamInfo<CasLien>& i) { return std::string(i.param.nom); });

// The same rule for any user, the owners made up: the link NMC9346.TXT in
// partage/ leads to board.txt beside it. As root would see it with those
// owners, a link of another user in a sticky folder that others may write,
// by all or by its group, is refused; the folder owner's, or one in a
// folder that only its owner writes or that is not sticky, is followed.
struct CasLienFactice {
    const char* nom;
    mode_t mode_dossier;
    bool dossier_d_autrui;  // else ours
    bool refuse;
};

void PrintTo(const CasLienFactice& c, std::ostream* os) { *os << c.nom; }

class LienFactice : public Partage, public ::testing::WithParamInterface<CasLienFactice> {
protected:
    void TearDown() override {
        proprietaires_factices::oublier();
        Partage::TearDown();
    }
};

TEST_P(LienFactice, SuitOuRefuseQuelQueSoitLUtilisateur) {
    const CasLienFactice& c = GetParam();
    ecrire("board.txt", "$1111\r\n");
    std::filesystem::create_directory("partage");
    ASSERT_EQ(symlink((dossier / "board.txt").c_str(), "partage/NMC9346.TXT"), 0);
    ASSERT_TRUE(proprietaires_factices::attribuer("partage/NMC9346.TXT", AUTRE));
    if (c.dossier_d_autrui) {
        ASSERT_TRUE(proprietaires_factices::attribuer("partage", AUTRE));
    }
    ASSERT_EQ(chmod("partage", c.mode_dossier), 0);
    ASSERT_EQ(chdir("partage"), 0);
    for (int n = 0; n < 64; n++) buffer9x46[n] = 0x2222;
    const int sauve = SauverData();
    const Raison9x46 raison_sauve = raison9x46;
    for (uint16_t& r : buffer9x46) r = TEMOIN;
    const int charge = ChargerData();
    const Raison9x46 raison_charge = raison9x46;
    ASSERT_EQ(chdir(".."), 0);
    if (c.refuse) {
        EXPECT_EQ(sauve, 0);
        EXPECT_EQ(raison_sauve, RAISON_LIEN_REFUSE);
        EXPECT_EQ(charge, 0);
        EXPECT_EQ(raison_charge, RAISON_LIEN_REFUSE);
        EXPECT_EQ(buffer9x46[63], TEMOIN);
        EXPECT_EQ(lire("board.txt"), "$1111\r\n");
    } else {
        EXPECT_EQ(sauve, 1);
        EXPECT_EQ(charge, 1);
        EXPECT_EQ(buffer9x46[63], 0x2222);
        EXPECT_EQ(lire("board.txt"), lignes_de(0x2222));
    }
    EXPECT_EQ(noms("partage"), std::set<std::string>{"NMC9346.TXT"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, LienFactice,
    ::testing::Values(CasLienFactice{"in_a_sticky_world_writable_folder", 01777, false, true},
                      CasLienFactice{"in_a_sticky_group_writable_folder", 01770, false, true},
                      CasLienFactice{"in_a_sticky_group_writable_folder_that_others_read", 01775, false, true},
                      CasLienFactice{"the_folder_owners_in_a_sticky_group_writable_folder", 01770, true, false},
                      CasLienFactice{"in_a_sticky_folder_only_its_owner_writes", 01755, false, false},
                      CasLienFactice{"in_a_group_writable_folder_not_sticky", 0770, false, false}),
    [](const ::testing::TestParamInfo<CasLienFactice>& i) { return std::string(i.param.nom); });

// Our own link leads through partage/dossier, a folder link that another
// user left there: refused as well, and the folder it leads to untouched.
TEST_F(Partage, UnDossierEnLienDUnAutreSurLeCheminEstRefuse) {
    if (geteuid() != 0) GTEST_SKIP() << "links of other users are made by root";
    std::filesystem::create_directory("cible");
    ecrire("cible/NMC9346.TXT", "$1111\r\n");
    std::filesystem::create_directory("partage");
    ASSERT_EQ(chmod("partage", 01777), 0);
    ASSERT_EQ(symlink((dossier / "cible").c_str(), "partage/dossier"), 0);
    ASSERT_EQ(lchown("partage/dossier", AUTRE, AUTRE), 0);
    ASSERT_EQ(symlink("partage/dossier/NMC9346.TXT", "NMC9346.TXT"), 0);
    EXPECT_EQ(SauverData(), 0);
    EXPECT_EQ(raison9x46, RAISON_LIEN_REFUSE);
    EXPECT_EQ(ChargerData(), 0);
    EXPECT_EQ(raison9x46, RAISON_LIEN_REFUSE);
    EXPECT_EQ(lire("cible/NMC9346.TXT"), "$1111\r\n");
    EXPECT_EQ(noms("cible"), std::set<std::string>{"NMC9346.TXT"});
    for (uint16_t r : buffer9x46) EXPECT_EQ(r, TEMOIN);
}

// The user works in a folder whose parent it may no longer search: the file
// is reached from the current folder, and saved and loaded there as before.
TEST_F(Partage, UnParentFermeNEmpechePasLaSauvegarde) {
    if (geteuid() != 0) GTEST_SKIP() << "the user is made by root";
    chmod(dossier.c_str(), 0755);
    std::filesystem::create_directories("ferme/ici");
    ecrire("ferme/ici/NMC9346.TXT", "$1111\r\n");
    for (const char* nom : {"ferme", "ferme/ici", "ferme/ici/NMC9346.TXT"})
        ASSERT_EQ(chown(nom, PERSONNE, PERSONNE), 0);
    const std::string ferme = (dossier / "ferme").string();
    const int issue = dans_un_enfant([&] {
        if (!devenir(PERSONNE) || chdir("ferme/ici") != 0 || chmod(ferme.c_str(), 0) != 0) return 10;
        for (int n = 0; n < 64; n++) buffer9x46[n] = 0x3333;
        if (SauverData() != 1) return 1;
        buffer9x46[0] = TEMOIN;
        if (ChargerData() != 1 || buffer9x46[0] != 0x3333) return 2;
        return 0;
    });
    chmod("ferme", 0755);
    EXPECT_EQ(issue, 0) << "1: the save, 2: the load";
    EXPECT_EQ(lire("ferme/ici/NMC9346.TXT"), lignes_de(0x3333));
    EXPECT_EQ(noms("ferme/ici"), std::set<std::string>{"NMC9346.TXT"});
}

// ---- A file planted in a shared folder

struct CasPlante {
    const char* nom;
    mode_t mode_dossier;
    uid_t dossier_a;
    uid_t fichier_a;
    bool refuse;
};

void PrintTo(const CasPlante& c, std::ostream* os) { *os << c.nom; }

class Plante : public Partage, public ::testing::WithParamInterface<CasPlante> {};

// NMC9346.TXT, 0666, stands in the folder partage/ before root's S. In a
// sticky folder that others may write, another user's file is refused as
// the kernel's protected_regular=2 would (permission refused), untouched and
// still hers; elsewhere, or when it is ours or the folder owner's, it is
// replaced, keeping its owner, group and mode.
TEST_P(Plante, FichierDUnAutreDansUnDossierPartage) {
    if (geteuid() != 0) GTEST_SKIP() << "files of other users are made by root";
    const CasPlante& c = GetParam();
    std::filesystem::create_directory("partage");
    ASSERT_EQ(chown("partage", c.dossier_a, c.dossier_a), 0);
    ASSERT_EQ(chmod("partage", c.mode_dossier), 0);
    ecrire("partage/NMC9346.TXT", "$1111\r\n");
    ASSERT_EQ(chown("partage/NMC9346.TXT", c.fichier_a, AUTRE), 0);
    ASSERT_EQ(chmod("partage/NMC9346.TXT", 0666), 0);
    ASSERT_EQ(chdir("partage"), 0);
    for (int n = 0; n < 64; n++) buffer9x46[n] = 0x2222;
    const int sauve = SauverData();
    const Raison9x46 raison = raison9x46;
    ASSERT_EQ(chdir(".."), 0);
    struct stat s;
    ASSERT_EQ(lstat("partage/NMC9346.TXT", &s), 0);
    EXPECT_EQ(s.st_uid, c.fichier_a);
    EXPECT_EQ(s.st_gid, AUTRE);
    EXPECT_EQ(s.st_mode & 07777, 0666u);
    if (c.refuse) {
        EXPECT_EQ(sauve, 0);
        EXPECT_EQ(raison, RAISON_REFUSE);
        EXPECT_EQ(lire("partage/NMC9346.TXT"), "$1111\r\n");
    } else {
        EXPECT_EQ(sauve, 1);
        EXPECT_EQ(lire("partage/NMC9346.TXT"), lignes_de(0x2222));
    }
    EXPECT_EQ(noms("partage"), std::set<std::string>{"NMC9346.TXT"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, Plante,
    ::testing::Values(CasPlante{"another_users_file_in_a_sticky_world_writable_folder", 01777, 0, AUTRE, true},
                      CasPlante{"another_users_file_in_a_sticky_group_writable_folder", 01770, 0, AUTRE, true},
                      CasPlante{"our_own_file_there", 01777, 0, 0, false},
                      CasPlante{"the_folder_owners_file", 01777, AUTRE, AUTRE, false},
                      CasPlante{"another_users_file_in_a_folder_not_sticky", 0777, 0, AUTRE, false}),
    [](const ::testing::TestParamInfo<CasPlante>& i) { return std::string(i.param.nom); });

// ---- Races of another user

// How many entries a folder holds.
size_t compte(const std::string& dossier) {
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(dossier); it != std::filesystem::directory_iterator(); ++it)
        n++;
    return n;
}

// corps, as the user AUTRE, over and over in a child until it is stopped.
pid_t attaquant(const std::function<void()>& corps) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(30);
        if (!devenir(AUTRE)) _exit(1);
        for (;;) corps();
    }
    return pid;
}

void arreter(pid_t pid) {
    kill(pid, SIGKILL);
    int statut;
    waitpid(pid, &statut, 0);
}

// partage/ is sticky and world-writable, prive/ root's alone. Another user
// plants and removes, over and over, a link partage/NMC9346.TXT to prive/
// while root saves there: each save either makes partage/NMC9346.TXT or
// refuses her link, and nothing is ever made in prive/.
TEST_F(Partage, UneCourseSurLeNomNeCreeRienHorsDuDossier) {
    if (geteuid() != 0) GTEST_SKIP() << "another user is made by root";
    ProtectionsCoupees protections;
    if (!protections.raison().empty()) GTEST_SKIP() << protections.raison();
    chmod(dossier.c_str(), 0755);
    std::filesystem::create_directory("partage");
    ASSERT_EQ(chmod("partage", 01777), 0);
    std::filesystem::create_directory("prive");
    ASSERT_EQ(chmod("prive", 0700), 0);
    const std::string vers = (dossier / "prive/NMC9346.TXT").string();
    const std::string lien = (dossier / "partage/NMC9346.TXT").string();
    // Two of her programs, so that the name flips often.
    pid_t pids[2];
    for (pid_t& pid : pids) {
        pid = attaquant([&] {
            symlink(vers.c_str(), lien.c_str());
            unlink(lien.c_str());
        });
        ASSERT_GT(pid, 0);
    }
    ASSERT_EQ(chdir("partage"), 0);
    int sauves = 0, refuses = 0, autres = 0;
    for (int n = 0; n < 300; n++) {
        const int r = SauverData();
        if (r == 1)
            sauves++;
        else if (raison9x46 == RAISON_LIEN_REFUSE)
            refuses++;
        else
            autres++;
        struct stat s;
        if (lstat("NMC9346.TXT", &s) == 0 && S_ISREG(s.st_mode)) unlink("NMC9346.TXT");
    }
    ASSERT_EQ(chdir(".."), 0);
    for (pid_t pid : pids) arreter(pid);
    EXPECT_EQ(compte("prive"), 0u) << "a file was made in the root-only folder";
    EXPECT_EQ(autres, 0);
    std::printf("saves: %d made, %d refused the link\n", sauves, refuses);
}

// The other user's folder partage/a, where root reads a dump and writes
// one, is swapped over and over (RENAME_EXCHANGE) with her link partage/b to
// prive/, root's alone: each load takes her dump or refuses the link, never
// root's secret; nothing is ever made in prive/.
TEST_F(Partage, UnDossierEchangeSurLeCheminNeMeneJamaisAilleurs) {
    if (geteuid() != 0) GTEST_SKIP() << "another user is made by root";
    ProtectionsCoupees protections;
    if (!protections.raison().empty()) GTEST_SKIP() << protections.raison();
    chmod(dossier.c_str(), 0755);
    std::filesystem::create_directory("partage");
    ASSERT_EQ(chmod("partage", 01777), 0);
    std::filesystem::create_directory("prive");
    ASSERT_EQ(chmod("prive", 0700), 0);
    ecrire("prive/in.txt", lignes_de(0x9999));
    std::filesystem::create_directory("partage/a");
    ecrire("partage/a/in.txt", lignes_de(0x1111));
    ASSERT_EQ(symlink((dossier / "prive").c_str(), "partage/b"), 0);
    for (const char* nom : {"partage/a", "partage/a/in.txt"}) ASSERT_EQ(chown(nom, AUTRE, AUTRE), 0);
    ASSERT_EQ(lchown("partage/b", AUTRE, AUTRE), 0);
    const std::string a = (dossier / "partage/a").string(), b = (dossier / "partage/b").string();
    const pid_t pid = attaquant([&] { renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE); });
    ASSERT_GT(pid, 0);
    const std::string entree = (dossier / "partage/a/in.txt").string();
    const std::string sortie = (dossier / "partage/a/out.txt").string();
    uint16_t registres[64];
    int siens = 0, refuses = 0, secrets = 0, ecrits = 0;
    for (int n = 0; n < 1000; n++) {
        RefusDump9x46 refus;
        registres[0] = TEMOIN;
        if (ChargerDump9x46(entree.c_str(), FORMAT_TXT, ORDRE_GRAND, 64, registres, &refus)) {
            if (registres[0] == 0x9999) secrets++;
            if (registres[0] == 0x1111) siens++;
        } else {
            refuses++;
        }
        for (uint16_t& r : registres) r = 0x4444;
        if (SauverDump9x46(sortie.c_str(), FORMAT_TXT, ORDRE_GRAND, registres, 64) == 0) ecrits++;
    }
    arreter(pid);
    EXPECT_EQ(secrets, 0) << "root's own file was read through the swapped folder";
    EXPECT_EQ(compte("prive"), 1u) << "a file was made in the root-only folder";
    std::printf("loads: %d hers, %d refused; saves: %d made\n", siens, refuses, ecrits);
}

// ---- A name swapped while a load looks at it

// The name flips between a link to a register file and a link to a FIFO that
// stands for a device. Opening the FIFO would let the watcher's blocked open
// through: it must still be waiting at the end. Every load either reads the
// file or refuses the FIFO.
TEST_F(Partage, UnNomEchangePendantLeChargementNOuvreJamaisLePeripherique) {
    ecrire("donnees.txt", "$1234\r\n");
    ASSERT_EQ(mkfifo("peripherique", 0600), 0);
    const pid_t guetteur = fork();
    ASSERT_GE(guetteur, 0);
    if (guetteur == 0) {
        alarm(30);
        const int fd = open("peripherique", O_WRONLY);  // waits for a reader
        _exit(fd >= 0 ? 0 : 1);
    }
    ASSERT_EQ(symlink("donnees.txt", "NMC9346.TXT"), 0);
    std::atomic<bool> fin{false};
    std::thread echangeur([&] {
        while (!fin) {
            symlink("donnees.txt", "nouveau");
            rename("nouveau", "NMC9346.TXT");
            symlink("peripherique", "nouveau");
            rename("nouveau", "NMC9346.TXT");
        }
    });
    int lus = 0, refuses = 0, autres = 0;
    for (int n = 0; n < 3000; n++) {
        buffer9x46[0] = TEMOIN;
        if (ChargerData() == 1 && buffer9x46[0] == 0x1234)
            lus++;
        else if (raison9x46 == RAISON_PAS_ORDINAIRE && buffer9x46[0] == TEMOIN)
            refuses++;
        else
            autres++;
    }
    fin = true;
    echangeur.join();
    int statut = 0;
    const pid_t fini = waitpid(guetteur, &statut, WNOHANG);
    if (fini == 0) {
        kill(guetteur, SIGKILL);
        waitpid(guetteur, &statut, 0);
    }
    EXPECT_EQ(fini, 0) << "the FIFO was opened";
    EXPECT_EQ(autres, 0);
    EXPECT_EQ(fichier9x46, -1);
    std::printf("loads: %d read the file, %d refused the FIFO\n", lus, refuses);
}

// ---- The size limit

struct CasTaille {
    const char* nom;
    off_t taille;
    bool creux;  // made by extending the file, without writing
    int charge;
};

void PrintTo(const CasTaille& c, std::ostream* os) { *os << c.nom; }

class Taille : public Partage, public ::testing::WithParamInterface<CasTaille> {};

TEST_P(Taille, AuDelaDUnMioRefuseSansLire) {
    const CasTaille& c = GetParam();
    const std::string debut = "$1234\r\n";
    if (c.creux) {
        ecrire("NMC9346.TXT", debut);
        if (truncate("NMC9346.TXT", c.taille) != 0) GTEST_SKIP() << "no sparse file of that size here";
    } else {
        ecrire("NMC9346.TXT", debut + std::string(static_cast<size_t>(c.taille) - debut.size(), ' '));
    }
    EXPECT_EQ(ChargerData(), c.charge);
    EXPECT_EQ(fichier9x46, -1);
    if (c.charge) {
        EXPECT_EQ(buffer9x46[0], 0x1234);
        EXPECT_EQ(buffer9x46[1], 0xFFFF);
    } else {
        EXPECT_EQ(raison9x46, RAISON_TROP_GRAND);
        for (uint16_t r : buffer9x46) EXPECT_EQ(r, TEMOIN);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Taille,
                         ::testing::Values(CasTaille{"exactly_1_MiB", 1048576, false, 1},
                                           CasTaille{"one_byte_more", 1048577, false, 0},
                                           CasTaille{"sparse_1_TiB", off_t{1} << 40, true, 0}),
                         [](const ::testing::TestParamInfo<CasTaille>& i) { return std::string(i.param.nom); });

// ---- Leftovers

// A killed save's temporary file is ours by its name and free of any lock:
// the next save removes it. One held by a live program, and everything the
// operator named, however alike, stay as they were.
TEST_F(Partage, LaSauvegardeSuivanteRetireNosRestesEtRienDAutre) {
    ecrire("NMC9346.TXT", "$1111\r\n");
    const std::set<std::string> restes = {".NMC9346.TXT.eeprom9x46-Ab12Cd", ".NMC9306.TXT.eeprom9x46-000000",
                                          ".puce.bin.eeprom9x46-zZ9yY8"};
    for (const std::string& nom : restes) ecrire(nom, "$9999\r\n");
    const std::string tenu = ".NMC9346.TXT.eeprom9x46-Tenu00";
    ecrire(tenu, "$8888\r\n");
    const int verrou = open(tenu.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(verrou, 0);
    ASSERT_EQ(flock(verrou, LOCK_EX | LOCK_NB), 0);  // another open file: as another program's
    const std::set<std::string> copies = {"NMC9346.TXT.ab12CD",
                                          "NMC9346.TXT.eeprom9x46-Ab12Cd",
                                          ".NMC9346.TXT.eeprom9x46-Ab12C",
                                          ".NMC9346.TXT.eeprom9x46-Ab12Cde",
                                          ".NMC9346.TXT.eeprom9x46-Ab_2Cd",
                                          ".NMC9346.TXT.eeprom9x46-Ab12Cd~",
                                          ".eeprom9x46-Ab12Cd",
                                          ".NMC9346.TXT.backup"};
    for (const std::string& nom : copies) ecrire(nom, "$7777\r\n");
    std::filesystem::create_directory(".dossier.eeprom9x46-Ab12Cd");
    ASSERT_EQ(symlink("NMC9346.TXT.ab12CD", ".lien.eeprom9x46-Ab12Cd"), 0);

    for (int n = 0; n < 64; n++) buffer9x46[n] = 0x0F0F;
    ASSERT_EQ(SauverData(), 1);
    close(verrou);

    std::set<std::string> attendu = copies;
    attendu.insert({"NMC9346.TXT", tenu, ".dossier.eeprom9x46-Ab12Cd", ".lien.eeprom9x46-Ab12Cd"});
    EXPECT_EQ(contenu(), attendu);
    for (const std::string& nom : copies) EXPECT_EQ(lire(nom), "$7777\r\n") << nom;
    EXPECT_EQ(lire(tenu), "$8888\r\n");
    EXPECT_EQ(lire("NMC9346.TXT"), lignes_de(0x0F0F));
}

// ---- A folder that was removed

TEST_F(Partage, DansUnDossierSupprimeLeFichierEstAbsent) {
    std::filesystem::create_directory("parti");
    const int issue = dans_un_enfant([] {
        if (chdir("parti") != 0 || rmdir("../parti") != 0) return 10;
        if (SauverData() != 0 || raison9x46 != RAISON_ABSENT) return 1;
        if (ChargerData() != 0 || raison9x46 != RAISON_ABSENT) return 2;
        if (geteuid() == 0 && !devenir(PERSONNE)) return 11;
        if (SauverData() != 0 || raison9x46 != RAISON_ABSENT) return 3;
        return 0;
    });
    EXPECT_EQ(issue, 0) << "1, 2: as the process started, 3: as an ordinary user";
    EXPECT_EQ(contenu(), std::set<std::string>{});
}

}  // namespace
