// The screen model shown on the user's terminal through ncursesw, and its
// keys read back as PC key codes.
//
// The terminal is taken at the first montrer() or touche(), so a program that
// stops before it draws anything leaves it alone. It is always given back:
// at exit, and when SIGTERM, SIGHUP or SIGINT ends the program.
#include "terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "cp437.h"
#include "disque.h"
#include "terminal_codes.h"

namespace terminal {

namespace {

const char avis_trop_petit[] = "Terminal trop petit : 80 x 25 requis";

bool pret = false;      // the terminal has been taken
bool utf8 = false;      // the locale can show the glyphs
int nb_couleurs = 0;    // 0 on a terminal without colours
short paires[16][8];    // colour pair of each (text, background), 0 = none yet
short paire_suivante = 1;

// What was last drawn, which is also the last model received.
Cellule dessine[lignes][colonnes];
int dessine_x = 1, dessine_y = 1;
bool modele_recu = false;
bool tout_redessiner = true;  // the terminal's content is not known

// The scan code of a key without a character, delivered at the next call.
int en_attente = -1;

// Restoring the terminal from a signal handler: bytes and modes worked out
// beforehand, as nothing else may be called there.
char restauration[256];
size_t longueur_restauration = 0;
struct termios mode_shell;
bool mode_shell_connu = false;
volatile sig_atomic_t ecran_pris = 0;

void ajouter_restauration(const char* capacite) {
    char* s = tigetstr(const_cast<char*>(capacite));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
    size_t n = std::strlen(s);
    if (longueur_restauration + n > sizeof restauration) return;
    std::memcpy(restauration + longueur_restauration, s, n);
    longueur_restauration += n;
}

void sur_signal(int signal) {
    disque_nettoyer();  // a temporary file being named goes first
    if (ecran_pris) {
        size_t fait = 0;
        while (fait < longueur_restauration) {
            ssize_t n = write(STDOUT_FILENO, restauration + fait, longueur_restauration - fait);
            if (n <= 0) break;
            fait += static_cast<size_t>(n);
        }
        if (mode_shell_connu) tcsetattr(STDIN_FILENO, TCSADRAIN, &mode_shell);
    }
    _exit(128 + signal);
}

void rendre() {
    if (pret && ecran_pris) {
        ecran_pris = 0;
        endwin();
    }
}

void prendre() {
    if (pret) return;
    std::setlocale(LC_ALL, "");
    const char* jeu = nl_langinfo(CODESET);
    utf8 = jeu != nullptr && (strcasecmp(jeu, "UTF-8") == 0 || strcasecmp(jeu, "UTF8") == 0);
    mode_shell_connu = tcgetattr(STDIN_FILENO, &mode_shell) == 0;

    if (newterm(nullptr, stdout, stdin) == nullptr) {
        const char* nom = std::getenv("TERM");
        std::fprintf(stderr, "Terminal inutilisable (TERM=%s)\n", nom ? nom : "");
        std::exit(1);
    }
    pret = true;
    ecran_pris = 1;
    raw();  // Ctrl-C is a key, not a signal
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(50);
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    if (has_colors()) {
        start_color();
        nb_couleurs = COLORS >= 16 ? 16 : (COLORS >= 8 ? 8 : 0);
    }

    ajouter_restauration("sgr0");
    ajouter_restauration("cnorm");
    ajouter_restauration("rmkx");
    ajouter_restauration("rmcup");

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = sur_signal;
    // One restore at a time, should a second signal follow the first.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGINT);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::atexit(rendre);
}

short paire(int texte, int fond) {
    if (nb_couleurs == 0) return 0;
    terminal_codes::CouleurCurses t = terminal_codes::couleur_curses(texte, nb_couleurs);
    terminal_codes::CouleurCurses f = terminal_codes::couleur_curses(fond & 7, nb_couleurs);
    // On 8 colours the bright forms share the pair of their base colour.
    int cle_texte = nb_couleurs >= 16 ? (texte & 15) : (texte & 7);
    short& p = paires[cle_texte][fond & 7];
    if (p == 0) {
        if (t.couleur == COLOR_WHITE && f.couleur == COLOR_BLACK) return 0;  // curses' own pair 0
        if (paire_suivante >= COLOR_PAIRS) return 0;
        init_pair(paire_suivante, t.couleur, f.couleur);
        p = paire_suivante++;
    }
    return p;
}

void poser(int y, int x, const Cellule& c) {
    attr_t attributs = A_NORMAL;
    if (nb_couleurs == 0 ? (c.texte & 8) != 0 : terminal_codes::couleur_curses(c.texte, nb_couleurs).gras)
        attributs |= A_BOLD;
    wchar_t texte[2] = {L' ', L'\0'};
    if (utf8)
        texte[0] = static_cast<wchar_t>(cp437::vers_unicode[c.car]);
    else
        texte[0] = static_cast<wchar_t>(cp437::vers_ascii(c.car));
    cchar_t cc;
    setcchar(&cc, texte, attributs, paire(c.texte, c.fond), nullptr);
    // Without moving the cursor, so that the bottom-right cell is no special case.
    mvadd_wchnstr(y, x, &cc, 1);
}

bool assez_grand() { return LINES >= lignes && COLS >= colonnes; }

void dessiner() {
    if (!assez_grand()) {
        // Whatever fits above the last row, and the notice on it.
        erase();
        int h = LINES - 1 < lignes ? LINES - 1 : lignes;
        int l = COLS < colonnes ? COLS : colonnes;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < l; x++) poser(y, x, dessine[y][x]);
        if (LINES >= 1) {
            attrset(A_REVERSE);
            mvaddnstr(LINES - 1, 0, avis_trop_petit, COLS);
            attrset(A_NORMAL);
        }
        if (dessine_y - 1 < h && dessine_x - 1 < l)
            move(dessine_y - 1, dessine_x - 1);
        else
            move(LINES - 1, 0);
        refresh();
        tout_redessiner = true;  // the next full-size drawing starts afresh
        return;
    }
    if (tout_redessiner) {
        erase();
        for (int y = 0; y < lignes; y++)
            for (int x = 0; x < colonnes; x++) poser(y, x, dessine[y][x]);
        clearok(curscr, TRUE);
        tout_redessiner = false;
    }
    move(dessine_y - 1, dessine_x - 1);
    refresh();
}

}  // namespace

void montrer(const Cellule ecran[lignes][colonnes], int curseur_x, int curseur_y) {
    prendre();
    if (!ecran_pris) {
        // Handed over or given back: keep the model for the next drawing.
        std::memcpy(dessine, ecran, sizeof dessine);
        modele_recu = true;
        tout_redessiner = true;
        return;
    }
    bool complet = tout_redessiner || !modele_recu || !assez_grand();
    for (int y = 0; y < lignes; y++) {
        for (int x = 0; x < colonnes; x++) {
            const Cellule& c = ecran[y][x];
            Cellule& d = dessine[y][x];
            if (modele_recu && c.car == d.car && c.texte == d.texte && c.fond == d.fond) continue;
            d = c;
            if (!complet) poser(y, x, d);
        }
    }
    modele_recu = true;
    if (curseur_x >= 1 && curseur_x <= colonnes) dessine_x = curseur_x;
    if (curseur_y >= 1 && curseur_y <= lignes) dessine_y = curseur_y;
    if (complet) tout_redessiner = true;
    dessiner();
}

int touche(int attente_ms) {
    prendre();
    if (en_attente >= 0) {
        int c = en_attente;
        en_attente = -1;
        return c;
    }
    using horloge = std::chrono::steady_clock;
    const auto fin = horloge::now() + std::chrono::milliseconds(attente_ms < 0 ? 0 : attente_ms);
    for (;;) {
        if (attente_ms < 0) {
            timeout(-1);
        } else {
            // Whole milliseconds rounded up, so the wait never ends just
            // short of the deadline and turns into a run of empty polls.
            auto reste = std::chrono::ceil<std::chrono::milliseconds>(fin - horloge::now()).count();
            timeout(reste > 0 ? static_cast<int>(reste) : 0);
        }
        wint_t valeur = 0;
        int genre = get_wch(&valeur);
        if (genre == ERR) {
            if (attente_ms >= 0) return -1;  // the time is up
            continue;
        }
        bool est_touche = genre == KEY_CODE_YES;
        if (est_touche && valeur == KEY_RESIZE) {
            tout_redessiner = true;
            if (modele_recu) dessiner();
        } else {
            terminal_codes::CodePC code = terminal_codes::code_pc(est_touche, static_cast<uint32_t>(valeur));
            if (code.premier >= 0) {
                en_attente = code.second;
                return code.premier;
            }
        }
        if (attente_ms >= 0 && horloge::now() >= fin) return -1;
    }
}

void suspendre() {
    if (!pret || !ecran_pris) return;
    def_prog_mode();
    ecran_pris = 0;
    endwin();
}

void reprendre() {
    if (!pret || ecran_pris) return;
    reset_prog_mode();
    ecran_pris = 1;
    tout_redessiner = true;
    clearok(curscr, TRUE);
    refresh();
}

}  // namespace terminal
