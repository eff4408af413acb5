// The bench settings: which chip, its content image, the waveform trace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/link9x46.h"
#include "pilote.h"
#include "platform/delai.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string lire(const std::string& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void ecrire(const std::string& chemin, const std::string& octets) {
    std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
    f << octets;
}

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
    int octets;           // > 0: the image file is made with that many bytes; -1: a folder
};

const std::vector<Invalide> invalides = {
    {"chip 9356", nullptr, "EEPROM9X46_SIM_CHIP", "9356", 0},
    {"chip 93C46", nullptr, "EEPROM9X46_SIM_CHIP", "93C46", 0},
    {"image of 100 bytes", nullptr, "EEPROM9X46_SIM_IMAGE", "@puce.bin", 100},
    {"image of 32 bytes for the 9346", nullptr, "EEPROM9X46_SIM_IMAGE", "@puce.bin", 32},
    {"image of 128 bytes for the 9306", "9306", "EEPROM9X46_SIM_IMAGE", "@puce.bin", 128},
    {"image that is a folder", nullptr, "EEPROM9X46_SIM_IMAGE", "@puce.bin", -1},
    {"image in a missing folder", nullptr, "EEPROM9X46_SIM_IMAGE", "@absent/puce.bin", 0},
    {"trace in a missing folder", nullptr, "EEPROM9X46_SIM_TRACE", "@absent/session.vcd", 0},
    {"trace that is a folder", nullptr, "EEPROM9X46_SIM_TRACE", "@session.vcd", -1},
};

std::string preparer(const Invalide& c, const std::string& dossier) {
    std::string valeur = c.valeur[0] == '@' ? dossier + "/" + c.valeur.substr(1) : c.valeur;
    if (c.octets > 0) ecrire(valeur, std::string(static_cast<size_t>(c.octets), '\x5A'));
    if (c.octets < 0) fs::create_directory(valeur);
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

TEST_F(Reglages, LesMessagesDisentCeQuiEstAdmis) {
    setenv("EEPROM9X46_SIM_CHIP", "46", 1);
    std::string erreur;
    ASSERT_FALSE(banc::lire_reglages(erreur));
    EXPECT_EQ(erreur, "invalid EEPROM9X46_SIM_CHIP \"46\": accepted values are 9306 and 9346 (the default)");

    pilote::banc_neuf();
    const std::string image = dossier + "/puce.bin";
    ecrire(image, std::string(100, '\0'));
    setenv("EEPROM9X46_SIM_IMAGE", image.c_str(), 1);
    ASSERT_FALSE(banc::lire_reglages(erreur));
    EXPECT_EQ(erreur, "invalid EEPROM9X46_SIM_IMAGE \"" + image +
                          "\": it holds 100 bytes; accepted: a readable file of 128 bytes for the "
                          "NMC9346 (2 bytes a register, high byte first), or no file for a blank chip");
}

// The program itself stops before the screen: exit 2, the message on stderr,
// nothing sent to the terminal. It is given one, as it refuses to start
// without a terminal before it looks at its settings.
struct Issue {
    int statut = -1;
    std::string sortie, erreurs;
};

Issue lancer_simulateur(const std::vector<std::string>& reglages, const std::string& dossier) {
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

    const std::string erreurs = dossier + "/stderr";
    const int maitre = posix_openpt(O_RDWR | O_NOCTTY);
    if (maitre < 0 || grantpt(maitre) != 0 || unlockpt(maitre) != 0) return Issue{};
    const std::string esclave = ptsname(maitre);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, esclave.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_addopen(&actions, 2, erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string programme = SIMULATEUR;
    char* argv[] = {programme.data(), nullptr};
    pid_t pid;
    Issue issue;
    if (posix_spawn(&pid, programme.c_str(), &actions, nullptr, argv, envp.data()) != 0) return issue;
    posix_spawn_file_actions_destroy(&actions);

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
    SetPort(0x378);
    for (int r = 0; r < 64; r++) EXPECT_EQ(banc::contenu(r), 0xFFFF) << "register " << r;
    EXPECT_FALSE(fs::exists(image));  // nothing programmed yet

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
    SetPort(0x378);  // control at 0 us, data at 1 us
    AlimON();        // the supply at 2 us, then 100 ms
    // On disk already: each wait writes out the trace.
    EXPECT_NE(lire(trace).find("#2\n1v\n"), std::string::npos);
    EXPECT_EQ(Read(0), 0x8000);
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
        "#100068", f("1", "SK"), f("1", "DO"),  // D15
    };
    ASSERT_GE(v.corps.size(), attendu.size());
    EXPECT_EQ(std::vector<std::string>(v.corps.begin(), v.corps.begin() + attendu.size()), attendu);
    // Ends with the supply off, then the time of the end.
    ASSERT_GE(v.corps.size(), 2u);
    EXPECT_EQ(v.corps[v.corps.size() - 2], f("0", "VCC"));
    EXPECT_EQ(v.corps.back()[0], '#');
}

}  // namespace
