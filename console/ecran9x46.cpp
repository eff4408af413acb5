// The main screen: menu bar, command list, memory type line, register table
// and message line.
#include <cstdarg>
#include <cstdio>

#include "console9x46.h"
#include "platform/conio.h"

namespace {

const char* const MENU =
    " [Q]uitter [L]ire [S]auver [C]harger [D]os [E]ffacer [P]rog. Protect[O]N/OF[F]";

struct LigneCommande {
    int ligne;
    const char* texte;
};

const LigneCommande COMMANDES[] = {
    {5, "[1] : Alimentation ON"},
    {6, "[0] : Alimentation OFF"},
    {7, "[L] : Lire la memoire."},
    {8, "[P] : Programmer la memoire."},
    {9, "[C] : Charger le buffer a partir du fichier."},
    {10, "[S] : Sauvegarder le buffer dans le fichier."},
    {11, "[O] : Donnees verrouillees (ON)."},
    {12, "[F] : Donnees deverrouillees (OFF)."},
    {13, "[T] : Type de memoire : 9306 / 9346."},
    {14, "[E] : Effacer toute la memoire."},
    {15, "[Z] : Effacer une seule case."},
    {16, "[M] : Modifier le fichier sur le disque dur."},
    {18, "[Q] : Quitter..."},
};

const char* const BORDURE = "+-------------------------+";

}  // namespace

void Presentation9x46() {
    textbackground(3);
    textcolor(15);
    window(1, 25, 80, 25);
    cprintf("%s", MENU);
    clreol();

    textbackground(1);
    textcolor(15);
    window(1, 1, 80, 24);
    clrscr();
    for (const LigneCommande& c : COMMANDES) {
        gotoxy(34, c.ligne);
        cprintf("%s", c.texte);
    }

    gotoxy(3, 2);
    cprintf("%s", TypeCourant9x46().ligne_type);
}

void AfficheBuffer9x46() {
    gotoxy(3, 4);
    cprintf("%s", BORDURE);
    for (int k = 0; k < 16; k++) {
        gotoxy(3, k + 5);
        if (siz9x46 == 16)
            cprintf("|          $%04X          |", buffer9x46[k]);
        else
            cprintf("| $%04X $%04X $%04X $%04X |", buffer9x46[4 * k], buffer9x46[4 * k + 1],
                    buffer9x46[4 * k + 2], buffer9x46[4 * k + 3]);
    }
    gotoxy(3, 21);
    cprintf("%s", BORDURE);
}

void AfficheMessage9x46(const char* format, ...) {
    // Every message fits the row; a fixed buffer keeps the loop free of allocation.
    char texte[128];
    va_list args;
    va_start(args, format);
    vsnprintf(texte, sizeof texte, format, args);
    va_end(args);
    gotoxy(5, 23);
    cprintf("%s", texte);
    clreol();
}

void AfficheDifferences9x46(const uint8_t* differe) {
    textcolor(12);
    for (int registre = 0; registre < TypeCourant9x46().nb_registres; registre++) {
        if (!differe[registre]) continue;
        // Where AfficheBuffer9x46 put the value's "$".
        if (siz9x46 == 16)
            gotoxy(14, registre + 5);
        else
            gotoxy(5 + 6 * (registre % 4), registre / 4 + 5);
        cprintf("$%04X", buffer9x46[registre]);
    }
    textcolor(15);
}
