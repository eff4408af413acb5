// The command keys that act on the register file. A failed save or load says
// so; every other outcome writes the usual text.
#include "console9x46.h"
#include "imagefile/fichier9x46.h"
#include "platform/conio.h"
#include "platform/interpreteur.h"

namespace {

// The load that ends C and M: the table is drawn again in any case.
void ChargerEtAfficher() {
    int ok = ChargerData();
    AfficheBuffer9x46();
    if (ok)
        AfficheMessage9x46("Buffer charg\202...");
    else
        AfficheMessage9x46("Erreur : buffer non charg\202.");
}

}  // namespace

void ToucheSauver9x46() {
    if (SauverData())
        AfficheMessage9x46("Buffer sauv\202...");
    else
        AfficheMessage9x46("Erreur : buffer non sauv\202.");
}

void ToucheCharger9x46() {
    ChargerEtAfficher();
}

void ToucheModifier9x46() {
    window(1, 1, 80, 25);
    textbackground(0);
    textcolor(7);
    clrscr();
    // A fixed command line: nothing from outside goes into it. Its result is
    // not looked at; the file on disk tells what the editor did.
    executer_commande(siz9x46 == 16 ? "edit NMC9306.TXT" : "edit NMC9346.TXT");
    Presentation9x46();
    ChargerEtAfficher();
}
