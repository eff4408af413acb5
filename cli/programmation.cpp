#include "programmation.h"

#include "commun.h"

namespace commande9x46 {

namespace {

uint8_t choisis_[REGISTRES_MAX9x46];

}  // namespace

Ecriture9x46 EcrireChoisis9x46(const uint16_t* image, const uint8_t* choisis) {
    uint16_t nb = 0;
    for (uint16_t r = 0; r < NbRegistres(); r++)
        if (choisis[r]) nb++;
    if (nb == 0) {
        // relu is what the chip holds: it matches image, the check is done.
        for (uint16_t r = 0; r < NbRegistres(); r++) differe[r] = 0;
        return {{RESULTAT_FAIT, 0, 0, 0}, false, 0, true};
    }
    Commande(ENABLE);
    const Bilan9x46 bilan = ProgrammerChoisisEtVerifier(image, choisis, NbRegistres(), relu, differe);
    // Locked again whatever happened, unless a cycle may still run: a chip
    // in its cycle ignores EWDS. One that answered late has ended it.
    const bool ewds = CycleEnSuspens9x46() < 0;
    if (ewds) Commande(DISABLE);
    return {bilan, false, nb, ewds};
}

Ecriture9x46 EcrireImage9x46(const uint16_t* image, bool tout) {
    if (tout) {
        for (uint16_t r = 0; r < NbRegistres(); r++) choisis_[r] = 1;
        return EcrireChoisis9x46(image, choisis_);
    }
    const Bilan9x46 lu = LireAvecPresence(relu, NbRegistres());
    if (lu.resultat != RESULTAT_FAIT) return {lu, true, 0, true};
    Comparer9x46(relu, image, NbRegistres(), choisis_);
    return EcrireChoisis9x46(image, choisis_);
}

std::string TexteEcrits9x46(uint16_t nb_ecrits, bool tout) {
    std::string texte = "wrote " + std::to_string(nb_ecrits) + " of " + registres(NbRegistres());
    if (!tout) texte += " (" + std::to_string(NbRegistres() - nb_ecrits) + (NbRegistres() - nb_ecrits == 1 ? " already held its value)" : " already held their value)");
    return texte;
}

}  // namespace commande9x46
