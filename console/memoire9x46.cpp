// The command keys that act on the chip. Each message is written after the
// chip operation and after the redraw. L, P, E and Z read the chip back and
// say so when it did not answer or did not do what was asked.
#include "console9x46.h"
#include "link/link9x46.h"
#include "platform/conio.h"
#include "platform/delai.h"
#include "platform/ecran.h"

namespace {

// What the chip gave back; it reaches the register image only when every
// register of the run answered.
uint16_t relu9x46[REGISTRES_MAX9x46];

const char* const PAS_DE_REPONSE = "Erreur : la m\202moire ne r\202pond pas (aliment\202e ?).";
const char* const OCCUPEE = "Erreur : m\202moire toujours occup\202e.";

uint16_t NbRegistres() { return TypeCourant9x46().nb_registres; }

void CopierDansImage() {
    for (uint16_t registre = 0; registre < NbRegistres(); registre++)
        buffer9x46[registre] = relu9x46[registre];
}

// A run that stopped for a signal says nothing: the program is ending.
bool Interrompu(const Bilan9x46& bilan) { return bilan.resultat == RESULTAT_INTERROMPU; }

}  // namespace

void ToucheAlimON9x46() {
    AlimON();
    AfficheMessage9x46("Veuillez patienter...");
    ecran::montrer();  // seen during the wait
    delay(500);
    AfficheMessage9x46("M\202moire Aliment\202e...");
}

void ToucheAlimOFF9x46() {
    AlimOFF();
    AfficheMessage9x46("M\202moire \202teinte...");
}

void ToucheLire9x46() {
    const Bilan9x46 bilan = LireAvecPresence(relu9x46, NbRegistres());
    if (Interrompu(bilan)) return;
    if (bilan.resultat == RESULTAT_FAIT) CopierDansImage();
    AfficheBuffer9x46();
    if (bilan.resultat != RESULTAT_FAIT)
        AfficheMessage9x46(PAS_DE_REPONSE);
    else
        AfficheMessage9x46("M\202moire lue...");
}

void ToucheProgrammer9x46() {
    // Read back to compare; the image itself stays as it is.
    const Bilan9x46 bilan = ProgrammerEtVerifier(buffer9x46, NbRegistres(), relu9x46, nullptr);
    if (Interrompu(bilan)) return;
    AfficheBuffer9x46();
    if (bilan.resultat == RESULTAT_OCCUPEE)
        AfficheMessage9x46(OCCUPEE);
    else if (bilan.resultat == RESULTAT_SANS_REPONSE)
        AfficheMessage9x46(PAS_DE_REPONSE);
    else if (bilan.resultat == RESULTAT_DIFFERE)
        AfficheMessage9x46("Erreur : m\202moire non programm\202e (verrouill\202e ?).");
    else
        AfficheMessage9x46("M\202moire programm\202e...");
}

void ToucheEffacer9x46() {
    const Bilan9x46 bilan = EffacerEtVerifier(NbRegistres(), relu9x46, nullptr);
    if (Interrompu(bilan)) return;
    if (bilan.resultat != RESULTAT_SANS_REPONSE && bilan.resultat != RESULTAT_OCCUPEE) CopierDansImage();
    AfficheBuffer9x46();
    if (bilan.resultat == RESULTAT_OCCUPEE)
        AfficheMessage9x46(OCCUPEE);
    else if (bilan.resultat == RESULTAT_SANS_REPONSE)
        AfficheMessage9x46(PAS_DE_REPONSE);
    else if (bilan.resultat == RESULTAT_DIFFERE)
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
    // A register beyond the memory type's count is not in the read: nothing
    // to compare it with.
    const Bilan9x46 bilan = EffacerCaseEtVerifier(static_cast<uint16_t>(case_eff), NbRegistres(), relu9x46, nullptr);
    if (Interrompu(bilan)) return;
    if (bilan.resultat != RESULTAT_SANS_REPONSE && bilan.resultat != RESULTAT_OCCUPEE) CopierDansImage();
    AfficheBuffer9x46();
    if (bilan.resultat == RESULTAT_OCCUPEE)
        AfficheMessage9x46(OCCUPEE);
    else if (bilan.resultat == RESULTAT_SANS_REPONSE)
        AfficheMessage9x46(PAS_DE_REPONSE);
    else if (bilan.resultat == RESULTAT_DIFFERE)
        AfficheMessage9x46("Erreur : case %i non effac\202e (verrouill\202e ?).", case_eff);
    else
        AfficheMessage9x46("Effacement de la case %i", case_eff);
}
