// The command keys that act on the chip. Each message is written after the
// chip operation and after the redraw. L, P, E and Z read the chip back and
// say so when it did not answer or did not do what was asked.
#include "console9x46.h"
#include "link/link9x46.h"
#include "platform/conio.h"
#include "platform/delai.h"

namespace {

// What the chip gave back; it reaches the register image only when every
// register of the run answered.
uint16_t relu9x46[64];

const char* const PAS_DE_REPONSE = "Erreur : la m\202moire ne r\202pond pas (aliment\202e ?).";

uint8_t NbRegistres() { return static_cast<uint8_t>(siz9x46); }

// Reads the run into relu9x46; 1 when every register answered.
int Relire() {
    return ReadAll(relu9x46, NbRegistres());
}

void CopierDansImage() {
    for (uint8_t registre = 0; registre < NbRegistres(); registre++)
        buffer9x46[registre] = relu9x46[registre];
}

// Reads the run and takes it into the image when the chip answered.
int LireDansImage() {
    if (!Relire()) return 0;
    CopierDansImage();
    return 1;
}

}  // namespace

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
    int repond = LireDansImage();
    AfficheBuffer9x46();
    if (!repond)
        AfficheMessage9x46(PAS_DE_REPONSE);
    else
        AfficheMessage9x46("M\202moire lue...");
}

void ToucheProgrammer9x46() {
    WriteAll(buffer9x46, NbRegistres());
    // Read back to compare; the image itself stays as it is.
    int repond = Relire();
    int identique = 1;
    for (uint8_t registre = 0; registre < NbRegistres(); registre++)
        if (relu9x46[registre] != buffer9x46[registre]) identique = 0;
    AfficheBuffer9x46();
    if (!repond)
        AfficheMessage9x46(PAS_DE_REPONSE);
    else if (!identique)
        AfficheMessage9x46("Erreur : m\202moire non programm\202e (verrouill\202e ?).");
    else
        AfficheMessage9x46("M\202moire programm\202e...");
}

void ToucheEffacer9x46() {
    Commande(ERASE);
    int repond = LireDansImage();
    int efface = 1;
    for (uint8_t registre = 0; registre < NbRegistres(); registre++)
        if (relu9x46[registre] != 0xFFFF) efface = 0;
    AfficheBuffer9x46();
    if (!repond)
        AfficheMessage9x46(PAS_DE_REPONSE);
    else if (!efface)
        AfficheMessage9x46("Erreur : m\202moire non effac\202e (verrouill\202e ?).");
    else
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
    int repond = LireDansImage();
    AfficheBuffer9x46();
    if (!repond) {
        AfficheMessage9x46(PAS_DE_REPONSE);
        return;
    }
    // A register beyond the memory type's count is not in the read: nothing
    // to compare it with.
    if (case_eff < NbRegistres() && relu9x46[case_eff] != 0xFFFF) {
        AfficheMessage9x46("Erreur : case %i non effac\202e (verrouill\202e ?).", case_eff);
        return;
    }
    AfficheMessage9x46("Effacement de la case %i", case_eff);
}
