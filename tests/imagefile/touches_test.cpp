// The keys S, C and M through the key handler, as the operator types them:
// the file on disk, the register table and the message line afterwards.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console9x46.h"
#include "dossier_temporaire.h"
#include "platform/ecran.h"
#include "tests/support/faux_port.h"
#include "tests/support/faux_terminal.h"
#include "tests/support/horloge_virtuelle.h"
#include "tests/support/lecture_ecran.h"

namespace {

const std::string MENU =
    " [Q]uitter [L]ire [S]auver [C]harger [D]os [E]ffacer [P]rog. Protect[O]N/OF[F]  ";

// Row 23 from column 5 to the right edge: the text, then blanks.
std::string ligne_message(const std::string& texte) {
    return texte + std::string(76 - texte.size(), ' ');
}

class Touches : public DossierTemporaire {
protected:
    void SetUp() override {
        DossierTemporaire::SetUp();
        const char* p = std::getenv("PATH");
        ancien_path = p ? p : "";
        // M's editors after edit: none but those a test sets.
        for (const char* v : {"VISUAL", "EDITOR"}) {
            const char* ancienne = std::getenv(v);
            anciennes[v] = ancienne ? std::optional<std::string>(ancienne) : std::nullopt;
            unsetenv(v);
        }
        ecran::reinitialiser();
        faux_terminal::reinitialiser();
        faux_port::reinitialiser();
        horloge_virtuelle::reinitialiser();
        for (uint16_t& r : buffer9x46) r = 0xFFFF;
        ChoisirType9x46(TYPE_NMC9346);
        quitter9x46 = 0;
        alimentee9x46 = false;
        non_sauve9x46 = false;
        question9x46 = 0;
        Presentation9x46();
        AfficheBuffer9x46();
    }
    void TearDown() override {
        setenv("PATH", ancien_path.c_str(), 1);
        for (const auto& [v, valeur] : anciennes) {
            if (valeur)
                setenv(v.c_str(), valeur->c_str(), 1);
            else
                unsetenv(v.c_str());
        }
        DossierTemporaire::TearDown();
    }
    std::map<std::string, std::optional<std::string>> anciennes;

    static void taper(const std::string& touches) {
        faux_terminal::taper(touches);
        while (faux_terminal::touches_restantes() > 0) clavier9x46();
    }
    static std::string message() { return lecture_ecran::texte(5, 23, 76); }
    static std::string rangee(int k) { return lecture_ecran::texte(3, 5 + k, 27); }

    // A folder holding only an "edit" that records its arguments in
    // args.txt and, given a text, writes it to the file it was handed.
    std::string editeur(const std::string& nouveau) {
        std::filesystem::create_directory("bin");
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\n";
        if (!nouveau.empty()) script += "printf '" + nouveau + "' > \"$1\"\n";
        ecrire("bin/edit", script);
        chmod("bin/edit", 0755);
        return (dossier / "bin").string();
    }

    // The whole main screen is back, menu bar included, in its colours.
    static void ecran_principal(const char* ligne_type) {
        EXPECT_EQ(lecture_ecran::ligne(25), MENU);
        EXPECT_EQ(lecture_ecran::couleurs(1, 25), "15/3");
        EXPECT_EQ(lecture_ecran::texte(3, 2, 25), ligne_type);
        EXPECT_EQ(lecture_ecran::texte(34, 5, 21), "[1] : Alimentation ON");
        EXPECT_EQ(lecture_ecran::texte(34, 18, 16), "[Q] : Quitter...");
        EXPECT_EQ(lecture_ecran::texte(3, 4, 27), "+-------------------------+");
        EXPECT_EQ(lecture_ecran::texte(3, 21, 27), "+-------------------------+");
        EXPECT_EQ(lecture_ecran::couleurs(5, 23), "15/1");
        EXPECT_EQ(lecture_ecran::couleurs(1, 1), "15/1");
    }

    std::string ancien_path;
};

// ---- S

TEST_F(Touches, SEtsSauventLeFichierDuType) {
    for (const char* touche : {"S", "s"}) {
        std::filesystem::remove("NMC9346.TXT");
        buffer9x46[0] = 0x1234;
        buffer9x46[1] = 0xABCD;
        taper(touche);
        std::string attendu = "$1234\r\n$ABCD\r\n";
        for (int n = 2; n < 64; n++) attendu += "$FFFF\r\n";
        EXPECT_EQ(lire("NMC9346.TXT"), attendu) << touche;
        EXPECT_EQ(message(), ligne_message("Buffer sauv\202...")) << touche;
    }
}

TEST_F(Touches, SAvecNMC9306EtTPuisCLitLAutreFichier) {
    taper("T");
    buffer9x46[0] = 0x0106;
    taper("S");
    std::string attendu = "$0106\r\n";
    for (int n = 1; n < 16; n++) attendu += "$FFFF\r\n";
    EXPECT_EQ(lire("NMC9306.TXT"), attendu);
    EXPECT_FALSE(std::filesystem::exists("NMC9346.TXT"));

    ecrire("NMC9346.TXT", "$4646\r\n$4747\r\n");
    taper("T");
    taper("C");
    EXPECT_EQ(buffer9x46[0], 0x4646);
    EXPECT_EQ(buffer9x46[1], 0x4747);
    EXPECT_EQ(rangee(0), "| $4646 $4747 $FFFF $FFFF |");
    EXPECT_EQ(message(), ligne_message("Buffer charg\202..."));
}

TEST_F(Touches, SFichierEnLectureSeuleDitLEchec) {
    const std::string ancien = "$1111\r\n";
    ecrire("NMC9346.TXT", ancien);
    chmod("NMC9346.TXT", 0444);
    buffer9x46[0] = 0x0000;
    taper("S");
    EXPECT_EQ(lire("NMC9346.TXT"), ancien);
    EXPECT_EQ(message(), ligne_message("Erreur : buffer non sauv\202 (fichier prot\202g\202)."));
}

// Each kind of failure named on the message line, in code page 437.
TEST_F(Touches, SEtCDisentPourquoi) {
    std::filesystem::create_directory("NMC9346.TXT");
    taper("S");
    EXPECT_EQ(message(), ligne_message("Erreur : buffer non sauv\202 (pas un fichier ordinaire)."));
    taper("C");
    EXPECT_EQ(message(), ligne_message("Erreur : buffer non charg\202 (pas un fichier ordinaire)."));

    ASSERT_EQ(symlink("absent/NMC9306.TXT", "NMC9306.TXT"), 0);
    taper("T");
    taper("S");
    EXPECT_EQ(message(), ligne_message("Erreur : buffer non sauv\202 (fichier absent)."));
    taper("C");
    EXPECT_EQ(message(), ligne_message("Erreur : buffer non charg\202 (fichier absent)."));
}

// A link planted by another user in a shared folder, a file over 1 MiB.
TEST_F(Touches, SEtCDisentLienRefuseEtFichierTropGrand) {
    if (geteuid() != 0) GTEST_SKIP() << "links of other users are made by root";
    ecrire("ailleurs.txt", "$1111\r\n");
    std::filesystem::create_directory("partage");
    chmod("partage", 01777);
    ASSERT_EQ(symlink((dossier / "ailleurs.txt").c_str(), "partage/NMC9346.TXT"), 0);
    ASSERT_EQ(lchown("partage/NMC9346.TXT", 65534, 65534), 0);
    ASSERT_EQ(chdir("partage"), 0);
    taper("S");
    EXPECT_EQ(message(), ligne_message("Erreur : buffer non sauv\202 (lien refus\202)."));
    taper("C");
    EXPECT_EQ(message(), ligne_message("Erreur : buffer non charg\202 (lien refus\202)."));
    ASSERT_EQ(chdir(".."), 0);
    EXPECT_EQ(lire("ailleurs.txt"), "$1111\r\n");

    ecrire("NMC9346.TXT", "$1234\r\n" + std::string(1 << 20, ' '));
    taper("C");
    EXPECT_EQ(message(), ligne_message("Erreur : buffer non charg\202 (fichier trop grand)."));
    EXPECT_EQ(rangee(0), "| $FFFF $FFFF $FFFF $FFFF |");
}

TEST_F(Touches, SEtCCommeUtilisateurSansDroits) {
    ecrire("NMC9346.TXT", "$1111\r\n");
    chmod("NMC9346.TXT", geteuid() == 0 ? 0600 : 0200);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(".", 65534, 65534), 0);
    }
    chmod(".", 0555);
    pid_t enfant = fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        taper("s");
        if (message() != ligne_message("Erreur : buffer non sauv\202 (acc\212s refus\202).")) _exit(1);
        taper("c");
        if (message() != ligne_message("Erreur : buffer non charg\202 (acc\212s refus\202).")) _exit(2);
        _exit(0);
    }
    int statut = 0;
    ASSERT_EQ(waitpid(enfant, &statut, 0), enfant);
    chmod(".", 0755);
    ASSERT_TRUE(WIFEXITED(statut));
    EXPECT_EQ(WEXITSTATUS(statut), 0) << "1: the save's message, 2: the load's";
    // Readable again, for a user's run, to be read back.
    chmod("NMC9346.TXT", 0600);
    EXPECT_EQ(lire("NMC9346.TXT"), "$1111\r\n");
}

// The child reports through its exit status what the message line read.
TEST_F(Touches, SEcritureInterrompueDitLEchec) {
    const std::string ancien = "$1111\r\n$2222\r\n";
    ecrire("NMC9346.TXT", ancien);
    pid_t enfant = fork();
    ASSERT_GE(enfant, 0);
    if (enfant == 0) {
        struct rlimit limite = {50, 50};
        setrlimit(RLIMIT_FSIZE, &limite);
        taper("s");
        _exit(message() == ligne_message("Erreur : buffer non sauv\202 (fichier trop grand).") ? 0 : 1);
    }
    int statut = 0;
    ASSERT_EQ(waitpid(enfant, &statut, 0), enfant);
    ASSERT_TRUE(WIFEXITED(statut));
    EXPECT_EQ(WEXITSTATUS(statut), 0) << "the message line did not report the failed save";
    EXPECT_EQ(lire("NMC9346.TXT"), ancien);
    EXPECT_EQ(contenu(), std::set<std::string>{"NMC9346.TXT"});
}

// ---- C

TEST_F(Touches, CEtcChargentEtRedessinent) {
    ecrire("NMC9346.TXT", "$0001\r\n$0002\r\n$0003\r\n$0004\r\n$abcd\r\n");
    for (const char* touche : {"C", "c"}) {
        buffer9x46[0] = 0x7777;
        buffer9x46[63] = 0x6363;
        AfficheMessage9x46("%s", "");
        taper(touche);
        EXPECT_EQ(buffer9x46[0], 0x0001) << touche;
        EXPECT_EQ(buffer9x46[63], 0xFFFF) << touche;
        EXPECT_EQ(rangee(0), "| $0001 $0002 $0003 $0004 |") << touche;
        EXPECT_EQ(rangee(1), "| $ABCD $FFFF $FFFF $FFFF |") << touche;
        EXPECT_EQ(rangee(15), "| $FFFF $FFFF $FFFF $FFFF |") << touche;
        EXPECT_EQ(message(), ligne_message("Buffer charg\202...")) << touche;
    }
}

TEST_F(Touches, CNMC9306UneValeurParRangee) {
    taper("t");
    ecrire("NMC9306.TXT", "$0A0A\r\n$0B0B\r\n");
    buffer9x46[16] = 0x1616;
    taper("c");
    EXPECT_EQ(rangee(0), "|          $0A0A          |");
    EXPECT_EQ(rangee(1), "|          $0B0B          |");
    EXPECT_EQ(rangee(2), "|          $FFFF          |");
    EXPECT_EQ(buffer9x46[16], 0x1616);
    EXPECT_EQ(message(), ligne_message("Buffer charg\202..."));
}

TEST_F(Touches, CSansFichierImageInchangeeEtEchecDit) {
    // Values put in the image without a redraw: C draws the table again all
    // the same, with the image unchanged.
    buffer9x46[0] = 0x1357;
    buffer9x46[5] = 0x2468;
    taper("C");
    EXPECT_EQ(buffer9x46[0], 0x1357);
    EXPECT_EQ(buffer9x46[5], 0x2468);
    EXPECT_EQ(rangee(0), "| $1357 $FFFF $FFFF $FFFF |");
    EXPECT_EQ(rangee(1), "| $FFFF $2468 $FFFF $FFFF |");
    EXPECT_EQ(message(), ligne_message("Erreur : buffer non charg\202 (fichier absent)."));
}

// A file without one valid register line leaves the image and the table as
// they were and says so; one valid line loads the file.
TEST_F(Touches, CFichierSansLigneValide) {
    const struct { const char* nom; std::string texte; } cas[] = {
        {"empty", ""},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"text without values", "bonjour\r\n1234\r\n"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        for (int n = 0; n < 64; n++) buffer9x46[n] = static_cast<uint16_t>(0x2200 + n);
        AfficheBuffer9x46();
        ecrire("NMC9346.TXT", c.texte);
        taper("C");
        for (int n = 0; n < 64; n++) EXPECT_EQ(buffer9x46[n], 0x2200 + n) << n;
        EXPECT_EQ(rangee(0), "| $2200 $2201 $2202 $2203 |");
        EXPECT_EQ(rangee(15), "| $223C $223D $223E $223F |");
        EXPECT_EQ(message(), ligne_message("Erreur : buffer non charg\202 (aucune ligne valide)."));
    }

    ecrire("NMC9346.TXT", "bonjour\r\n$0101\r\n\xff\xfe\r\n$0303\r\n");
    taper("C");
    EXPECT_EQ(rangee(0), "| $FFFF $0101 $FFFF $0303 |");
    EXPECT_EQ(rangee(1), "| $FFFF $FFFF $FFFF $FFFF |");
    EXPECT_EQ(message(), ligne_message("Buffer charg\202..."));
}

// ---- M

TEST_F(Touches, MLanceEditSurLeFichierPuisCharge) {
    ecrire("NMC9346.TXT", "$1111\r\n");
    setenv("PATH", (editeur("$0E0E\\r\\n$0F0F\\r\\n") + ":" + ancien_path).c_str(), 1);
    buffer9x46[40] = 0x4040;
    taper("M");

    EXPECT_EQ(lire("args.txt"), "NMC9346.TXT\n");
    EXPECT_EQ(faux_terminal::suspensions(), 1);
    EXPECT_FALSE(faux_terminal::suspendu());
    EXPECT_EQ(buffer9x46[0], 0x0E0E);
    EXPECT_EQ(buffer9x46[1], 0x0F0F);
    EXPECT_EQ(buffer9x46[40], 0xFFFF);
    ecran_principal(" NMC 9346 -> 64 registres");
    EXPECT_EQ(rangee(0), "| $0E0E $0F0F $FFFF $FFFF |");
    EXPECT_EQ(message(), ligne_message("Buffer charg\202..."));
}

TEST_F(Touches, mMinusculeAvecNMC9306) {
    setenv("PATH", (editeur("$0606\\n") + ":" + ancien_path).c_str(), 1);
    taper("t");
    buffer9x46[16] = 0x1616;
    taper("m");

    EXPECT_EQ(lire("args.txt"), "NMC9306.TXT\n");
    EXPECT_EQ(faux_terminal::suspensions(), 1);
    EXPECT_FALSE(faux_terminal::suspendu());
    EXPECT_EQ(buffer9x46[0], 0x0606);
    EXPECT_EQ(buffer9x46[16], 0x1616);
    ecran_principal(" NMC 9306 -> 16 registres");
    EXPECT_EQ(rangee(0), "|          $0606          |");
    EXPECT_EQ(rangee(15), "|          $FFFF          |");
    EXPECT_EQ(message(), ligne_message("Buffer charg\202..."));
}

TEST_F(Touches, MQuitteSansSauverChargeLeFichierTelQuel) {
    ecrire("NMC9346.TXT", "$2222\r\n$3333\r\n");
    setenv("PATH", (editeur("") + ":" + ancien_path).c_str(), 1);
    taper("M");
    EXPECT_EQ(lire("args.txt"), "NMC9346.TXT\n");
    EXPECT_EQ(rangee(0), "| $2222 $3333 $FFFF $FFFF |");
    EXPECT_EQ(message(), ligne_message("Buffer charg\202..."));
}

// An editor that ends with a failure of its own (mailcap's edit with no rule
// ends with 3): what it left is not loaded, the image stays, and the
// screen says so with the status.
TEST_F(Touches, MEditQuiEchoueGardeLImage) {
    std::filesystem::create_directory("bin");
    for (int code : {1, 3}) {
        ecrire("bin/edit", "#!/bin/sh\nprintf '$0101\\n' > \"$1\"\nexit " + std::to_string(code) + "\n");
        chmod("bin/edit", 0755);
        setenv("PATH", (dossier / "bin").c_str(), 1);
        buffer9x46[0] = 0x4242;
        taper("M");
        EXPECT_EQ(buffer9x46[0], 0x4242) << code;
        EXPECT_EQ(rangee(0), "| $4242 $FFFF $FFFF $FFFF |") << code;
        EXPECT_EQ(message(), ligne_message("Erreur : l'\202diteur edit a \202chou\202 (statut " + std::to_string(code) + ").")) << code;
    }
}

// Nothing called edit anywhere on the PATH: the shell reports it, the
// screen comes back at once and the file on disk, if any, is loaded, and the
// message says that the editor never ran.
TEST_F(Touches, MSansEditAvecFichier) {
    std::filesystem::create_directory("vide");
    setenv("PATH", (dossier / "vide").c_str(), 1);
    ecrire("NMC9346.TXT", "$5555\r\n");
    taper("M");
    EXPECT_EQ(faux_terminal::suspensions(), 1);
    EXPECT_FALSE(faux_terminal::suspendu());
    EXPECT_EQ(buffer9x46[0], 0x5555);
    ecran_principal(" NMC 9346 -> 64 registres");
    EXPECT_EQ(rangee(0), "| $5555 $FFFF $FFFF $FFFF |");
    EXPECT_EQ(message(), ligne_message("Erreur : commande edit introuvable."));
}

TEST_F(Touches, MSansEditNiFichier) {
    std::filesystem::create_directory("vide");
    setenv("PATH", (dossier / "vide").c_str(), 1);
    buffer9x46[2] = 0x0202;
    taper("M");
    EXPECT_EQ(buffer9x46[2], 0x0202);
    ecran_principal(" NMC 9346 -> 64 registres");
    EXPECT_EQ(rangee(0), "| $FFFF $FFFF $0202 $FFFF |");
    EXPECT_EQ(message(), ligne_message("Erreur : commande edit introuvable."));
}

// After edit, where it has no rule for a text file (mailcap's status 3) or
// is missing: sensible-editor, then VISUAL, then EDITOR, the first found;
// each editor here records its name and arguments, and writes its value
// into the file when it succeeds. The variables are split into words, never
// run as shell text. An editor that fails is named, with how to have another
// one on the row below; with none at all the old message stays.
TEST_F(Touches, MApresEditSansRegleEssaieSensibleEditorPuisVisualPuisEditor) {
    struct Editeur {
        const char* nom;
        int statut;
        const char* valeur;  // what it writes into the file when it succeeds
    };
    struct Cas {
        const char* nom;
        std::vector<Editeur> editeurs;  // the only commands on the PATH
        const char* visual;             // nullptr: unset
        const char* editor;
        const char* appels;             // what the editors recorded, in order
        uint16_t registre0;             // the image's register 0 afterwards
        const char* message;
        const char* raison;             // row 24
    };
    const char* const VISUAL_CONSEIL = "Autre \202diteur : export VISUAL=nano (ou EDITOR) avant de lancer.";
    const Cas cas[] = {
        {"edit without a rule, then sensible-editor",
         {{"edit", 3, "$0303"}, {"sensible-editor", 0, "$0202"}}, nullptr, nullptr,
         "edit NMC9346.TXT\nsensible-editor NMC9346.TXT\n", 0x0202, "Buffer charg\202...", ""},
        {"edit without a rule, no sensible-editor: VISUAL before EDITOR, with its words",
         {{"edit", 3, "$0303"}, {"visuel", 0, "$0404"}, {"autre", 0, "$0505"}}, "visuel -x", "autre",
         "edit NMC9346.TXT\nvisuel -x NMC9346.TXT\n", 0x0404, "Buffer charg\202...", ""},
        {"no edit, no sensible-editor, VISUAL not found: EDITOR", {{"autre", 0, "$0505"}}, "absent", "autre",
         "autre NMC9346.TXT\n", 0x0505, "Buffer charg\202...", ""},
        {"VISUAL is words, not shell text", {{"visuel", 0, "$0404"}}, "visuel ; touch pirate *", nullptr,
         "visuel ; touch pirate * NMC9346.TXT\n", 0x0404, "Buffer charg\202...", ""},
        {"sensible-editor fails", {{"edit", 3, "$0303"}, {"sensible-editor", 2, "$0202"}}, nullptr, nullptr,
         "edit NMC9346.TXT\nsensible-editor NMC9346.TXT\n", 0x4242,
         "Erreur : l'\202diteur sensible-editor a \202chou\202 (statut 2).", VISUAL_CONSEIL},
        {"EDITOR fails", {{"autre", 1, "$0505"}}, nullptr, "autre", "autre NMC9346.TXT\n", 0x4242,
         "Erreur : l'\202diteur $EDITOR a \202chou\202 (statut 1).", VISUAL_CONSEIL},
        {"edit without a rule and nothing after it", {{"edit", 3, "$0303"}}, nullptr, nullptr, "edit NMC9346.TXT\n",
         0x4242, "Erreur : l'\202diteur edit a \202chou\202 (statut 3).", VISUAL_CONSEIL},
        {"edit's own editor fails: no other is tried", {{"edit", 1, "$0303"}, {"sensible-editor", 0, "$0202"}},
         nullptr, nullptr, "edit NMC9346.TXT\n", 0x4242, "Erreur : l'\202diteur edit a \202chou\202 (statut 1).",
         "Autre \202diteur : un script nomm\202 edit plus t\223t sur le PATH."},
        {"no editor at all: the file is loaded", {}, "absent", "introuvable", "", 0x5555,
         "Erreur : commande edit introuvable.", ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        std::filesystem::remove_all("bin");
        std::filesystem::create_directory("bin");
        std::filesystem::remove("appels.txt");
        for (const Editeur& e : c.editeurs) {
            const std::string script = std::string("#!/bin/sh\necho \"") + e.nom + " $*\" >> appels.txt\n" +
                                       "for f; do :; done\n" +
                                       (e.statut == 0 ? "printf '" + std::string(e.valeur) + "\\n' > \"$f\"\n" : "") +
                                       "exit " + std::to_string(e.statut) + "\n";
            ecrire(std::string("bin/") + e.nom, script);
            chmod((std::string("bin/") + e.nom).c_str(), 0755);
        }
        setenv("PATH", (dossier / "bin").c_str(), 1);
        for (auto [v, valeur] : {std::pair{"VISUAL", c.visual}, std::pair{"EDITOR", c.editor}}) {
            if (valeur)
                setenv(v, valeur, 1);
            else
                unsetenv(v);
        }
        ecrire("NMC9346.TXT", "$5555\r\n");
        buffer9x46[0] = 0x4242;
        const int suspensions = faux_terminal::suspensions();
        taper("M");
        // The terminal is handed over once for all the editors tried.
        EXPECT_EQ(faux_terminal::suspensions() - suspensions, 1);
        EXPECT_EQ(std::filesystem::exists("appels.txt") ? lire("appels.txt") : "", c.appels);
        EXPECT_FALSE(std::filesystem::exists("pirate"));
        EXPECT_EQ(buffer9x46[0], c.registre0);
        ecran_principal(" NMC 9346 -> 64 registres");
        EXPECT_EQ(message(), ligne_message(c.message));
        EXPECT_EQ(lecture_ecran::texte(5, 24, 76), ligne_message(c.raison));
        EXPECT_FALSE(faux_terminal::suspendu());
    }
}

}  // namespace
