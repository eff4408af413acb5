// The command line at the program's entry: an answer or a refusal, and
// nothing shown, no key read, no port touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_test.h"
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
    const std::string refus = "' (it takes only --help or --version)\n";
    const std::vector<Cas> cas = {
        {{"--version"}, 0, "eeprom9x46 " EEPROM9X46_VERSION_ATTENDUE "\n", ""},
        {{"--help"}, 0, "Usage: essai9x46 [--help | --version]\n\nA stand-in for the tests.\n", ""},
        {{"-h"}, 2, "", "essai9x46: unexpected argument '-h" + refus},
        {{"--Help"}, 2, "", "essai9x46: unexpected argument '--Help" + refus},
        {{""}, 2, "", "essai9x46: unexpected argument '" + refus},
        {{"--help", "L"}, 2, "", "essai9x46: unexpected argument 'L" + refus},
        {{"--version", "--help"}, 2, "", "essai9x46: unexpected argument '--help" + refus},
        {{"x", "--help"}, 2, "", "essai9x46: unexpected argument 'x" + refus},
        // Typed bytes never reach the terminal as a sequence.
        {{"\x1b[2J\x07\x7f"}, 2, "", "essai9x46: unexpected argument '\\033[2J\\007\\177" + refus},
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
