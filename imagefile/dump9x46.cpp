// A dump read from or saved to a file, in any of the formats.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "dump9x46.h"
#include "platform/disque.h"

const char* NomFormat9x46(FormatDump9x46 format) {
    switch (format) {
        case FORMAT_BIN: return "bin";
        case FORMAT_HEX: return "hex";
        default: return "txt";
    }
}

int LireDump9x46(FormatDump9x46 format, OrdreOctets9x46 ordre, const uint8_t* contenu, size_t taille,
                 uint16_t nb_reg, uint16_t* registres, RefusDump9x46* refus) {
    switch (format) {
        case FORMAT_BIN: return LireBinaire9x46(contenu, taille, ordre, nb_reg, registres, refus);
        case FORMAT_HEX: return LireIntelHex9x46(contenu, taille, ordre, nb_reg, registres, refus);
        default: return LireTexte9x46(contenu, taille, nb_reg, registres, refus);
    }
}

size_t EcrireDump9x46(FormatDump9x46 format, OrdreOctets9x46 ordre, const uint16_t* registres,
                      uint16_t nb_reg, uint8_t* sortie) {
    switch (format) {
        case FORMAT_BIN: return EcrireBinaire9x46(registres, nb_reg, ordre, sortie);
        case FORMAT_HEX: return EcrireIntelHex9x46(registres, nb_reg, ordre, sortie);
        default: return EcrireTexte9x46(registres, nb_reg, sortie);
    }
}

namespace {

// One byte more than a dump may hold, to know it is too large.
uint8_t contenu_lu[TAILLE_MAX_DUMP9x46 + 1];
uint8_t contenu_ecrit[TAILLE_ECRITE_MAX9x46];

}  // namespace

int ChargerDump9x46(const char* nom, FormatDump9x46 format, OrdreOctets9x46 ordre, uint16_t nb_reg,
                    uint16_t* registres, RefusDump9x46* refus) {
    refus->ligne = 0;
    refus->octet = -1;
    const bool entree = nom[0] == '-' && nom[1] == 0;
    int erreur = 0;
    // A FIFO or a device by that name is refused, never waited on; standard
    // input is read as it comes, pipe or file.
    const int fd = entree ? 0 : disque_ouvrir_lecture(nom, &erreur);
    if (fd < 0) {
        std::snprintf(refus->raison, sizeof refus->raison, "%s", disque_texte(erreur));
        return 0;
    }
    size_t taille = 0;
    while (taille < sizeof contenu_lu) {
        const ssize_t n = read(fd, contenu_lu + taille, sizeof contenu_lu - taille);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) erreur = errno;
        if (n <= 0) break;
        taille += static_cast<size_t>(n);
    }
    if (!entree) close(fd);
    if (erreur) {
        std::snprintf(refus->raison, sizeof refus->raison, "%s", disque_texte(erreur));
        return 0;
    }
    if (taille > TAILLE_MAX_DUMP9x46) {
        std::snprintf(refus->raison, sizeof refus->raison, "larger than %zu bytes: not a dump of these chips",
                      TAILLE_MAX_DUMP9x46);
        return 0;
    }
    return LireDump9x46(format, ordre, contenu_lu, taille, nb_reg, registres, refus);
}

int SauverDump9x46(const char* nom, FormatDump9x46 format, OrdreOctets9x46 ordre,
                   const uint16_t* registres, uint16_t nb_reg) {
    const size_t taille = EcrireDump9x46(format, ordre, registres, nb_reg, contenu_ecrit);
    if (!(nom[0] == '-' && nom[1] == 0))
        return disque_remplacer(nom, contenu_ecrit, taille, DISQUE_GARDER_PROTEGE, nullptr);
    return disque_ecrire_tout(1, contenu_ecrit, taille);
}
