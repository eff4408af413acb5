// The command keys that act on the chip. Each message is written after the
// chip operation and after any redraw, whatever happened on the wire.
#include "console9x46.h"
#include "link/link9x46.h"
#include "platform/conio.h"
#include "platform/delai.h"

void ToucheAlimON9x46() {
    AlimON();
    AfficheMessage9x46("Veuillez patienter...");
    delay(500);
    AfficheMessage9x46("M\202moire Aliment\202e...");
}

void ToucheAlimOFF9x46() {
    AlimOFF();
    AfficheMessage9x46("M\202moire \202teinte...");
}

void ToucheLire9x46() {
    ReadAll(buffer9x46, static_cast<uint8_t>(siz9x46));
    AfficheBuffer9x46();
    AfficheMessage9x46("M\202moire lue...");
}

void ToucheProgrammer9x46() {
    WriteAll(buffer9x46, static_cast<uint8_t>(siz9x46));
    AfficheBuffer9x46();
    AfficheMessage9x46("M\202moire programm\202e...");
}

void ToucheEffacer9x46() {
    Commande(ERASE);
    ReadAll(buffer9x46, static_cast<uint8_t>(siz9x46));
    AfficheBuffer9x46();
    AfficheMessage9x46("M\202moire effac\202e...");
}

void ToucheDeverrouiller9x46() {
    Commande(ENABLE);
    AfficheMessage9x46("Donn\202es non v\202rouill\202es...");
}

void ToucheVerrouiller9x46() {
    Commande(DISABLE);
    AfficheMessage9x46("Donn\202es v\202rouill\202es...");
}

void ToucheEffacerCase9x46() {
    int case_eff = 0;
    AfficheMessage9x46("Case \205 effacer (0 \205 63) : ");
    // Input with no number stores nothing: refuse it like an out-of-range one
    // rather than erase whatever register an unset value would name.
    if (cscanf("%i", &case_eff) != 1 || case_eff < 0 || case_eff > 63) {
        AfficheMessage9x46("Erreur : mauvais numero de case.");
        return;
    }
    Erase(static_cast<uint8_t>(case_eff));
    ReadAll(buffer9x46, static_cast<uint8_t>(siz9x46));
    AfficheBuffer9x46();
    AfficheMessage9x46("Effacement de la case %i", case_eff);
}
