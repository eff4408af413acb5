// The bench settings: which chip, its content image, the waveform trace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/link9x46.h"
#include "pilote.h"
#include "platform/delai.h"
#include "tests/support/proprietaires_factices.h"
#include "tests/support/registres_lien.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using pilote::ecrire;
using pilote::lire;

class Reglages : public ::testing::Test {
protected:
    void SetUp() override {
        pilote::banc_neuf();
        dossier = pilote::dossier_temporaire();
        ASSERT_NE(dossier, "");
    }
    void TearDown() override {
        pilote::banc_neuf();
        fs::remove_all(dossier);
    }
    std::string dossier;
};

// --- Invalid values ---------------------------------------------------------

struct Invalide {
    const char* nom;
    const char* puce;     // EEPROM9X46_SIM_CHIP, or nullptr
    const char* variable;
    std::string valeur;   // relative to the test's folder when it starts with '@'
    int octets;           // > 0: the image file is made with that many bytes; -1: a folder; -2: a FIFO
};

const std::vector<Invalide> invalides = {
    {"chip 9356", nullptr, "EEPROM9X46_SIM_CHIP", "9356", 0},
    {"chip with a blank", nullptr, "EEPROM9X46_SIM_CHIP", "93c46 ", 0},
    {"image of 100 bytes", nullptr, "EEPROM9X46_SIM_IMAGE", "@puce.bin", 100},
    {"image of 32 bytes for the 9346", nullptr, "EEPROM9X46_SIM_IMAGE", "@puce.bin", 32},
    {"image of 128 bytes for the 9306", "9306", "EEPROM9X46_SIM_IMAGE", "@puce.bin", 128},
    {"image that is a folder", nullptr, "EEPROM9X46_SIM_IMAGE", "@puce.bin", -1},
    {"image in a missing folder", nullptr, "EEPROM9X46_SIM_IMAGE", "@absent/puce.bin", 0},
    {"image that is a FIFO", nullptr, "EEPROM9X46_SIM_IMAGE", "@puce.bin", -2},
    {"trace in a missing folder", nullptr, "EEPROM9X46_SIM_TRACE", "@absent/session.vcd", 0},
    {"trace that is a folder", nullptr, "EEPROM9X46_SIM_TRACE", "@session.vcd", -1},
    {"chip none spelt otherwise", nullptr, "EEPROM9X46_SIM_CHIP", "no", 0},
    {"image with an empty socket", "none", "EEPROM9X46_SIM_IMAGE", "@puce.bin", 128},
    {"log in a missing folder", nullptr, "EEPROM9X46_SIM_LOG", "@absent/session.log", 0},
    {"log that is a folder", nullptr, "EEPROM9X46_SIM_LOG", "@session.log", -1},
    // Opening them must not wait for a reader that never comes.
    {"trace that is a FIFO nobody reads", nullptr, "EEPROM9X46_SIM_TRACE", "@session.vcd", -2},
    {"log that is a FIFO nobody reads", nullptr, "EEPROM9X46_SIM_LOG", "@session.log", -2},
};

std::string preparer(const Invalide& c, const std::string& dossier) {
    std::string valeur = c.valeur[0] == '@' ? dossier + "/" + c.valeur.substr(1) : c.valeur;
    if (c.octets > 0) ecrire(valeur, std::string(static_cast<size_t>(c.octets), '\x5A'));
    if (c.octets == -1) fs::create_directory(valeur);
    if (c.octets == -2) mkfifo(valeur.c_str(), 0644);
    return valeur;
}

TEST_F(Reglages, UneValeurInvalideEstRefuseeAvecSonNomSaValeurEtCeQuiEstAdmis) {
    for (const Invalide& c : invalides) {
        SCOPED_TRACE(c.nom);
        pilote::banc_neuf();
        fs::remove_all(dossier);
        fs::create_directory(dossier);
        const std::string valeur = preparer(c, dossier);
        if (c.puce) setenv("EEPROM9X46_SIM_CHIP", c.puce, 1);
        setenv(c.variable, valeur.c_str(), 1);
        std::string erreur;
        EXPECT_FALSE(banc::lire_reglages(erreur));
        EXPECT_NE(erreur.find(std::string(c.variable) + " \"" + valeur + "\""), std::string::npos) << erreur;
        EXPECT_NE(erreur.find("accepted"), std::string::npos) << erreur;
        EXPECT_EQ(erreur.find('\n'), std::string::npos) << erreur;
    }
}

// The chip is named as -c names it, in any case.
TEST_F(Reglages, LaPuceSeNommeEnToutesCasses) {
    const struct {
        const char* puce;
        const char* org;
        const char* nom;  // nullptr: an empty socket
        uint16_t registres;
    } cas[] = {
        {"93C46", nullptr, "93C46", 64}, {"93C66", "8", "93C66", 512}, {"NMC9306", nullptr, "NMC9306", 16},
        {"nmc9346", nullptr, "NMC9346", 64}, {"NONE", nullptr, nullptr, 0},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.puce);
        pilote::banc_neuf();
        setenv("EEPROM9X46_SIM_CHIP", c.puce, 1);
        if (c.org) setenv("EEPROM9X46_SIM_ORG", c.org, 1);
        std::string erreur;
        EXPECT_TRUE(banc::lire_reglages(erreur)) << erreur;
        unsetenv("EEPROM9X46_SIM_ORG");
        if (!c.nom) {
            EXPECT_EQ(banc::type(), nullptr);
            continue;
        }
        ASSERT_NE(banc::type(), nullptr);
        EXPECT_STREQ(banc::type()->nom, c.nom);
        EXPECT_EQ(banc::type()->nb_registres, c.registres);
    }
}

TEST_F(Reglages, LesMessagesDisentCeQuiEstAdmis) {
    setenv("EEPROM9X46_SIM_CHIP", "46", 1);
    std::string erreur;
    ASSERT_FALSE(banc::lire_reglages(erreur));
    EXPECT_EQ(erreur, "invalid EEPROM9X46_SIM_CHIP \"46\": accepted values are 9306, 9346 (the "
                      "default), 93c46, 93c56, 93c66, 93c76, 93c86 and none (an empty socket)");

    pilote::banc_neuf();
    const std::string image = dossier + "/puce.bin";
    ecrire(image, std::string(100, '\0'));
    setenv("EEPROM9X46_SIM_IMAGE", image.c_str(), 1);
    ASSERT_FALSE(banc::lire_reglages(erreur));
    EXPECT_EQ(erreur, "invalid EEPROM9X46_SIM_IMAGE \"" + image +
                          "\": it holds 100 bytes; accepted: a readable file of 128 bytes for the "
                          "NMC9346 (2 bytes a register, high byte first), or no file for a blank chip");
}

using pilote::Issue;

// The program itself stops before the screen: exit 2, the message on stderr,
// nothing sent to the terminal. It is given one, as it refuses to start
// without a terminal before it looks at its settings.
struct Lance {
    pid_t pid = -1;
    int maitre = -1;  // the terminal's other side
};

// The simulator started on a terminal of its own, its stderr into erreurs.
Lance demarrer_simulateur(const std::vector<std::string>& reglages, const std::string& erreurs,
                          const std::vector<std::string>& avant = {}, const std::vector<std::string>& mots_apres = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string v = *e;
        if (v.rfind("EEPROM9X46_SIM_", 0) != 0 && v.rfind("TERM=", 0) != 0) env.push_back(v);
    }
    env.push_back("TERM=xterm");
    env.insert(env.end(), reglages.begin(), reglages.end());
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    Lance lance;
    const int maitre = posix_openpt(O_RDWR | O_NOCTTY);
    if (maitre < 0 || grantpt(maitre) != 0 || unlockpt(maitre) != 0) return lance;
    const std::string esclave = ptsname(maitre);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, esclave.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_addopen(&actions, 2, erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> mots = avant;
    mots.push_back(SIMULATEUR);
    mots.insert(mots.end(), mots_apres.begin(), mots_apres.end());
    std::vector<char*> argv;
    for (std::string& m : mots) argv.push_back(m.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int e = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0) {
        close(maitre);
        return lance;
    }
    lance.pid = pid;
    lance.maitre = maitre;
    return lance;
}

Issue lancer_simulateur(const std::vector<std::string>& reglages, const std::string& dossier,
                        const std::vector<std::string>& avant = {}, const std::vector<std::string>& mots_apres = {}) {
    const std::string erreurs = dossier + "/stderr";
    Issue issue;
    const Lance lance = demarrer_simulateur(reglages, erreurs, avant, mots_apres);
    if (lance.pid < 0) return issue;
    const pid_t pid = lance.pid;
    const int maitre = lance.maitre;

    // A program that went on to its screen would wait for keys forever.
    int statut = 0;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &statut, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limite) {
            kill(pid, SIGKILL);
            waitpid(pid, &statut, 0);
            close(maitre);
            issue.statut = -2;
            return issue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    issue.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : -3;
    // What reached the terminal: the program has closed its side.
    fcntl(maitre, F_SETFL, O_NONBLOCK);
    char tampon[256];
    ssize_t n;
    while ((n = read(maitre, tampon, sizeof tampon)) > 0) issue.sortie.append(tampon, static_cast<size_t>(n));
    close(maitre);
    issue.erreurs = lire(erreurs);
    return issue;
}

TEST_F(Reglages, LeSimulateurSArreteAvecLeStatut2AvantLEcran) {
    for (const Invalide& c : invalides) {
        SCOPED_TRACE(c.nom);
        fs::remove_all(dossier);
        fs::create_directory(dossier);
        const std::string valeur = preparer(c, dossier);
        std::vector<std::string> reglages = {std::string(c.variable) + "=" + valeur};
        if (c.puce) reglages.push_back(std::string("EEPROM9X46_SIM_CHIP=") + c.puce);
        Issue issue = lancer_simulateur(reglages, dossier);
        EXPECT_EQ(issue.statut, 2);
        EXPECT_EQ(issue.sortie, "");
        EXPECT_EQ(issue.erreurs.rfind("eeprom9x46-sim: invalid " + std::string(c.variable) + " \"" + valeur + "\"", 0), 0u)
            << issue.erreurs;
        EXPECT_EQ(std::count(issue.erreurs.begin(), issue.erreurs.end(), '\n'), 1) << issue.erreurs;
    }
}

// --- The content image ------------------------------------------------------

TEST_F(Reglages, SansFichierImageLaPuceEstVierge) {
    const std::string image = dossier + "/puce.bin";
    setenv("EEPROM9X46_SIM_IMAGE", image.c_str(), 1);
    banc::ecrire_contenu(0, 0x0000);
    banc::ecrire_contenu(63, 0x0000);
    EXPECT_EQ(pilote::ouvrir(), "");
    SetPort(0x378);
    for (int r = 0; r < 64; r++) EXPECT_EQ(banc::contenu(r), 0xFFFF) << "register " << r;
    EXPECT_EQ(lire(image), std::string(128, '\xFF'));  // made at start, blank

    AlimON();
    Commande(ENABLE);
    Write(2, 0xBEEF);
    delay(10);
    std::string attendu(128, '\xFF');
    attendu[4] = '\xBE';
    attendu[5] = '\xEF';
    EXPECT_EQ(lire(image), attendu);
}

TEST_F(Reglages, LImageEstReecriteALaFinDeChaqueCycle) {
    const std::string image = dossier + "/puce.bin";
    // NMC9306: registers 0 to 15 hold 0x0000 to 0x000F.
    std::string octets;
    for (int r = 0; r < 16; r++) octets += std::string{'\0', static_cast<char>(r)};
    ecrire(image, octets);
    setenv("EEPROM9X46_SIM_CHIP", "9306", 1);
    setenv("EEPROM9X46_SIM_IMAGE", image.c_str(), 1);
    EXPECT_EQ(pilote::ouvrir(), "");
    SetPort(0x378);
    AlimON();
    Commande(ENABLE);

    Write(3, 0x1234);
    EXPECT_EQ(lire(image), octets);  // the cycle still runs
    delay(10);
    std::string apres_write = octets;
    apres_write[6] = '\x12';
    apres_write[7] = '\x34';
    EXPECT_EQ(lire(image), apres_write);

    Erase(20);  // register 4 on this part
    std::string apres_erase = apres_write;
    apres_erase[8] = '\xFF';
    apres_erase[9] = '\xFF';
    EXPECT_EQ(lire(image), apres_erase);

    // Nothing left beside it but the image.
    std::vector<std::string> noms;
    for (const auto& e : fs::directory_iterator(dossier)) noms.push_back(e.path().filename().string());
    EXPECT_EQ(noms, std::vector<std::string>{"puce.bin"});
    EXPECT_TRUE(banc::defauts().empty());
}

// The image as the running user: a folder that the user cannot write refuses
// the image at start, whether the file is there or not. Root would be let
// through, so root runs the program as an ordinary user.
TEST_F(Reglages, UnDossierQuiNeLaisseRienEcrireEstRefuseAuDepart) {
    std::vector<std::string> avant;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root and no setpriv";
        avant = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const std::string fige = dossier + "/fige";
    fs::create_directory(fige);
    ecrire(fige + "/puce.bin", std::string(128, '\x11'));
    chmod((fige + "/puce.bin").c_str(), 0666);
    chmod(fige.c_str(), 0555);
    chmod(dossier.c_str(), 0755);
    for (const std::string nom : {"puce.bin", "absente.bin"}) {
        SCOPED_TRACE(nom);
        const std::string image = fige + "/" + nom;
        Issue issue = lancer_simulateur({"EEPROM9X46_SIM_IMAGE=" + image}, dossier, avant);
        chmod(fige.c_str(), 0755);
        EXPECT_EQ(issue.statut, 2);
        EXPECT_EQ(issue.sortie, "");
        EXPECT_EQ(issue.erreurs.rfind("eeprom9x46-sim: invalid EEPROM9X46_SIM_IMAGE \"" + image + "\": ", 0), 0u)
            << issue.erreurs;
        EXPECT_NE(issue.erreurs.find("Permission denied"), std::string::npos) << issue.erreurs;
        EXPECT_EQ(std::count(issue.erreurs.begin(), issue.erreurs.end(), '\n'), 1) << issue.erreurs;
        chmod(fige.c_str(), 0555);
    }
    chmod(fige.c_str(), 0755);
    EXPECT_EQ(lire(fige + "/puce.bin"), std::string(128, '\x11'));
}

// This process holds the image; a second program on it stops at start, and
// so it does after the image was rewritten (a new file, locked as well).
TEST_F(Reglages, UnSecondProgrammeSurLaMemeImageEstRefuse) {
    const std::string image = dossier + "/puce.bin";
    const std::string lien = dossier + "/lien.bin";
    ecrire(image, std::string(128, '\xFF'));
    fs::create_symlink("puce.bin", lien);
    setenv("EEPROM9X46_SIM_IMAGE", image.c_str(), 1);
    EXPECT_EQ(pilote::ouvrir(), "");
    SetPort(0x378);

    auto refuse = [&](const std::string& nom) {
        Issue issue = lancer_simulateur({"EEPROM9X46_SIM_IMAGE=" + nom}, dossier);
        EXPECT_EQ(issue.statut, 2);
        EXPECT_EQ(issue.sortie, "");
        EXPECT_EQ(issue.erreurs.rfind("eeprom9x46-sim: invalid EEPROM9X46_SIM_IMAGE \"" + nom +
                                          "\": another program is using it", 0),
                  0u)
            << issue.erreurs;
        EXPECT_EQ(std::count(issue.erreurs.begin(), issue.erreurs.end(), '\n'), 1) << issue.erreurs;
    };
    refuse(image);
    refuse(lien);

    AlimON();
    Commande(ENABLE);
    Write(0, 0x1234);
    delay(10);
    ASSERT_EQ(lire(image).substr(0, 2), "\x12\x34");
    refuse(image);
}

// An image missing at start is made then, blank, and locked from then on: a
// second program on the same name is refused before any programming, and
// what the first one programs is what the file keeps.
TEST_F(Reglages, UneImageAbsenteEstFaiteViergeEtTenueDesLeDepart) {
    fs::create_directory(dossier + "/neuf");
    struct Cas {
        const char* nom;
        const char* puce;
        std::string image, lien;  // lien: what the second program is given
        size_t octets;
    } cas[] = {
        {"9346", nullptr, dossier + "/puce.bin", dossier + "/puce.bin", 128},
        {"9306", "9306", dossier + "/petite.bin", dossier + "/petite.bin", 32},
        {"dangling link", nullptr, dossier + "/neuf/carte.bin", dossier + "/lien.bin", 128},
    };
    fs::create_symlink("neuf/carte.bin", dossier + "/lien.bin");
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        pilote::banc_neuf();
        if (c.puce) setenv("EEPROM9X46_SIM_CHIP", c.puce, 1);
        setenv("EEPROM9X46_SIM_IMAGE", c.lien.c_str(), 1);
        EXPECT_EQ(pilote::ouvrir(), "");
        SetPort(0x378);
        EXPECT_EQ(lire(c.image), std::string(c.octets, '\xFF'));
        std::vector<std::string> reglages = {"EEPROM9X46_SIM_IMAGE=" + c.lien};
        if (c.puce) reglages.push_back(std::string("EEPROM9X46_SIM_CHIP=") + c.puce);
        Issue issue = lancer_simulateur(reglages, dossier);
        EXPECT_EQ(issue.statut, 2);
        EXPECT_EQ(issue.sortie, "");
        EXPECT_EQ(issue.erreurs.rfind("eeprom9x46-sim: invalid EEPROM9X46_SIM_IMAGE \"" + c.lien +
                                          "\": another program is using it;", 0),
                  0u)
            << issue.erreurs;
        EXPECT_EQ(std::count(issue.erreurs.begin(), issue.erreurs.end(), '\n'), 1) << issue.erreurs;
        AlimON();
        Commande(ENABLE);
        Write(1, 0x0001);
        delay(10);
        EXPECT_TRUE(banc::terminer());
        std::string attendu(c.octets, '\xFF');
        attendu[2] = '\0';
        attendu[3] = '\x01';
        EXPECT_EQ(lire(c.image), attendu);
    }
}

// Two programs started together on an image that is not there yet: one
// starts, the other is refused, whichever comes first, round after round.
TEST_F(Reglages, DeuxProgrammesLancesEnsembleSurUneImageAbsenteUnSeulDemarre) {
    for (int tour = 0; tour < 20; tour++) {
        SCOPED_TRACE("round " + std::to_string(tour));
        const std::string image = dossier + "/puce" + std::to_string(tour) + ".bin";
        const std::vector<std::string> reglages = {"EEPROM9X46_SIM_IMAGE=" + image};
        Lance l[2] = {demarrer_simulateur(reglages, dossier + "/stderr0"),
                      demarrer_simulateur(reglages, dossier + "/stderr1")};
        ASSERT_GE(l[0].pid, 0);
        ASSERT_GE(l[1].pid, 0);
        // The refused one ends with 2; the other waits for keys.
        int fini = -1, statut = 0;
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fini < 0 && std::chrono::steady_clock::now() < limite) {
            for (int i = 0; i < 2 && fini < 0; i++)
                if (waitpid(l[i].pid, &statut, WNOHANG) == l[i].pid) fini = i;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const int autre = fini < 0 ? 0 : 1 - fini;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int statut_autre = 0;
        const bool autre_vivant = waitpid(l[autre].pid, &statut_autre, WNOHANG) == 0;
        for (int i = 0; i < 2; i++) {
            if (i != fini && (i != autre || autre_vivant)) {
                kill(l[i].pid, SIGKILL);
                waitpid(l[i].pid, nullptr, 0);
            }
            close(l[i].maitre);
        }
        ASSERT_GE(fini, 0) << "both started";
        EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 2);
        EXPECT_TRUE(autre_vivant) << "both stopped";
        const std::string dit = lire(dossier + "/stderr" + std::to_string(fini));
        EXPECT_EQ(dit.rfind("eeprom9x46-sim: invalid EEPROM9X46_SIM_IMAGE \"" + image +
                                "\": another program is using it;", 0),
                  0u)
            << dit;
        EXPECT_EQ(lire(image), std::string(128, '\xFF'));
    }
}

// A symbolic link stays, and its target is rewritten.
TEST_F(Reglages, UneImageEnLienEstReecriteATraversLui) {
    fs::create_directory(dossier + "/dumps");
    const std::string cible = dossier + "/dumps/carte.bin";
    const std::string lien = dossier + "/puce.bin";
    ecrire(cible, std::string(128, '\0'));
    fs::create_symlink("dumps/carte.bin", lien);
    setenv("EEPROM9X46_SIM_IMAGE", lien.c_str(), 1);
    EXPECT_EQ(pilote::ouvrir(), "");
    SetPort(0x378);
    EXPECT_EQ(banc::contenu(5), 0x0000);
    AlimON();
    Commande(ENABLE);
    Write(63, 0xBEEF);
    delay(10);
    EXPECT_EQ(fs::read_symlink(lien), "dumps/carte.bin");
    EXPECT_EQ(lire(cible), std::string(126, '\0') + "\xBE\xEF");
    std::vector<std::string> noms;
    for (const auto& e : fs::directory_iterator(dossier + "/dumps")) noms.push_back(e.path().filename().string());
    EXPECT_EQ(noms, std::vector<std::string>{"carte.bin"});
}

using pilote::dans_un_enfant;

// Rewrites that fail later on say nothing while the program runs; the end of
// the session says it once, and the old file is whole, nothing left beside.
TEST_F(Reglages, UneReecritureQuiEchoueEstDiteUneFoisALaFin) {
    const std::string image = dossier + "/puce.bin";
    ecrire(image, std::string(128, '\x22'));
    // stderr into a pipe, which the file-size limit does not reach.
    const Issue issue = dans_un_enfant([&](int tube) {
        setenv("EEPROM9X46_SIM_IMAGE", image.c_str(), 1);
        EXPECT_EQ(pilote::ouvrir(), "");
        SetPort(0x378);
        struct rlimit limite = {100, 100};  // less than the image's 128 bytes
        setrlimit(RLIMIT_FSIZE, &limite);
        AlimON();
        Commande(ENABLE);
        // Registers beyond the limit: neither in place nor whole.
        for (int r = 56; r < 64; r++) {
            Write(static_cast<uint8_t>(r), 0x0F0F);
            delay(10);
        }
        int deja = 0;
        if (ioctl(tube, FIONREAD, &deja) != 0 || deja != 0) _exit(1);  // nothing said yet
        if (banc::terminer()) _exit(3);  // the image lags: not a good end
        if (!banc::terminer()) _exit(4);  // said once: nothing more to say
        _exit(0);
    });
    EXPECT_EQ(issue.statut, 0) << "1: something was written to stderr during the session; "
                                  "3: the end said the image was kept; 4: said twice";
    EXPECT_EQ(issue.erreurs, "eeprom9x46-sim: EEPROM9X46_SIM_IMAGE \"" + image +
                       "\" does not hold the chip's last programming: cannot rewrite " + image +
                       " (File too large)\n");
    EXPECT_EQ(lire(image), std::string(128, '\x22'));
    std::vector<std::string> noms;
    for (const auto& e : fs::directory_iterator(dossier)) noms.push_back(e.path().filename().string());
    EXPECT_EQ(noms, std::vector<std::string>{"puce.bin"});
}

// The program that ends as usual (exit 0, the terminal given back) ends with
// 1 when the image could not be kept, its line said once; when the image was
// kept after all, with the status it was given.
TEST_F(Reglages, UneImageQuiNePeutEtreGardeeFinitLeProgrammeAvec1) {
    const std::string image = dossier + "/puce.bin";
    for (const bool gardee : {false, true}) {
        SCOPED_TRACE(gardee ? "kept at the end" : "not kept");
        ecrire(image, std::string(128, '\x22'));
        const Issue issue = dans_un_enfant([&](int) {
            setenv("EEPROM9X46_SIM_IMAGE", image.c_str(), 1);
            EXPECT_EQ(pilote::ouvrir(), "");
            SetPort(0x378);
            // In the image's place, a folder: no rewrite can take it.
            fs::rename(image, image + ".avant");
            fs::create_directory(image);
            AlimON();
            Commande(ENABLE);
            Write(0, 0x0F0F);
            delay(10);
            if (gardee) {
                fs::remove(image);
                fs::rename(image + ".avant", image);
            }
            std::exit(port_fermer());
        });
        if (gardee) {
            EXPECT_EQ(issue.statut, 0);
            EXPECT_EQ(issue.erreurs, "");
            EXPECT_EQ(lire(image), "\x0F\x0F" + std::string(126, '\x22'));
        } else {
            EXPECT_EQ(issue.statut, 1);
            EXPECT_EQ(issue.erreurs, "eeprom9x46-sim: EEPROM9X46_SIM_IMAGE \"" + image +
                               "\" does not hold the chip's last programming: cannot rewrite " + image +
                               " (not a regular file)\n");
            // The register went in place into the file the program holds,
            // whatever its name now; the name leads elsewhere.
            EXPECT_EQ(lire(image + ".avant"), "\x0F\x0F" + std::string(126, '\x22'));
            fs::remove(image);
            fs::remove(image + ".avant");
        }
    }
}

// --- One file for two settings ----------------------------------------------

// A trace or a log on the image would empty it at start, and the log on the
// trace would mix them: refused before any file is opened, everything left as
// it was.
TEST_F(Reglages, DeuxReglagesSurLeMemeFichierSontRefusesAuDepart) {
    struct Cas {
        const char* nom;
        const char* image;  // relative to the test's folder, or nullptr
        const char* trace;
        const char* log;
        const char* refuse;  // the setting named in the message
        const char* autre;   // the one it clashes with
    };
    const Cas cas[] = {
        {"log on the image", "puce.bin", nullptr, "puce.bin", "EEPROM9X46_SIM_LOG", "EEPROM9X46_SIM_IMAGE"},
        {"trace on the image", "puce.bin", "puce.bin", nullptr, "EEPROM9X46_SIM_TRACE", "EEPROM9X46_SIM_IMAGE"},
        {"log through a link to the image", "puce.bin", nullptr, "lien.bin", "EEPROM9X46_SIM_LOG",
         "EEPROM9X46_SIM_IMAGE"},
        {"log on the image by another path", "puce.bin", nullptr, "dumps/../puce.bin", "EEPROM9X46_SIM_LOG",
         "EEPROM9X46_SIM_IMAGE"},
        {"log on the existing trace", nullptr, "session.txt", "session.txt", "EEPROM9X46_SIM_LOG",
         "EEPROM9X46_SIM_TRACE"},
        {"log on a trace not there yet", nullptr, "neuf.txt", "./neuf.txt", "EEPROM9X46_SIM_LOG",
         "EEPROM9X46_SIM_TRACE"},
        {"trace on an image not there yet", "neuf.bin", "neuf.bin", nullptr, "EEPROM9X46_SIM_TRACE",
         "EEPROM9X46_SIM_IMAGE"},
        {"log through a dangling link to the missing image", "neuf.bin", nullptr, "perdu.bin",
         "EEPROM9X46_SIM_LOG", "EEPROM9X46_SIM_IMAGE"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        fs::remove_all(dossier);
        fs::create_directory(dossier);
        fs::create_directory(dossier + "/dumps");
        ecrire(dossier + "/puce.bin", std::string(128, '\x5A'));
        ecrire(dossier + "/session.txt", "old");
        fs::create_symlink("puce.bin", dossier + "/lien.bin");
        fs::create_symlink("neuf.bin", dossier + "/perdu.bin");
        std::map<std::string, std::string> valeurs;
        if (c.image) valeurs["EEPROM9X46_SIM_IMAGE"] = dossier + "/" + c.image;
        if (c.trace) valeurs["EEPROM9X46_SIM_TRACE"] = dossier + "/" + c.trace;
        if (c.log) valeurs["EEPROM9X46_SIM_LOG"] = dossier + "/" + c.log;
        std::vector<std::string> reglages;
        for (const auto& [nom, valeur] : valeurs) reglages.push_back(nom + "=" + valeur);
        Issue issue = lancer_simulateur(reglages, dossier);
        EXPECT_EQ(issue.statut, 2);
        EXPECT_EQ(issue.sortie, "");
        EXPECT_EQ(issue.erreurs, "eeprom9x46-sim: invalid " + std::string(c.refuse) + " \"" + valeurs[c.refuse] +
                                     "\": it is the same file as " + c.autre + " \"" + valeurs[c.autre] +
                                     "\"; accepted: a file of its own, apart from the image, the trace "
                                     "and the log\n");
        EXPECT_EQ(lire(dossier + "/puce.bin"), std::string(128, '\x5A'));
        EXPECT_EQ(lire(dossier + "/session.txt"), "old");
        EXPECT_FALSE(fs::exists(dossier + "/neuf.bin"));
        EXPECT_FALSE(fs::exists(dossier + "/neuf.txt"));
    }
}

// /dev/null for both, or a trace and a log of their own next to the image,
// are no clash.
TEST_F(Reglages, DesFichiersDistinctsOuDevNullSontAdmis) {
    const std::string image = dossier + "/puce.bin";
    ecrire(image, std::string(128, '\x5A'));
    for (const auto& [trace, journal] :
         std::vector<std::pair<std::string, std::string>>{{"/dev/null", "/dev/null"},
                                                          {dossier + "/puce.vcd", dossier + "/puce.log"}}) {
        SCOPED_TRACE(trace);
        pilote::banc_neuf();
        setenv("EEPROM9X46_SIM_IMAGE", image.c_str(), 1);
        setenv("EEPROM9X46_SIM_TRACE", trace.c_str(), 1);
        setenv("EEPROM9X46_SIM_LOG", journal.c_str(), 1);
        std::string erreur;
        EXPECT_TRUE(banc::lire_reglages(erreur)) << erreur;
        EXPECT_EQ(lire(image), std::string(128, '\x5A'));
    }
}

// --- A FIFO for the trace or the log ------------------------------------------

// With a program reading it, a FIFO takes the log as it comes; a reader that
// goes away costs the log lines, not the program, and the end says so.
TEST_F(Reglages, UnJournalDansUneFifoLueEstAdmisEtSonLecteurPeutPartir) {
    const std::string fifo = dossier + "/journal";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int lecteur = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(lecteur, 0);
    setenv("EEPROM9X46_SIM_LOG", fifo.c_str(), 1);
    EXPECT_EQ(pilote::ouvrir(), "");
    pilote::lignes(0, 0, 0);  // supply on
    pilote::instruction("1 00 110000");  // EWEN
    char tampon[256];
    const ssize_t n = read(lecteur, tampon, sizeof tampon);
    ASSERT_GT(n, 0);
    const std::string vu(tampon, static_cast<size_t>(n));
    EXPECT_EQ(vu.substr(vu.find(' ')), " EWEN\n");
    close(lecteur);
    pilote::instruction("1 00 000000");  // EWDS: written to a FIFO nobody reads any more
    EXPECT_FALSE(banc::ecriture_permise());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(banc::terminer());
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::MatchesRegex("eeprom9x46-sim: EEPROM9X46_SIM_LOG \"" + fifo +
                                      "\" does not hold the whole session: [0-9]+ bytes were lost "
                                      "\\(its reader went away\\)\n"));
}

// --- The trace --------------------------------------------------------------

struct Vcd {
    std::string echelle;
    std::map<std::string, std::string> fils;  // identifier -> name
    std::vector<std::string> corps;           // lines after $enddefinitions
    std::string erreur;
};

Vcd analyser(const std::string& texte) {
    Vcd v;
    std::istringstream lignes(texte);
    std::string ligne;
    bool en_tete = true;
    long long dernier = -1;
    while (std::getline(lignes, ligne)) {
        if (en_tete) {
            std::istringstream mots(ligne);
            std::vector<std::string> m;
            for (std::string w; mots >> w;) m.push_back(w);
            if (m.size() == 4 && m[0] == "$timescale" && m[3] == "$end") v.echelle = m[1] + " " + m[2];
            if (m.size() == 6 && m[0] == "$var" && m[1] == "wire" && m[2] == "1" && m[5] == "$end")
                v.fils[m[3]] = m[4];
            if (!m.empty() && m[0] == "$enddefinitions") en_tete = false;
            continue;
        }
        v.corps.push_back(ligne);
        if (ligne.empty()) {
            v.erreur = "empty line";
        } else if (ligne[0] == '#') {
            long long t = std::stoll(ligne.substr(1));
            if (t <= dernier) v.erreur = "time " + ligne + " not after #" + std::to_string(dernier);
            dernier = t;
        } else if (ligne == "$dumpvars" || ligne == "$end") {
        } else if ((ligne[0] != '0' && ligne[0] != '1') || !v.fils.count(ligne.substr(1))) {
            v.erreur = "unexpected line " + ligne;
        }
    }
    return v;
}

TEST_F(Reglages, LaTraceEstUnVcdDesCinqFils) {
    const std::string trace = dossier + "/session.vcd";
    setenv("EEPROM9X46_SIM_TRACE", trace.c_str(), 1);
    banc::ecrire_contenu(0, 0x8000);
    EXPECT_EQ(pilote::ouvrir(), "");
    SetPort(0x378);  // control at 0 us, data at 1 us
    AlimON();        // the supply at 2 us, then 100 ms
    // On disk already: each wait writes out the trace.
    EXPECT_NE(lire(trace).find("#2\n1v\n"), std::string::npos);
    EXPECT_EQ(lire_registre(0), 0x8000);
    Commande(ENABLE);
    Write(1, 0x0001);
    delay(10);
    AlimOFF();
    banc::terminer();

    Vcd v = analyser(lire(trace));
    EXPECT_EQ(v.erreur, "");
    EXPECT_EQ(v.echelle, "1 us");
    std::vector<std::string> noms;
    for (const auto& [code, nom] : v.fils) noms.push_back(nom);
    std::sort(noms.begin(), noms.end());
    EXPECT_EQ(noms, (std::vector<std::string>{"CS", "DI", "DO", "SK", "VCC"}));

    // From the start to the first data pulse of the READ. Each line state is
    // one read and one write of the data register, 1 us each; the 100 ms of
    // AlimON end at 100003 us.
    std::map<std::string, std::string> code;
    for (const auto& [c, nom] : v.fils) code[nom] = c;
    auto f = [&](const char* niveau, const char* nom) { return niveau + code[nom]; };
    std::vector<std::string> attendu = {
        "#0", "$dumpvars", f("0", "CS"), f("0", "SK"), f("0", "DI"), f("1", "DO"), f("0", "VCC"), "$end",
        "#2", f("1", "VCC"),
        // start sequence: (0,0,0) at 100004 changes nothing
        "#100006", f("1", "CS"), "#100008", f("1", "SK"), "#100010", f("0", "SK"),
        "#100012", f("1", "DI"), "#100014", f("1", "SK"), "#100016", f("0", "SK"),
        // 0x80: a 1, then seven 0s
        "#100020", f("1", "SK"), "#100022", f("0", "SK"),
        "#100024", f("0", "DI"), "#100026", f("1", "SK"), "#100028", f("0", "SK"),
        "#100032", f("1", "SK"), "#100034", f("0", "SK"),
        "#100038", f("1", "SK"), "#100040", f("0", "SK"),
        "#100044", f("1", "SK"), "#100046", f("0", "SK"),
        "#100050", f("1", "SK"), "#100052", f("0", "SK"),
        "#100056", f("1", "SK"), "#100058", f("0", "SK"),
        "#100062", f("1", "SK"), f("0", "DO"),  // last address bit: the dummy 0
        "#100064", f("0", "SK"),
        // the link reads DO at 100065 (the dummy bit), then clocks D15 out
        "#100069", f("1", "SK"), f("1", "DO"),  // D15
    };
    ASSERT_GE(v.corps.size(), attendu.size());
    EXPECT_EQ(std::vector<std::string>(v.corps.begin(), v.corps.begin() + attendu.size()), attendu);
    // Ends with the supply off, then the time of the end.
    ASSERT_GE(v.corps.size(), 2u);
    EXPECT_EQ(v.corps[v.corps.size() - 2], f("0", "VCC"));
    EXPECT_EQ(v.corps.back()[0], '#');
}

// --- The session log ----------------------------------------------------------

std::vector<std::string> lignes_de(const std::string& texte) {
    std::vector<std::string> v;
    std::istringstream flux(texte);
    for (std::string l; std::getline(flux, l);) v.push_back(l);
    return v;
}

// Bench time: each line state of a frame is one read and one write of the
// data register (2 us), each DO sample one status read (1 us). A frame
// starting at T with N line states and R samples ends with CS falling at
// T + 2N + R - 1: READ 80 and 17, WRITE 80 and 0, EWEN or ERAL 32 and 0.
TEST_F(Reglages, LeJournalDitCeQueLaPuceADecodeOuRefuseAuFilDeLEau) {
    const std::string journal = dossier + "/session.log";
    setenv("EEPROM9X46_SIM_LOG", journal.c_str(), 1);
    banc::ecrire_contenu(5, 0x1234);
    EXPECT_EQ(pilote::ouvrir(), "");
    SetPort(0x378);  // 0 and 1 us
    AlimON();        // 2 us, then 100 ms: the next access at 100003
    EXPECT_EQ(lire(journal), "");  // created, nothing decoded yet

    EXPECT_EQ(lire_registre(5), 0x1234);    // 100003 to 100179
    // On disk at once, without waiting for the end of the session.
    EXPECT_EQ(lire(journal), "100179 READ 05 -> 1234\n");
    Write(5, 0xABCD);              // locked: 100180 to 100339
    Commande(ENABLE);              // 100340 to 100403, no wait
    Write(5, 0xABCD);              // 100404 to 100563: the cycle runs until 110563
    Commande(ERASE);               // 100564: the start bit rises at 100575; ends at 100627,
                                   // then the WRITE's cycle on DO: CS up at 100629, samples
                                   // from 100630, ready at 110632, CS down at 110634
    AlimOFF();                     // 110635
    lire_registre(5);                       // 110636 to 110812, the supply off: CS rises at 110639
    banc::terminer();

    std::vector<std::string> vues = lignes_de(lire(journal));
    // The last line, at the session's end, counts the ready poll's sleeps
    // (99 steps of 100 us between 100632 and 110632) and sums how late they
    // woke in real time (none, on the tests' clock).
    ASSERT_FALSE(vues.empty());
    EXPECT_EQ(vues.back(), "110813 sleeps: 99 of the ready poll, counted here at their step; in real time they "
                           "woke 0 us late in all");
    vues.pop_back();
    const std::vector<std::string> attendu = {
        "100179 READ 05 -> 1234",
        "100339 WRITE 05 <- ABCD refused: locked",
        "100339 fault: programming while write-disabled",
        "100403 EWEN",
        "100563 WRITE 05 <- ABCD",
        "100575 fault: instruction during a programming cycle",
        "100627 ERAL refused: busy",
    };
    ASSERT_GE(vues.size(), attendu.size());
    EXPECT_EQ(std::vector<std::string>(vues.begin(), vues.begin() + attendu.size()), attendu);
    // Unpowered: every write that drives a line high is a fault (6 of the
    // start sequence, 24 of the instruction byte, 48 of the data phase),
    // then the READ that nothing took.
    std::vector<std::string> reste(vues.begin() + attendu.size(), vues.end());
    ASSERT_EQ(reste.size(), 79u);
    EXPECT_EQ(reste.front(), "110639 fault: line driven high with the supply off");
    for (size_t i = 0; i + 1 < reste.size(); i++)
        EXPECT_NE(reste[i].find(" fault: line driven high with the supply off"), std::string::npos) << reste[i];
    EXPECT_EQ(reste.back(), "110812 READ 05 ignored: no supply");
    EXPECT_EQ(banc::contenu(5), 0xABCD);
}

TEST_F(Reglages, LeJournalNommeChaqueInstruction) {
    const std::string journal = dossier + "/session.log";
    setenv("EEPROM9X46_SIM_LOG", journal.c_str(), 1);
    setenv("EEPROM9X46_SIM_CHIP", "9306", 1);
    EXPECT_EQ(pilote::ouvrir(), "");
    pilote::lignes(0, 0, 0);  // supply on, lines low
    const uint64_t debut = banc::temps_us();
    pilote::instruction("1 00 110000");                      // EWEN
    pilote::instruction("1 11 010101");                      // ERASE 21: register 5 of a 9306
    port_attente(10);
    pilote::instruction("1 00 100000");                      // ERAL
    port_attente(10);
    pilote::instruction("1 00 010000 0101101001011010");     // WRAL
    port_attente(10);
    pilote::instruction("1 00 000000");                      // EWDS
    pilote::instruction("1 10 00011");                       // CS falls one address bit short
    pilote::instruction("0000");                             // leading zeros only: no instruction
    banc::terminer();

    std::vector<std::string> vues = lignes_de(lire(journal));
    std::vector<std::string> textes;
    uint64_t avant = debut;
    for (const std::string& l : vues) {
        const size_t blanc = l.find(' ');
        ASSERT_NE(blanc, std::string::npos) << l;
        const uint64_t t = std::stoull(l.substr(0, blanc));
        EXPECT_GE(t, avant) << l;
        avant = t;
        textes.push_back(l.substr(blanc + 1));
    }
    EXPECT_EQ(textes, (std::vector<std::string>{"EWEN", "ERASE 05", "ERAL", "WRAL <- 5A5A", "EWDS",
                                                "fault: incomplete instruction"}));
}

// --- The list of chips from another user -----------------------------------

// The list's lines choose the files the bench writes: a list that another
// user may write, left in a shared folder, would have the bench overwrite or
// make files of the user's own. What the list is, and whose.
enum class Liste { fichier, fifo, lien };

struct CasListe {
    const char* nom;
    mode_t mode_dossier;  // the folder partage/ that holds the list
    uid_t dossier_a;
    Liste genre;
    uid_t liste_a;        // the list's owner (the link's, for a link)
    const char* raison;   // nullptr: taken
};

constexpr uid_t AUTRE = 65533;
constexpr uid_t MOI = static_cast<uid_t>(-2);  // the user the test runs as

uid_t qui(uid_t u) { return u == MOI ? geteuid() : u; }

const char* const LIEN_D_AUTRUI = "it is a symbolic link of another user in a shared folder";
const char* const LISTE_D_AUTRUI = "it belongs to another user in a shared folder";

const CasListe cas_listes[] = {
    {"another users file in a sticky world-writable folder", 01777, MOI, Liste::fichier, AUTRE, LISTE_D_AUTRUI},
    {"another users FIFO in a sticky world-writable folder", 01777, MOI, Liste::fifo, AUTRE, LISTE_D_AUTRUI},
    {"another users link in a sticky world-writable folder", 01777, MOI, Liste::lien, AUTRE, LIEN_D_AUTRUI},
    {"another users file in a sticky group-writable folder", 01770, MOI, Liste::fichier, AUTRE, LISTE_D_AUTRUI},
    {"another users link in a sticky group-writable folder", 01770, MOI, Liste::lien, AUTRE, LIEN_D_AUTRUI},
    {"our own file there", 01777, MOI, Liste::fichier, MOI, nullptr},
    {"our own FIFO there", 01777, MOI, Liste::fifo, MOI, nullptr},
    {"our own link there", 01777, MOI, Liste::lien, MOI, nullptr},
    {"the folder owners file", 01777, AUTRE, Liste::fichier, AUTRE, nullptr},
    {"another users file in a folder others may not write", 0755, MOI, Liste::fichier, AUTRE, nullptr},
    {"another users link in a folder not sticky", 0777, MOI, Liste::lien, AUTRE, nullptr},
};

// partage/chips.list, as the case has it, names precieux.dat (the user's
// own, there) and neuf.bin (not there yet) in the user's folder; a link
// leads to autrui.list, the other user's list beside it. Their owners are
// given as root may (chown) and as the fake owners show them, so that any
// user sees the case.
std::string planter_liste(const CasListe& c, const std::string& dossier) {
    chmod(dossier.c_str(), 0755);
    const std::string partage = dossier + "/partage", liste = partage + "/chips.list";
    fs::create_directory(partage);
    chown(partage.c_str(), qui(c.dossier_a), qui(c.dossier_a));
    chmod(partage.c_str(), c.mode_dossier);
    const std::string lignes = dossier + "/precieux.dat\n" + dossier + "/neuf.bin\n";
    if (c.genre == Liste::fichier) ecrire(liste, lignes);
    if (c.genre == Liste::fifo) mkfifo(liste.c_str(), 0644);
    if (c.genre == Liste::lien) {
        ecrire(dossier + "/autrui.list", lignes);
        chown((dossier + "/autrui.list").c_str(), AUTRE, AUTRE);
        proprietaires_factices::attribuer(dossier + "/autrui.list", AUTRE);
        symlink((dossier + "/autrui.list").c_str(), liste.c_str());
    }
    lchown(liste.c_str(), qui(c.liste_a), qui(c.liste_a));
    proprietaires_factices::attribuer(partage, qui(c.dossier_a));
    proprietaires_factices::attribuer(liste, qui(c.liste_a));
    ecrire(dossier + "/precieux.dat", std::string(128, '\x77'));
    return liste;
}

std::string message_liste(const std::string& liste, const char* raison) {
    return "invalid EEPROM9X46_SIM_CHIPS \"" + liste + "\": " + raison +
           ", and its lines choose the files the bench writes; accepted: a file or a FIFO of lines, each "
           "none, an image file, or locked and an image file, of your own or in a folder that others may "
           "not write";
}

TEST_F(Reglages, LaListeDesPucesDUnAutreDansUnDossierPartageEstRefusee) {
    for (const CasListe& c : cas_listes) {
        SCOPED_TRACE(c.nom);
        pilote::banc_neuf();
        fs::remove_all(dossier);
        fs::create_directory(dossier);
        const std::string liste = planter_liste(c, dossier);
        setenv("EEPROM9X46_SIM_CHIPS", liste.c_str(), 1);
        std::string erreur;
        const bool pris = banc::lire_reglages(erreur);
        unsetenv("EEPROM9X46_SIM_CHIPS");
        if (c.raison) {
            EXPECT_FALSE(pris);
            EXPECT_EQ(erreur, message_liste(liste, c.raison));
        } else {
            EXPECT_TRUE(pris) << erreur;
        }
        pilote::banc_neuf();
        proprietaires_factices::oublier();
        EXPECT_EQ(lire(dossier + "/precieux.dat"), std::string(128, '\x77'));
        EXPECT_FALSE(fs::exists(dossier + "/neuf.bin"));
    }
}

// The program itself, on files that root gave to another user, stops
// before anything with the message on stderr, whatever the list would say
// later: produce --auto never runs.
TEST_F(Reglages, UneProductionSurLaListeDUnAutreNeCommencePas) {
    if (geteuid() != 0) GTEST_SKIP() << "files of other users are made by root";
    for (const CasListe& c : cas_listes) {
        if (!c.raison) continue;
        SCOPED_TRACE(c.nom);
        fs::remove_all(dossier);
        fs::create_directory(dossier);
        const std::string liste = planter_liste(c, dossier);
        proprietaires_factices::oublier();  // the program sees the real owners
        const std::string carte = dossier + "/carte.bin";
        ecrire(carte, std::string(128, '\x42'));
        Issue issue = lancer_simulateur({"EEPROM9X46_SIM_CHIPS=" + liste}, dossier, {},
                                        {"produce", carte, "--auto", "--count", "2"});
        EXPECT_EQ(issue.statut, 2);
        EXPECT_EQ(issue.sortie, "");
        EXPECT_EQ(issue.erreurs, "eeprom9x46-sim: " + message_liste(liste, c.raison) + "\n");
        EXPECT_EQ(lire(dossier + "/precieux.dat"), std::string(128, '\x77'));
        EXPECT_FALSE(fs::exists(dossier + "/neuf.bin"));
    }
}

// Our own list, whose lines name, in a shared folder, another user's link
// to the user's file, another user's image, and an image not there yet:
// each is taken as EEPROM9X46_SIM_IMAGE would be, the first two refused
// (the socket left empty, the files as they were), the third made ours.
TEST_F(Reglages, LesImagesDeLaListeSontJugeesCommeLImage) {
    chmod(dossier.c_str(), 0755);
    const std::string partage = dossier + "/partage";
    fs::create_directory(partage);
    chmod(partage.c_str(), 01777);
    ecrire(dossier + "/precieux.dat", std::string(128, '\x77'));
    symlink((dossier + "/precieux.dat").c_str(), (partage + "/sien.lien").c_str());
    lchown((partage + "/sien.lien").c_str(), AUTRE, AUTRE);
    ecrire(partage + "/sien.bin", std::string(128, '\x33'));
    chown((partage + "/sien.bin").c_str(), AUTRE, AUTRE);
    chmod((partage + "/sien.bin").c_str(), 0666);
    proprietaires_factices::attribuer(partage + "/sien.lien", AUTRE);
    proprietaires_factices::attribuer(partage + "/sien.bin", AUTRE);
    const std::string liste = dossier + "/chips.list", journal = dossier + "/session.log";
    ecrire(liste, partage + "/sien.lien\nnone\n" + partage + "/sien.bin\nnone\n" + partage + "/notre.bin\n");
    const Issue issue = pilote::dans_un_enfant([&](int) {
        setenv("EEPROM9X46_SIM_CHIPS", liste.c_str(), 1);
        setenv("EEPROM9X46_SIM_LOG", journal.c_str(), 1);
        if (!pilote::ouvrir().empty()) _exit(10);
        for (int n = 0; n < 5; n++) {
            pilote::lignes(0, 0, 0, false);
            pilote::lignes(0, 0, 0, true);
            pilote::instruction("1 10 000000");  // READ 00, to the chip if one is there
        }
        _exit(banc::terminer() ? 0 : 1);
    });
    EXPECT_EQ(issue.statut, 1);
    EXPECT_EQ(issue.erreurs, "eeprom9x46-sim: EEPROM9X46_SIM_CHIPS \"" + liste +
                                 "\": a chip could not be put in the socket: \"" + partage +
                                 "/sien.lien\": it is a symbolic link of another user in a shared folder\n");
    std::vector<std::string> sockets;
    for (const std::string& l : lignes_de(lire(journal)))
        if (l.find(" socket: ") != std::string::npos) sockets.push_back(l.substr(l.find(' ') + 1));
    EXPECT_EQ(sockets, (std::vector<std::string>{
                           "socket: \"" + partage + "/sien.lien\" refused: it is a symbolic link of another user in "
                           "a shared folder; the socket is empty",
                           "socket: empty",
                           "socket: \"" + partage + "/sien.bin\" refused: it belongs to another user in a shared "
                           "folder; the socket is empty",
                           "socket: empty",
                           "socket: " + partage + "/notre.bin"}));
    EXPECT_EQ(lire(dossier + "/precieux.dat"), std::string(128, '\x77'));
    EXPECT_EQ(lire(partage + "/sien.bin"), std::string(128, '\x33'));
    EXPECT_EQ(lire(partage + "/notre.bin"), std::string(128, '\xFF'));
    struct stat s;
    ASSERT_EQ(stat((partage + "/notre.bin").c_str(), &s), 0);
    EXPECT_EQ(s.st_uid, geteuid());
    proprietaires_factices::oublier();
}

}  // namespace
