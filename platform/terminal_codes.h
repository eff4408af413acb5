// What the terminal sends, as the PC codes the program expects, and the PC
// colours as the terminal's own.
#pragma once
#include <cstdint>

namespace terminal_codes {

// A key as the program receives it: one code, or 0 and then a scan code.
// premier is -1 for a key the program has no code for.
struct CodePC {
    int premier;
    int second;  // -1 when the key gives one code only
};

// est_touche: what get_wch() read is a curses key number (KEY_UP, KEY_F(1)...)
// rather than a character.
CodePC code_pc(bool est_touche, uint32_t valeur);

// A PC colour (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 light grey, 8-15 their bright forms) as a curses colour number on a
// terminal of nb_couleurs colours. Bright forms take colours 8-15 where there
// are 16, else the base colour in bold.
struct CouleurCurses {
    short couleur;
    bool gras;
};
CouleurCurses couleur_curses(int pc, int nb_couleurs);

}  // namespace terminal_codes
