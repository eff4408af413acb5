// The key handler and its table of sixteen codes.
#include "console9x46.h"
#include "link/link9x46.h"
#include "platform/conio.h"

namespace {

// A key without a character arrives as 0 and its scan code: drop the second
// code so that it never reaches the table (Right arrow is 0, 77 = 'M').
void ToucheEtendue() {
    getch();
}

void ToucheEntree() {
    AfficheMessage9x46("");
}

void ToucheQuitter() {
    quitter9x46 = 1;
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
    {27, ToucheQuitter},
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
    for (const Liaison& l : TABLE) {
        if (l.code == touche) {
            l.action();
            return;
        }
    }
}
