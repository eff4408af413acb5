#include "terminal_codes.h"

#include <curses.h>

#include "cp437.h"

namespace terminal_codes {

namespace {

struct Etendue {
    int touche;
    int scan;
};

// The PC scan codes of the keys without a character. The keypad's corners
// and the vt220 Find/Select keys stand for Home, PgUp, End and PgDn.
const Etendue etendues[] = {
    {KEY_F(1), 59},  {KEY_F(2), 60},  {KEY_F(3), 61},   {KEY_F(4), 62},
    {KEY_F(5), 63},  {KEY_F(6), 64},  {KEY_F(7), 65},   {KEY_F(8), 66},
    {KEY_F(9), 67},  {KEY_F(10), 68}, {KEY_F(11), 133}, {KEY_F(12), 134},
    {KEY_HOME, 71},  {KEY_UP, 72},    {KEY_PPAGE, 73},  {KEY_LEFT, 75},
    {KEY_RIGHT, 77}, {KEY_END, 79},   {KEY_DOWN, 80},   {KEY_NPAGE, 81},
    {KEY_IC, 82},    {KEY_DC, 83},    {KEY_A1, 71},     {KEY_A3, 73},
    {KEY_C1, 79},    {KEY_C3, 81},    {KEY_FIND, 71},   {KEY_SELECT, 79},
};

// PC colour order against the ANSI order that curses uses.
const short ansi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

CodePC code_pc(bool est_touche, uint32_t valeur) {
    if (est_touche) {
        if (valeur == KEY_BACKSPACE) return {8, -1};
        if (valeur == KEY_ENTER) return {13, -1};
        for (const Etendue& e : etendues)
            if (static_cast<uint32_t>(e.touche) == valeur) return {0, e.scan};
        return {-1, -1};
    }
    if (valeur == 127) return {8, -1};  // what most terminals send for Backspace
    if (valeur == 0) return {-1, -1};   // Ctrl-Space: 0 would read as a key prefix
    int octet = cp437::depuis_unicode(static_cast<char32_t>(valeur));
    return {octet, -1};
}

CouleurCurses couleur_curses(int pc, int nb_couleurs) {
    pc &= 15;
    short base = ansi[pc & 7];
    bool claire = pc >= 8;
    if (!claire) return {base, false};
    if (nb_couleurs >= 16) return {static_cast<short>(base + 8), false};
    return {base, true};
}

}  // namespace terminal_codes
