#include "fichier9x46.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "state/etat9x46.h"

int fichier9x46 = -1;

namespace {

const char* NomFichier() { return siz9x46 == 16 ? "NMC9306.TXT" : "NMC9346.TXT"; }

// The image holds 64 registers whatever the type says.
int NombreRegistres() {
    if (siz9x46 < 0) return 0;
    return siz9x46 > 64 ? 64 : siz9x46;
}

// ---- Reading, as DOS text mode reads: CR dropped, 0x1A ends the content.

uint8_t lecture[512];
int lecture_pos = 0;
int lecture_fin = 0;
bool lecture_terminee = false;
bool lecture_en_erreur = false;

void DebutLecture() {
    lecture_pos = 0;
    lecture_fin = 0;
    lecture_terminee = false;
    lecture_en_erreur = false;
}

// The next byte of the content, or -1 at its end.
int LireOctet() {
    for (;;) {
        if (lecture_terminee) return -1;
        if (lecture_pos == lecture_fin) {
            ssize_t n = read(fichier9x46, lecture, sizeof lecture);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                lecture_en_erreur = n < 0;
                lecture_terminee = true;
                return -1;
            }
            lecture_pos = 0;
            lecture_fin = static_cast<int>(n);
        }
        uint8_t c = lecture[lecture_pos++];
        if (c == 0x0D) continue;
        if (c == 0x1A) {
            lecture_terminee = true;
            return -1;
        }
        return c;
    }
}

// Up to and including the next LF, at most taille - 1 characters, then a NUL.
// Returns false, ligne untouched, when the content has nothing left.
bool LireLigne(uint8_t* ligne, int taille) {
    int nb = 0;
    while (nb < taille - 1) {
        int c = LireOctet();
        if (c < 0) break;
        ligne[nb++] = static_cast<uint8_t>(c);
        if (c == '\n') break;
    }
    if (nb == 0) return false;
    ligne[nb] = 0;
    return true;
}

// ---- Writing.

const char HEX[] = "0123456789ABCDEF";

// Every byte of tampon to the descriptor; false on any failure.
bool EcrireTout(int fd, const char* tampon, int taille) {
    while (taille > 0) {
        ssize_t n = write(fd, tampon, static_cast<size_t>(taille));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        tampon += n;
        taille -= static_cast<int>(n);
    }
    return true;
}

}  // namespace

int8_t HEXtoDEC(uint8_t hex, uint8_t* dec) {
    *dec = 0;
    if (hex >= '0' && hex <= '9') {
        *dec = static_cast<uint8_t>(hex - 0x30);
        return 1;
    }
    if (hex >= 'A' && hex <= 'F') {
        *dec = static_cast<uint8_t>(hex - 0x37);
        return 1;
    }
    if (hex >= 'a' && hex <= 'f') {
        *dec = static_cast<uint8_t>(hex - 0x57);
        return 1;
    }
    return 0;
}

int SauverData() {
    const char* nom = NomFichier();
    const int nb_reg = NombreRegistres();

    // A register file the operator made read-only stays as it is. Root may
    // open any file for writing, so the mode bits decide as well as access().
    struct stat etat;
    mode_t mode;
    if (stat(nom, &etat) == 0) {
        if ((etat.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(nom, W_OK) != 0)
            return 0;
        mode = etat.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode_t masque = umask(0);
        umask(masque);
        mode = 0666 & ~masque;
    } else {
        return 0;
    }

    // 7 bytes a line, 64 lines at most.
    static char contenu[7 * 64];
    int taille = 0;
    for (int n = 0; n < nb_reg; n++) {
        uint16_t v = buffer9x46[n];
        contenu[taille++] = '$';
        contenu[taille++] = HEX[(v >> 12) & 0xF];
        contenu[taille++] = HEX[(v >> 8) & 0xF];
        contenu[taille++] = HEX[(v >> 4) & 0xF];
        contenu[taille++] = HEX[v & 0xF];
        contenu[taille++] = '\r';
        contenu[taille++] = '\n';
    }

    // The old file is replaced only by a whole new one: written beside it,
    // flushed to disk, then renamed over it in one step.
    char temporaire[] = "NMC9346.TXT.XXXXXX";
    for (int i = 0; i < 11; i++) temporaire[i] = nom[i];
    fichier9x46 = mkostemp(temporaire, O_CLOEXEC);
    if (fichier9x46 < 0) return 0;

    bool ok = fchmod(fichier9x46, mode) == 0 && EcrireTout(fichier9x46, contenu, taille) &&
              fsync(fichier9x46) == 0;
    if (close(fichier9x46) != 0) ok = false;
    fichier9x46 = -1;
    if (ok && rename(temporaire, nom) != 0) ok = false;
    if (!ok) {
        unlink(temporaire);
        return 0;
    }

    // The rename itself reaches the disk with the folder.
    int dossier = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dossier >= 0) {
        fsync(dossier);
        close(dossier);
    }
    return 1;
}

int ChargerData() {
    fichier9x46 = open(NomFichier(), O_RDONLY | O_CLOEXEC);
    if (fichier9x46 < 0) return 0;

    // Values gathered apart, so that a file that fails to read leaves the
    // image as it was.
    uint16_t valeurs[64];
    uint8_t ligne[100] = {0};
    const int nb_reg = NombreRegistres();
    DebutLecture();
    for (int n = 0; n < nb_reg; n++) {
        // No line left for this register: it is marked as not obtained.
        if (!LireLigne(ligne, 99)) {
            valeurs[n] = 0xFFFF;
            continue;
        }
        uint8_t erreur = 0;
        uint8_t M, C, D, U;
        if (ligne[0] != '$') erreur = 1;
        if (!HEXtoDEC(ligne[1], &M)) erreur = 1;
        if (!HEXtoDEC(ligne[2], &C)) erreur = 1;
        if (!HEXtoDEC(ligne[3], &D)) erreur = 1;
        if (!HEXtoDEC(ligne[4], &U)) erreur = 1;
        valeurs[n] = erreur ? 0xFFFF : static_cast<uint16_t>(M * 4096 + C * 256 + D * 16 + U);
    }
    close(fichier9x46);
    fichier9x46 = -1;
    if (lecture_en_erreur) return 0;
    for (int n = 0; n < nb_reg; n++) buffer9x46[n] = valeurs[n];
    return 1;
}
