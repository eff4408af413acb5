// The command line at the program's entry: an answer or a refusal, and
// nothing shown, no key read, no port touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_test.h"
#include "link/link9x46.h"
#include "platform/programme.h"

// This test program stands for one of the two; its name starts its lines.
namespace programme {
const char nom[] = "essai9x46";
const char description[] = "A stand-in for the tests.\n";
}  // namespace programme

namespace {

struct Cas {
    std::vector<std::string> arguments;
    int statut;
    std::string sortie;  // the start of stdout
    std::string erreurs;
};

class Arguments : public ::testing::Test {
protected:
    void SetUp() override {
        etat_neuf();
    }
};

TEST_F(Arguments, AnswerOrRefuseWithoutShowingReadingOrTouchingThePort) {
    const std::string seuls = "' (--help and --version come alone)\n";
    const std::string voir = "' (see --help)\n";
    const std::vector<Cas> cas = {
        {{"--version"}, 0, "eeprom9x46 " EEPROM9X46_VERSION_ATTENDUE "\n", ""},
        {{"--help"}, 0, "Usage: essai9x46 [OPTIONS] [COMMAND]\n\nA stand-in for the tests.\n", ""},
        {{"-h"}, 2, "", "essai9x46: unknown option '-h" + voir},
        {{"--Help"}, 2, "", "essai9x46: unknown option '--Help" + voir},
        {{""}, 2, "", "essai9x46: unknown command '" + voir},
        {{"--help", "L"}, 2, "", "essai9x46: unexpected argument 'L" + seuls},
        {{"--version", "--help"}, 2, "", "essai9x46: unexpected argument '--help" + seuls},
        {{"x", "--help"}, 2, "", "essai9x46: unexpected argument 'x" + seuls},
        // Typed bytes never reach the terminal as a sequence.
        {{"\x1b[2J\x07\x7f"}, 2, "", "essai9x46: unknown command '\\033[2J\\007\\177" + voir},
        // The screen's own options, and what goes only with a command.
        {{"-c", "9999"}, 2, "", "essai9x46: unknown chip '9999' (9306, 9346, 93c46, 93c56, 93c66, 93c76 or 93c86)\n"},
        {{"--chip"}, 2, "", "essai9x46: option '--chip' needs a value\n"},
        {{"-q"}, 2, "", "essai9x46: -f, -q and the byte order options go with a command (see --help)\n"},
        {{"read"}, 2, "", "essai9x46: 'read' takes one FILE\n"},
        {{"erase", "x.bin"}, 2, "", "essai9x46: 'erase' takes no file\n"},
        {{"convert", "a.bin"}, 2, "", "essai9x46: 'convert' takes IN and OUT\n"},
        {{"read", "dump"}, 2, "",
         "essai9x46: 'dump': its extension is not .txt, .bin or .hex; give its format with -f\n"},
        {{"read", "-"}, 2, "", "essai9x46: standard input or output (-) needs its format: -f txt, bin or hex\n"},
        {{"convert", "a.bin", "-"}, 2, "",
         "essai9x46: standard input or output (-) needs its format: --to txt, bin or hex\n"},
        {{"read", "-f", "elf", "x"}, 2, "", "essai9x46: unknown format 'elf' (txt, bin or hex)\n"},
        {{"read", "x.bin", "--byte-order", "middle"}, 2, "",
         "essai9x46: unknown byte order 'middle' (big or little)\n"},
        {{"read", "x.bin", "--to", "hex"}, 2, "",
         "essai9x46: --from, --to, --from-order and --to-order go with convert\n"},
        {{"convert", "a.bin", "b.hex", "-p", "0x378"}, 2, "",
         "essai9x46: convert reaches no port: -p has no use there\n"},
        {{"blank", "--byte-order", "little"}, 2, "",
         "essai9x46: 'blank' takes no file: -f and --byte-order have no use there\n"},
        {{"fetch", "x.bin"}, 2, "", "essai9x46: unknown command 'fetch" + voir},
    };
    for (const Cas& c : cas) {
        SetUp();
        faux_terminal::taper("Q");
        std::vector<std::string> textes = {"essai9x46"};
        textes.insert(textes.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& t : textes) argv.push_back(t.data());
        argv.push_back(nullptr);

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int statut = programme9x46(static_cast<int>(textes.size()), argv.data());
        const std::string sortie = testing::internal::GetCapturedStdout();
        const std::string erreurs = testing::internal::GetCapturedStderr();

        const std::string nom = c.arguments[0] + (c.arguments.size() > 1 ? " ..." : "");
        EXPECT_EQ(statut, c.statut) << nom;
        if (c.sortie.empty()) {
            EXPECT_EQ(sortie, "") << nom;
        } else {
            EXPECT_EQ(sortie.substr(0, c.sortie.size()), c.sortie) << nom;
        }
        EXPECT_EQ(erreurs, c.erreurs) << nom;
        EXPECT_EQ(faux_terminal::montrages(), 0) << nom;
        EXPECT_EQ(faux_terminal::touches_restantes(), 1) << nom;
        EXPECT_TRUE(faux_port::evenements().empty()) << nom;
        EXPECT_EQ(quitter9x46, 0) << nom;
    }
}

// -c and -p with no command: the screen, in that type, at that base.
TEST_F(Arguments, ChipAndPortWithoutACommandStartTheScreenSo) {
    faux_terminal::taper("Q");
    char programme_[] = "essai9x46", c[] = "--chip=NMC9306", p[] = "-p", base[] = "0x278";
    char* argv[] = {programme_, c, p, base, nullptr};
    ASSERT_EQ(programme9x46(4, argv), 0);
    EXPECT_EQ(quitter9x46, 1);
    EXPECT_EQ(siz9x46, 16);
    EXPECT_STREQ(TypeLien9x46().nom, "NMC9306");
    ASSERT_GE(faux_port::evenements().size(), 2u);
    EXPECT_EQ(faux_port::evenements()[0], faux_port::ecriture(0x27A, 0x00));
    EXPECT_EQ(faux_port::evenements()[1], faux_port::ecriture(0x278, 0x00));
}

TEST_F(Arguments, HelpNamesBothOptionsAndTheManual) {
    char programme_[] = "essai9x46", aide[] = "--help";
    char* argv[] = {programme_, aide, nullptr};
    testing::internal::CaptureStdout();
    ASSERT_EQ(programme9x46(2, argv), 0);
    const std::string sortie = testing::internal::GetCapturedStdout();
    EXPECT_NE(sortie.find("\n  --help     print this help and exit\n"), std::string::npos);
    EXPECT_NE(sortie.find("\n  --version  print the version and exit\n"), std::string::npos);
    EXPECT_NE(sortie.find("\nThe manual: man essai9x46\n"), std::string::npos);
    EXPECT_EQ(sortie.find('\x1b'), std::string::npos);
}

}  // namespace
