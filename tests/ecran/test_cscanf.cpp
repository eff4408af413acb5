// The integer read: what the operator types, what it reads, what it leaves
// pending and what it echoes.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/conio.h"
#include "platform/ecran.h"
#include "tests/support/faux_terminal.h"
#include "tests/support/lecture_ecran.h"

using namespace std::string_literals;
using lecture_ecran::couleurs;
using lecture_ecran::texte;

namespace {

constexpr int intact = -12345;  // n before the read
constexpr int Entree = 13, Echap = 27, Retour = 8;

struct Echo {
    int x, y;
    std::string cellules;
};

struct Cas {
    const char* nom;
    std::vector<int> touches;
    int resultat;
    int n;
    int en_attente;       // the key the read leaves pending
    int restantes;        // keys still queued at the terminal
    std::vector<Echo> echo;
    int curseur_x, curseur_y;
};

std::vector<int> codes(const std::string& s) { return std::vector<int>(s.begin(), s.end()); }
std::vector<int> codes(const std::string& s, int fin) {
    std::vector<int> v = codes(s);
    v.push_back(fin);
    return v;
}

// Each read starts as the Z command's does: right after its prompt, at
// column 31 of row 23, white on blue.
const Cas cas[] = {
    {"douze_entree", codes("12", Entree), 1, 12, Entree, 0, {{31, 23, "12 "}}, 1, 23},
    {"lettre", codes("L"), 0, intact, 'L', 0, {{31, 23, "L "}}, 32, 23},
    {"blancs_signe_moins", codes("  -17 "), 1, -17, ' ', 0, {{31, 23, "  -17 "}}, 37, 23},
    {"plus_puis_x", codes("+5x"), 1, 5, 'x', 0, {{31, 23, "+5x"}}, 34, 23},
    {"hexadecimal", codes("0x3F "), 1, 63, ' ', 0, {{31, 23, "0x3F "}}, 36, 23},
    {"hexadecimal_majuscule_minuscules", codes("0Xff", Entree), 1, 255, Entree, 0, {{31, 23, "0Xff"}}, 1, 23},
    {"octal", codes("077", Entree), 1, 63, Entree, 0, {{31, 23, "077"}}, 1, 23},
    {"huit_n_est_pas_octal", codes("08"), 1, 0, '8', 0, {{31, 23, "08"}}, 33, 23},
    {"zero_seul", codes("0", Entree), 1, 0, Entree, 0, {{31, 23, "0 "}}, 1, 23},
    {"zero_x_sans_chiffre", codes("0xG"), 1, 0, 'G', 0, {{31, 23, "0xG"}}, 34, 23},
    {"signe_sans_chiffre", codes("-L"), 0, intact, 'L', 0, {{31, 23, "-L"}}, 33, 23},
    {"entree_d_abord", {Entree, '5', ' '}, 1, 5, ' ', 0, {{1, 23, "5 "}, {31, 23, " "}}, 3, 23},
    {"tab_et_saut_de_ligne_sautes", {9, 10, '7', ' '}, 1, 7, ' ', 0, {{31, 23, "\t "}, {32, 24, "7 "}}, 34, 24},
    {"hors_de_portee_mais_lu_en_entier", codes("65536", Entree), 1, 65536, Entree, 0, {{31, 23, "65536"}}, 1, 23},
    {"le_plus_grand_int", codes("2147483647 "), 1, INT_MAX, ' ', 0, {{31, 23, "2147483647 "}}, 42, 23},
    {"le_plus_petit_int", codes("-2147483648 "), 1, INT_MIN, ' ', 0, {{31, 23, "-2147483648 "}}, 43, 23},
    {"trop_grand", codes("99999999999 "), 1, INT_MAX, ' ', 0, {{31, 23, "99999999999 "}}, 43, 23},
    {"trop_petit", codes("-99999999999 "), 1, INT_MIN, ' ', 0, {{31, 23, "-99999999999 "}}, 44, 23},
    {"hexadecimal_trop_grand", codes("0x80000000 "), 1, INT_MAX, ' ', 0, {{31, 23, "0x80000000 "}}, 42, 23},
    {"bien_au_dela_de_64_bits", codes("0x10000000000000001 "), 1, INT_MAX, ' ', 0, {{31, 23, "0x10000000000000001 "}}, 51, 23},
    {"echap", {Echap}, 0, intact, Echap, 0, {{31, 23, "\x1b "}}, 32, 23},
    // No line editing: Backspace is a non-digit, echoed as a move left.
    {"retour_arriere", {Retour, '3'}, 0, intact, Retour, 1, {{30, 23, "  "}}, 30, 23},
    {"touche_etendue", {0, 77}, 0, intact, 0, 1, {{31, 23, "\0 "s}}, 32, 23},
};

void PrintTo(const Cas& c, std::ostream* os) { *os << c.nom; }

class Lecture : public ::testing::TestWithParam<Cas> {
protected:
    void SetUp() override {
        ecran::reinitialiser();
        faux_terminal::reinitialiser();
        textcolor(15);
        textbackground(1);
        gotoxy(31, 23);
    }
};

TEST_P(Lecture, ReadsEchoesAndLeavesTheEndingKeyPending) {
    const Cas& c = GetParam();
    faux_terminal::taper(c.touches);
    int n = intact;
    EXPECT_EQ(cscanf("%i", &n), c.resultat);
    EXPECT_EQ(n, c.n);
    for (const Echo& e : c.echo) {
        const int longueur = static_cast<int>(e.cellules.size());
        EXPECT_EQ(texte(e.x, e.y, longueur), e.cellules) << "at " << e.x << "," << e.y;
        for (int i = 0; i < longueur; i++)
            if (e.cellules[i] != ' ') {
                EXPECT_EQ(couleurs(e.x + i, e.y), "15/1") << "at " << e.x + i << "," << e.y;
            }
    }
    EXPECT_EQ(ecran::curseur_x(), c.curseur_x);
    EXPECT_EQ(ecran::curseur_y(), c.curseur_y);
    // The pending key is seen by kbhit and returned by getch before anything
    // still queued at the terminal.
    EXPECT_EQ(faux_terminal::touches_restantes(), c.restantes);
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(faux_terminal::touches_restantes(), c.restantes);
    EXPECT_EQ(getch(), c.en_attente);
    EXPECT_EQ(faux_terminal::touches_restantes(), c.restantes);
}

INSTANTIATE_TEST_SUITE_P(Touches, Lecture, ::testing::ValuesIn(cas),
                         [](const ::testing::TestParamInfo<Cas>& i) { return std::string(i.param.nom); });

class LectureSuite : public ::testing::Test {
protected:
    void SetUp() override {
        ecran::reinitialiser();
        faux_terminal::reinitialiser();
    }
};

TEST_F(LectureSuite, TheExtendedKeysScanCodeIsTheNextKeyAfterItsPrefix) {
    faux_terminal::taper(std::vector<int>{0, 77});
    int n = intact;
    EXPECT_EQ(cscanf("%i", &n), 0);
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 77);
    EXPECT_EQ(n, intact);
}

TEST_F(LectureSuite, ASecondReadStartsWithTheKeyTheFirstLeftPending) {
    faux_terminal::taper("08 ");
    int n = intact;
    ASSERT_EQ(cscanf("%i", &n), 1);
    ASSERT_EQ(n, 0);
    EXPECT_EQ(cscanf("%i", &n), 1);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(getch(), ' ');
}

TEST_F(LectureSuite, AnyOtherFormatReadsNothing) {
    faux_terminal::taper("12 ");
    int n = intact;
    EXPECT_EQ(cscanf("%d", &n), 0);
    EXPECT_EQ(cscanf(" %i", &n), 0);
    EXPECT_EQ(n, intact);
    EXPECT_EQ(faux_terminal::touches_restantes(), 3);
    EXPECT_EQ(texte(1, 1, 3), "   ");
}

}  // namespace
