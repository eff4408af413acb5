// The screen model: windows, cursor, colours, output, wrap and scroll, keys.
#include <gtest/gtest.h>

#include <string>

#include "platform/conio.h"
#include "platform/ecran.h"
#include "tests/support/faux_terminal.h"
#include "tests/support/lecture_ecran.h"

using lecture_ecran::couleurs;
using lecture_ecran::ligne;
using lecture_ecran::texte;

namespace {

const std::string blancs80(80, ' ');

class Ecran : public ::testing::Test {
protected:
    void SetUp() override {
        ecran::reinitialiser();
        faux_terminal::reinitialiser();
    }
};

// Fills rows haut..bas of the whole screen with c, in light grey on black.
void remplir(int haut, int bas, char c) {
    for (int y = haut; y <= bas; y++) {
        gotoxy(1, y);
        for (int x = 1; x <= 80; x++) cprintf("%c", c);
    }
}

TEST_F(Ecran, StartsBlankLightGreyOnBlackWithTheCursorTopLeft) {
    for (int y = 1; y <= 25; y++) {
        EXPECT_EQ(ligne(y), blancs80) << "row " << y;
        EXPECT_EQ(couleurs(1, y), "7/0");
        EXPECT_EQ(couleurs(80, y), "7/0");
    }
    EXPECT_EQ(ecran::curseur_x(), 1);
    EXPECT_EQ(ecran::curseur_y(), 1);
}

TEST_F(Ecran, WritesAtTheCursorInTheCurrentColoursAndReturnsTheByteCount) {
    gotoxy(3, 4);
    textcolor(15);
    textbackground(1);
    EXPECT_EQ(cprintf("$%04X %i", 0xAB, -7), 8);
    EXPECT_EQ(texte(1, 4, 12), "  $00AB -7  ");
    EXPECT_EQ(couleurs(3, 4), "15/1");
    EXPECT_EQ(couleurs(10, 4), "15/1");
    EXPECT_EQ(couleurs(11, 4), "7/0");
    EXPECT_EQ(ecran::curseur_x(), 11);
    EXPECT_EQ(ecran::curseur_y(), 4);
}

TEST_F(Ecran, ColoursKeepOnlyTheirBits) {
    struct Cas {
        int texte, fond;
        const char* attendu;
    } cas[] = {{14, 1, "14/1"}, {30, 9, "14/1"}, {31, 15, "15/7"}, {16, 8, "0/0"}, {0x8C, 0x8B, "12/3"}};
    for (const Cas& c : cas) {
        textcolor(c.texte);
        textbackground(c.fond);
        gotoxy(1, 1);
        cprintf("X");
        EXPECT_EQ(couleurs(1, 1), c.attendu) << c.texte << ", " << c.fond;
    }
}

// A 5 x 3 window at columns 11-15, rows 3-5, in a screen whose rows 3, 4, 5
// are full of '#', '=', '%'. 17 characters: the 15th fills the bottom-right cell and
// scrolls at once, the last two go on the new bottom row.
TEST_F(Ecran, WrapsAndScrollsOnlyTheWindowsRectangle) {
    remplir(3, 3, '#');
    remplir(4, 4, '=');
    remplir(5, 5, '%');
    window(11, 3, 15, 5);
    textcolor(14);
    textbackground(1);
    EXPECT_EQ(cprintf("ABCDEFGHIJKLMNOPQ"), 17);

    EXPECT_EQ(ligne(2), blancs80);
    EXPECT_EQ(ligne(3), std::string(10, '#') + "FGHIJ" + std::string(65, '#'));
    EXPECT_EQ(ligne(4), std::string(10, '=') + "KLMNO" + std::string(65, '='));
    EXPECT_EQ(ligne(5), std::string(10, '%') + "PQ   " + std::string(65, '%'));
    EXPECT_EQ(ligne(6), blancs80);
    EXPECT_EQ(couleurs(11, 3), "14/1");
    EXPECT_EQ(couleurs(15, 4), "14/1");
    EXPECT_EQ(couleurs(15, 5), "14/1");  // the new row, blank in the current colours
    EXPECT_EQ(couleurs(10, 3), "7/0");
    EXPECT_EQ(couleurs(16, 5), "7/0");
    EXPECT_EQ(ecran::curseur_x(), 13);
    EXPECT_EQ(ecran::curseur_y(), 5);
}

TEST_F(Ecran, EightyCharactersInAOneRowWindowLeaveItBlank) {
    gotoxy(1, 24);
    cprintf("au-dessus");
    window(1, 25, 80, 25);
    textbackground(3);
    EXPECT_EQ(cprintf("%s", std::string(80, 'x').c_str()), 80);
    EXPECT_EQ(ligne(25), blancs80);
    EXPECT_EQ(couleurs(1, 25), "7/3");
    EXPECT_EQ(couleurs(80, 25), "7/3");
    EXPECT_EQ(texte(1, 24, 10), "au-dessus ");
    EXPECT_EQ(ecran::curseur_x(), 1);
    EXPECT_EQ(ecran::curseur_y(), 25);
}

TEST_F(Ecran, TheWholeScreensBottomRightCellScrollsTheScreen) {
    cprintf("haut");
    gotoxy(1, 2);
    cprintf("bas");
    gotoxy(80, 25);
    cprintf("Z");
    EXPECT_EQ(texte(1, 1, 4), "bas ");
    EXPECT_EQ(ligne(2), blancs80);
    EXPECT_EQ(texte(79, 24, 2), " Z");
    EXPECT_EQ(ligne(25), blancs80);
    EXPECT_EQ(ecran::curseur_x(), 1);
    EXPECT_EQ(ecran::curseur_y(), 25);
}

TEST_F(Ecran, ClreolBlanksToTheWindowsRightEdgeAndTheCursorStays) {
    remplir(2, 3, '#');
    window(5, 2, 12, 4);
    cprintf("ABCDEFGH");  // fills row 2 of the screen, cursor wraps to row 3
    gotoxy(3, 1);
    textbackground(2);
    clreol();
    EXPECT_EQ(ligne(2), "####AB      " + std::string(68, '#'));
    EXPECT_EQ(couleurs(6, 2), "7/0");
    EXPECT_EQ(couleurs(7, 2), "7/2");
    EXPECT_EQ(couleurs(12, 2), "7/2");
    EXPECT_EQ(couleurs(13, 2), "7/0");
    EXPECT_EQ(ligne(3), std::string(80, '#'));
    EXPECT_EQ(ecran::curseur_x(), 7);
    EXPECT_EQ(ecran::curseur_y(), 2);
}

TEST_F(Ecran, ClrscrBlanksOnlyTheWindowInTheCurrentColours) {
    remplir(1, 5, '#');
    window(3, 2, 6, 4);
    gotoxy(2, 2);
    textcolor(15);
    textbackground(1);
    clrscr();
    EXPECT_EQ(ligne(1), std::string(80, '#'));
    for (int y = 2; y <= 4; y++) {
        EXPECT_EQ(ligne(y), "##    " + std::string(74, '#')) << "row " << y;
        EXPECT_EQ(couleurs(3, y), "15/1");
        EXPECT_EQ(couleurs(6, y), "15/1");
        EXPECT_EQ(couleurs(7, y), "7/0");
    }
    EXPECT_EQ(ligne(5), std::string(80, '#'));
    EXPECT_EQ(ecran::curseur_x(), 3);
    EXPECT_EQ(ecran::curseur_y(), 2);
}

// After a rejected window the old one (5-10, 5-8) is still in force: the
// cursor has not moved and gotoxy(6, 4) reaches its bottom-right cell.
TEST_F(Ecran, AWindowOffTheScreenOrInvertedIsIgnored) {
    struct Cas {
        int g, h, d, b;
    } cas[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26},
               {10, 5, 9, 6},  {10, 5, 12, 4}, {-3, -3, 2, 2}, {81, 26, 81, 26}};
    for (const Cas& c : cas) {
        window(5, 5, 10, 8);
        gotoxy(2, 2);
        window(c.g, c.h, c.d, c.b);
        EXPECT_EQ(ecran::curseur_x(), 6) << c.g << "," << c.h << "," << c.d << "," << c.b;
        EXPECT_EQ(ecran::curseur_y(), 6);
        gotoxy(6, 4);
        EXPECT_EQ(ecran::curseur_x(), 10) << c.g << "," << c.h << "," << c.d << "," << c.b;
        EXPECT_EQ(ecran::curseur_y(), 8);
    }
}

TEST_F(Ecran, AValidWindowPutsTheCursorInItsTopLeftCell) {
    gotoxy(40, 20);
    window(80, 25, 80, 25);
    EXPECT_EQ(ecran::curseur_x(), 80);
    EXPECT_EQ(ecran::curseur_y(), 25);
    window(7, 3, 7, 3);
    EXPECT_EQ(ecran::curseur_x(), 7);
    EXPECT_EQ(ecran::curseur_y(), 3);
}

TEST_F(Ecran, GotoxyOutsideTheWindowIsIgnored) {
    window(5, 5, 10, 8);  // 6 x 4
    struct Cas {
        int x, y;
    } dehors[] = {{0, 1}, {1, 0}, {7, 1}, {1, 5}, {-1, -1}, {7, 5}, {80, 25}};
    for (const Cas& c : dehors) {
        gotoxy(3, 2);
        gotoxy(c.x, c.y);
        EXPECT_EQ(ecran::curseur_x(), 7) << c.x << "," << c.y;
        EXPECT_EQ(ecran::curseur_y(), 6) << c.x << "," << c.y;
    }
    gotoxy(1, 1);
    EXPECT_EQ(ecran::curseur_x(), 5);
    EXPECT_EQ(ecran::curseur_y(), 5);
    gotoxy(6, 4);
    EXPECT_EQ(ecran::curseur_x(), 10);
    EXPECT_EQ(ecran::curseur_y(), 8);
}

TEST_F(Ecran, CarriageReturnLineFeedAndBackspaceMoveTheCursor) {
    window(5, 5, 10, 7);  // 6 x 3
    cprintf("AB\rC");      // back to the left edge, C over A
    EXPECT_EQ(texte(5, 5, 3), "CB ");
    cprintf("\nD");  // one row down, same column
    EXPECT_EQ(texte(5, 6, 3), " D ");
    cprintf("XY\bZ");  // back one cell without erasing, Z over Y
    EXPECT_EQ(texte(5, 6, 6), " DXZ  ");
    cprintf("\b");
    EXPECT_EQ(texte(5, 6, 6), " DXZ  ");
    EXPECT_EQ(ecran::curseur_x(), 8);
    gotoxy(1, 3);
    cprintf("\b\bE");  // not past the left edge
    EXPECT_EQ(texte(4, 7, 4), " E  ");
    EXPECT_EQ(ecran::curseur_x(), 6);
    EXPECT_EQ(ecran::curseur_y(), 7);
}

TEST_F(Ecran, LineFeedOnTheBottomRowScrollsTheWindow) {
    window(5, 5, 10, 7);
    textbackground(4);
    cprintf("1\r\n2\r\n3");
    EXPECT_EQ(texte(5, 5, 1), "1");
    EXPECT_EQ(texte(5, 7, 1), "3");
    cprintf("\n");
    EXPECT_EQ(texte(5, 5, 2), "2 ");
    EXPECT_EQ(texte(5, 6, 2), "3 ");
    EXPECT_EQ(texte(5, 7, 6), "      ");
    EXPECT_EQ(couleurs(10, 7), "7/4");
    EXPECT_EQ(ecran::curseur_x(), 6);  // same column, after the 3
    EXPECT_EQ(ecran::curseur_y(), 7);
}

TEST_F(Ecran, OtherControlBytesAreStoredAsCells) {
    EXPECT_EQ(cprintf("\a\x1b\t%c\x7f", 0), 5);
    const terminal::Cellule& c1 = ecran::cellule(1, 1);
    EXPECT_EQ(c1.car, 7);
    EXPECT_EQ(ecran::cellule(2, 1).car, 27);
    EXPECT_EQ(ecran::cellule(3, 1).car, 9);
    EXPECT_EQ(ecran::cellule(4, 1).car, 0);
    EXPECT_EQ(ecran::cellule(5, 1).car, 127);
    EXPECT_EQ(ecran::curseur_x(), 6);
}

TEST_F(Ecran, CodePage437BytesAreStoredAsTheyAre) {
    cprintf("M\202moire \205");
    EXPECT_EQ(texte(1, 1, 9), "M\202moire \205");
}

TEST_F(Ecran, ShowsTheTerminalOnlyWhatChanged) {
    ecran::montrer();
    EXPECT_EQ(faux_terminal::montrages(), 1);
    ecran::montrer();
    EXPECT_EQ(faux_terminal::montrages(), 1);
    cprintf(" ");  // a blank over a blank: only the cursor moved
    ecran::montrer();
    EXPECT_EQ(faux_terminal::montrages(), 2);
    gotoxy(2, 1);  // where it already is
    textcolor(4);
    ecran::montrer();
    EXPECT_EQ(faux_terminal::montrages(), 2);
    gotoxy(1, 1);
    cprintf("x");
    ecran::montrer();
    EXPECT_EQ(faux_terminal::montrages(), 3);
    gotoxy(1, 1);
    ecran::montrer();
    EXPECT_EQ(faux_terminal::montrages(), 4);
}

TEST_F(Ecran, GetchShowsTheScreenBeforeItWaits) {
    cprintf("Invite : ");
    faux_terminal::taper("a");
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(faux_terminal::montrages(), 1);
}

TEST_F(Ecran, KbhitKeepsTheKeyThatCameForGetch) {
    EXPECT_EQ(kbhit(), 0);
    faux_terminal::taper("q7");
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(faux_terminal::touches_restantes(), 1);
    EXPECT_EQ(kbhit(), 1);  // still the same pending key
    EXPECT_EQ(faux_terminal::touches_restantes(), 1);
    EXPECT_EQ(getch(), 'q');
    EXPECT_EQ(getch(), '7');
    EXPECT_EQ(kbhit(), 0);
}

TEST_F(Ecran, KbhitSleepsAtMostHalfASecondAndGetchAsLongAsItTakes) {
    // An idle main loop asks again at least twice a second; a key ends the
    // wait of the terminal as it comes.
    EXPECT_EQ(kbhit(), 0);
    EXPECT_GT(faux_terminal::derniere_attente(), 0);
    EXPECT_LE(faux_terminal::derniere_attente(), 500);
    faux_terminal::taper("a");
    EXPECT_EQ(getch(), 'a');
    EXPECT_LT(faux_terminal::derniere_attente(), 0);
}

TEST_F(Ecran, AnExtendedKeyArrivesAsZeroThenItsScanCode) {
    faux_terminal::taper(std::vector<int>{0, 77});
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 77);
}

TEST_F(Ecran, ResetDropsThePendingKeyAndRestoresTheStartState) {
    faux_terminal::taper("z");
    ASSERT_EQ(kbhit(), 1);
    window(2, 2, 10, 10);
    textcolor(14);
    textbackground(1);
    cprintf("abc");
    ecran::montrer();
    ecran::reinitialiser();
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(texte(2, 2, 3), "   ");
    EXPECT_EQ(ecran::curseur_x(), 1);
    EXPECT_EQ(ecran::curseur_y(), 1);
    cprintf("d");
    EXPECT_EQ(couleurs(1, 1), "7/0");
    gotoxy(80, 25);
    EXPECT_EQ(ecran::curseur_x(), 80);
    EXPECT_EQ(ecran::curseur_y(), 25);
}

}  // namespace
