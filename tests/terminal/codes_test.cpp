#include "platform/terminal_codes.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace {

using terminal_codes::code_pc;
using terminal_codes::couleur_curses;

struct Cas {
    const char* nom;
    bool est_touche;
    uint32_t valeur;
    int premier;
    int second;
};

TEST(CodesTouches, KeysBecomePcCodes) {
    const Cas cas[] = {
        {"F1", true, static_cast<uint32_t>(KEY_F(1)), 0, 59},
        {"F5", true, static_cast<uint32_t>(KEY_F(5)), 0, 63},
        {"F10", true, static_cast<uint32_t>(KEY_F(10)), 0, 68},
        {"F11", true, static_cast<uint32_t>(KEY_F(11)), 0, 133},
        {"F12", true, static_cast<uint32_t>(KEY_F(12)), 0, 134},
        {"Home", true, KEY_HOME, 0, 71},
        {"Up", true, KEY_UP, 0, 72},
        {"PgUp", true, KEY_PPAGE, 0, 73},
        {"Left", true, KEY_LEFT, 0, 75},
        {"Right", true, KEY_RIGHT, 0, 77},
        {"End", true, KEY_END, 0, 79},
        {"Down", true, KEY_DOWN, 0, 80},
        {"PgDn", true, KEY_NPAGE, 0, 81},
        {"Insert", true, KEY_IC, 0, 82},
        {"Delete", true, KEY_DC, 0, 83},
        {"Backspace key", true, KEY_BACKSPACE, 8, -1},
        {"keypad Enter", true, KEY_ENTER, 13, -1},
        {"F13", true, static_cast<uint32_t>(KEY_F(13)), -1, -1},
        {"mouse", true, KEY_MOUSE, -1, -1},
        {"keypad centre", true, KEY_B2, -1, -1},
        {"a", false, 'a', 'a', -1},
        {"Q", false, 'Q', 'Q', -1},
        {"space", false, ' ', ' ', -1},
        {"Enter", false, '\r', 13, -1},
        {"Esc", false, 27, 27, -1},
        {"Tab", false, '\t', 9, -1},
        {"DEL", false, 127, 8, -1},
        {"Ctrl-H", false, 8, 8, -1},
        {"Ctrl-C", false, 3, 3, -1},
        {"NUL", false, 0, -1, -1},
        {"e acute", false, 0xE9, 130, -1},
        {"a grave", false, 0xE0, 133, -1},
        {"euro", false, 0x20AC, -1, -1},
        {"emoji", false, 0x1F600, -1, -1},
    };
    for (const Cas& c : cas) {
        terminal_codes::CodePC code = code_pc(c.est_touche, c.valeur);
        EXPECT_EQ(code.premier, c.premier) << c.nom;
        EXPECT_EQ(code.second, c.second) << c.nom;
    }
}

struct Attendu {
    short couleur;
    bool gras;
};

// PC order: black blue green cyan red magenta brown light-grey, then bright.
TEST(CodesCouleurs, SixteenColourTerminal) {
    const Attendu attendus[16] = {
        {COLOR_BLACK, false},  {COLOR_BLUE, false},    {COLOR_GREEN, false},  {COLOR_CYAN, false},
        {COLOR_RED, false},    {COLOR_MAGENTA, false}, {COLOR_YELLOW, false}, {COLOR_WHITE, false},
        {8 + COLOR_BLACK, false}, {8 + COLOR_BLUE, false},    {8 + COLOR_GREEN, false},
        {8 + COLOR_CYAN, false},  {8 + COLOR_RED, false},     {8 + COLOR_MAGENTA, false},
        {8 + COLOR_YELLOW, false}, {8 + COLOR_WHITE, false},
    };
    for (int pc = 0; pc < 16; pc++) {
        EXPECT_EQ(couleur_curses(pc, 16).couleur, attendus[pc].couleur) << "PC colour " << pc;
        EXPECT_EQ(couleur_curses(pc, 16).gras, attendus[pc].gras) << "PC colour " << pc;
        EXPECT_EQ(couleur_curses(pc, 256).couleur, attendus[pc].couleur) << "PC colour " << pc << " of 256";
    }
}

TEST(CodesCouleurs, EightColourTerminalShowsBrightAsBold) {
    const Attendu attendus[16] = {
        {COLOR_BLACK, false}, {COLOR_BLUE, false},    {COLOR_GREEN, false},  {COLOR_CYAN, false},
        {COLOR_RED, false},   {COLOR_MAGENTA, false}, {COLOR_YELLOW, false}, {COLOR_WHITE, false},
        {COLOR_BLACK, true},  {COLOR_BLUE, true},     {COLOR_GREEN, true},   {COLOR_CYAN, true},
        {COLOR_RED, true},    {COLOR_MAGENTA, true},  {COLOR_YELLOW, true},  {COLOR_WHITE, true},
    };
    for (int pc = 0; pc < 16; pc++) {
        EXPECT_EQ(couleur_curses(pc, 8).couleur, attendus[pc].couleur) << "PC colour " << pc;
        EXPECT_EQ(couleur_curses(pc, 8).gras, attendus[pc].gras) << "PC colour " << pc;
    }
}

}  // namespace
