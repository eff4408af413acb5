// The command keys that act on the chip. Each message is written after the
// chip operation and after the redraw. L, P, E and Z read the chip back and
// say so when it did not answer or did not do what was asked. With the
// supply off none of them sends anything: the lines would feed the chip.
#include "console9x46.h"
#include "link/link9x46.h"
#include "platform/conio.h"
#include "platform/delai.h"
#include "platform/ecran.h"

namespace {

// What the chip gave back; it reaches the register image only when every
// register of the run answered.
uint16_t relu9x46[REGISTRES_MAX9x46];

// 1 for each register whose chip value is not the one asked, after P or E.
uint8_t differe9x46[REGISTRES_MAX9x46];

const char* const PAS_DE_REPONSE = "Erreur : la m\202moire ne r\202pond pas (aliment\202e ?).";
const char* const OCCUPEE = "Erreur : m\202moire toujours occup\202e.";

uint16_t NbRegistres() { return TypeCourant9x46().nb_registres; }

void CopierDansImage() {
    for (uint16_t registre = 0; registre < NbRegistres(); registre++)
        buffer9x46[registre] = relu9x46[registre];
}

// A run that stopped for a signal says nothing: the program is ending.
bool Interrompu(const Bilan9x46& bilan) { return bilan.resultat == RESULTAT_INTERROMPU; }

// The supply is the console's to switch, so it knows: nothing goes to an
// unpowered chip.
bool Eteinte() {
    if (alimentee9x46) return false;
    AfficheMessage9x46("Erreur : m\202moire \202teinte (touche 1 pour l'alimenter).");
    return true;
}

// The register number typed at Z's prompt, where the cursor stands: up to
// two decimal digits, echoed; Backspace takes the last one back, Enter
// confirms and is used up, Esc cancels, every other key is ignored. -1 when
// cancelled or confirmed with no digit.
int SaisirCase() {
    // The main window starts at the screen's top-left cell: its coordinates
    // are the screen's.
    const int colonne = ecran::curseur_x();
    const int ligne = ecran::curseur_y();
    int nb_chiffres = 0;
    int numero = 0;
    for (;;) {
        const int c = getch();
        if (c == 0) {
            getch();  // a key without a character: its scan code is no digit
            continue;
        }
        if (c == 27) return -1;  // Esc, or a signal that ends the program
        if (c == 13) return nb_chiffres > 0 ? numero : -1;
        if (c == 8 && nb_chiffres > 0) {
            nb_chiffres--;
            numero /= 10;
            gotoxy(colonne + nb_chiffres, ligne);
            cprintf(" ");
            gotoxy(colonne + nb_chiffres, ligne);
        } else if (c >= '0' && c <= '9' && nb_chiffres < 2) {
            nb_chiffres++;
            numero = numero * 10 + (c - '0');
            cprintf("%c", c);
        }
    }
}

}  // namespace

void ToucheAlimON9x46() {
    AlimON();
    alimentee9x46 = true;
    AfficheMessage9x46("Veuillez patienter...");
    ecran::montrer();  // seen during the wait
    delay(500);
    AfficheMessage9x46("M\202moire Aliment\202e...");
}

void ToucheAlimOFF9x46() {
    AlimOFF();
    alimentee9x46 = false;
    AfficheMessage9x46("M\202moire \202teinte...");
}

void ToucheLire9x46() {
    if (Eteinte()) return;
    const Bilan9x46 bilan = LireAvecPresence(relu9x46, NbRegistres());
    if (Interrompu(bilan)) return;
    if (bilan.resultat == RESULTAT_FAIT) {
        CopierDansImage();
        non_sauve9x46 = true;
    }
    AfficheBuffer9x46();
    if (bilan.resultat != RESULTAT_FAIT)
        AfficheMessage9x46(PAS_DE_REPONSE);
    else
        AfficheMessage9x46("M\202moire lue...");
}

void ToucheProgrammer9x46() {
    if (Eteinte()) return;
    // Read back to compare; the image itself stays as it is.
    const Bilan9x46 bilan = ProgrammerEtVerifier(buffer9x46, NbRegistres(), relu9x46, differe9x46);
    if (Interrompu(bilan)) return;
    AfficheBuffer9x46();
    if (bilan.resultat == RESULTAT_OCCUPEE) {
        AfficheMessage9x46(OCCUPEE);
    } else if (bilan.resultat == RESULTAT_SANS_REPONSE) {
        AfficheMessage9x46(PAS_DE_REPONSE);
    } else if (bilan.resultat == RESULTAT_DIFFERE) {
        AfficheDifferences9x46(differe9x46);
        if (bilan.nb_differences == 1)
            AfficheMessage9x46("Erreur : 1 case non programm\202e (verrouill\202e ?).");
        else
            AfficheMessage9x46("Erreur : %u cases non programm\202es (verrouill\202e ?).", static_cast<unsigned>(bilan.nb_differences));
    } else
        AfficheMessage9x46("M\202moire programm\202e...");
}

void ToucheEffacer9x46() {
    if (Eteinte()) return;
    const Bilan9x46 bilan = EffacerEtVerifier(NbRegistres(), relu9x46, differe9x46);
    if (Interrompu(bilan)) return;
    if (bilan.resultat != RESULTAT_SANS_REPONSE && bilan.resultat != RESULTAT_OCCUPEE) CopierDansImage();
    AfficheBuffer9x46();
    if (bilan.resultat == RESULTAT_OCCUPEE) {
        AfficheMessage9x46(OCCUPEE);
    } else if (bilan.resultat == RESULTAT_SANS_REPONSE) {
        AfficheMessage9x46(PAS_DE_REPONSE);
    } else if (bilan.resultat == RESULTAT_DIFFERE) {
        AfficheDifferences9x46(differe9x46);
        if (bilan.nb_differences == 1)
            AfficheMessage9x46("Erreur : 1 case non effac\202e (verrouill\202e ?).");
        else
            AfficheMessage9x46("Erreur : %u cases non effac\202es (verrouill\202e ?).", static_cast<unsigned>(bilan.nb_differences));
    } else
        AfficheMessage9x46("M\202moire effac\202e...");
}

void ToucheDeverrouiller9x46() {
    if (Eteinte()) return;
    Commande(ENABLE);
    AfficheMessage9x46("Donn\202es non v\202rouill\202es...");
}

void ToucheVerrouiller9x46() {
    if (Eteinte()) return;
    Commande(DISABLE);
    AfficheMessage9x46("Donn\202es v\202rouill\202es...");
}

void ToucheEffacerCase9x46() {
    if (Eteinte()) return;
    AfficheMessage9x46("Case \205 effacer (0 \205 %i) : ", NbRegistres() - 1);
    // Only a register of the memory type: the chip decodes the low address
    // bits alone, so a higher number would erase another register.
    const int case_eff = SaisirCase();
    if (case_eff < 0 || case_eff >= NbRegistres()) {
        AfficheMessage9x46("Erreur : mauvais numero de case.");
        return;
    }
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
