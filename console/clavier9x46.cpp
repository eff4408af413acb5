// The key handler and its table of sixteen codes.
#include "console9x46.h"
#include "link/link9x46.h"
#include "platform/conio.h"

bool alimentee9x46 = false;
bool non_sauve9x46 = false;
int8_t question9x46 = 0;

namespace {

// The question asked by the key handled before this one, if any: it holds
// for one key only.
int8_t question_posee = 0;

// A key without a character arrives as 0 and its scan code: drop the second
// code so that it never reaches the table (Right arrow is 0, 77 = 'M').
void ToucheEtendue() {
    getch();
}

void ToucheEntree() {
    AfficheMessage9x46("");
}

void ToucheEchap() {
    if (Confirmer9x46(27)) quitter9x46 = 1;
}

void ToucheQuitter() {
    if (Confirmer9x46('Q')) quitter9x46 = 1;
}

void ToucheType() {
    gotoxy(3, 2);
    siz9x46 = siz9x46 == 64 ? 16 : 64;
    ChoisirTypeLien9x46(TypeCourant9x46());
    // Both lines have the same length: the new one covers the old.
    cprintf("%s", TypeCourant9x46().ligne_type);
    AfficheBuffer9x46();
}

struct Liaison {
    int8_t code;
    void (*action)();
};

const Liaison TABLE[16] = {
    {0, ToucheEtendue},
    {13, ToucheEntree},
    {27, ToucheEchap},
    {'0', ToucheAlimOFF9x46},
    {'1', ToucheAlimON9x46},
    {'C', ToucheCharger9x46},
    {'E', ToucheEffacer9x46},
    {'F', ToucheDeverrouiller9x46},
    {'L', ToucheLire9x46},
    {'M', ToucheModifier9x46},
    {'O', ToucheVerrouiller9x46},
    {'P', ToucheProgrammer9x46},
    {'Q', ToucheQuitter},
    {'S', ToucheSauver9x46},
    {'T', ToucheType},
    {'Z', ToucheEffacerCase9x46},
};

}  // namespace

void clavier9x46() {
    if (!kbhit()) return;
    // Signed on purpose: codes from 128 up turn negative and match nothing.
    int8_t touche = static_cast<int8_t>(getch());
    if (touche >= 'a' && touche <= 'z') touche -= 32;
    // Any other key than the one that asked withdraws the question, from
    // the message line too, then acts as itself.
    question_posee = question9x46;
    question9x46 = 0;
    if (question_posee != 0 && touche != question_posee) AfficheMessage9x46("");
    for (const Liaison& l : TABLE) {
        if (l.code == touche) {
            l.action();
            question_posee = 0;
            return;
        }
    }
    question_posee = 0;
}

bool Confirmer9x46(int8_t touche) {
    if (!non_sauve9x46 || question_posee == touche) return true;
    question9x46 = touche;
    AfficheMessage9x46("Buffer non sauv\202 : appuyez encore sur la m\210me touche pour confirmer.");
    return false;
}
